// A .ZIP archive's entries, as Debian's unzip -v lists them, with their
// names read from the central directory as the archive encodes them.
#pragma once
#include <string>

#include "siblings/listers/archive_listing.h"

namespace fh {

// Fills `listing` with what could be listed of the archive at `host_path`
// and the messages of what went wrong; true when nothing did.
bool list_zip(const std::string& host_path, ArchiveListing& listing);

} // namespace fh
