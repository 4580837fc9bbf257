// An .LZH archive's entries, read through Debian's liblhasa.
#pragma once
#include <string>

#include "siblings/listers/archive_listing.h"

namespace fh {

// Fills `listing` with what could be listed of the archive at `host_path`
// and a message when it is damaged; true when it is whole.
bool list_lzh(const std::string& host_path, ArchiveListing& listing);

} // namespace fh
