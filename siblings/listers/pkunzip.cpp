// PKUNZIP: lists a .ZIP archive in the layout of PKUNZIP -vb, through
// Debian's unzip. Only listing is offered: PKUNZIP -vb ARCHIVE.
#include "siblings/listers/lister.h"
#include "siblings/listers/zip_listing.h"

int main(int argc, char** argv)
{
    static const char* const options[] = {"-vb", "-v", nullptr};
    return fh::run_lister({"PKUNZIP", options, fh::ListingLayout::PKUNZIP, fh::list_zip}, argc,
                          argv);
}
