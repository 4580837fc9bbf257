// What PKUNZIP and LHA share: the command line, the archive's path as a DOS
// path of the run or a host path, the listing to standard output.
#pragma once
#include <string>

#include "siblings/listers/archive_listing.h"

namespace fh {

struct Lister {
    const char* program;        // the name in messages
    const char* const* options; // the options it takes, null-terminated
    ListingLayout layout;
    bool (*list)(const std::string& host_path, ArchiveListing& listing);
};

// Runs the lister on its command line: 0 when the archive was listed
// whole, 1 when something went wrong (it says what in the listing), 2 on a
// usage error.
int run_lister(const Lister& lister, int argc, char** argv);

} // namespace fh
