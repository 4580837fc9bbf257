// LHA: lists an .LZH archive in the layout of LHA l, through Debian's
// liblhasa. Only listing is offered: LHA l ARCHIVE.
#include "siblings/listers/lister.h"
#include "siblings/listers/lzh_listing.h"

int main(int argc, char** argv)
{
    static const char* const options[] = {"l", "v", nullptr};
    return fh::run_lister({"LHA", options, fh::ListingLayout::LHA, fh::list_lzh}, argc, argv);
}
