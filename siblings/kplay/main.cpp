// KPLAY.EXE: the host's tutor program as far as it turns drovos into text.
// The activated line holds TUTLOAD and "drovo,output" or
// "drovo-member,output"; the output file gets the readable text, or one
// line saying what went wrong, and the exit status tells which.
#include <cstdio>
#include <string>

#include "frame/host_link.h"
#include "platform/dos_files.h"
#include "siblings/common/sibling_main.h"
#include "viewers/drovo_text.h"

namespace {

constexpr int EXIT_BAD_DROVO = 1;

} // namespace

int main(int argc, char** argv)
{
    fh::sibling_start("KPLAY", argc, argv, false);
    fh::KplayRequest request;
    if (!fh::kplay_split_command(fh::activated_argument("TUTLOAD"), request)) {
        fprintf(stderr, "KPLAY: the activated line holds no command TUTLOAD drovo,output\n");
        return fh::SIBLING_EXIT_USAGE;
    }
    std::string bytes, why, text;
    bool whole = fh::read_drovo_file(request.drovo, bytes, why);
    if (whole) {
        whole = fh::kplay_text(bytes, request, fh::key_name, text);
    } else {
        text = "KPLAY: " + request.drovo + ": " + why + "\r\n";
    }
    int rc = fh::dos_replace_file(request.output.c_str(), text);
    if (rc != fh::DOS_OK) {
        fprintf(stderr, "KPLAY: cannot write %s: %s\n", request.output.c_str(),
                fh::dos_error_reason(rc));
        return EXIT_BAD_DROVO;
    }
    return whole ? 0 : EXIT_BAD_DROVO;
}
