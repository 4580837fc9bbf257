// KPLAY.EXE: the host's tutor program as far as it turns drovos into text.
// The activated line holds TUTLOAD and "drovo,output" or
// "drovo-member,output"; the output file gets the readable text, or one
// line saying what went wrong, and the exit status tells which.
#include <cstdio>
#include <string>

#include "frame/host_link.h"
#include "platform/dos_files.h"
#include "siblings/common/sibling_main.h"
#include "siblings/kplay/drovo_text.h"

namespace {

constexpr int EXIT_BAD_DROVO = 1;
// Far more than the host's tutor files hold: a larger file is refused
// rather than read into memory.
constexpr long DROVO_FILE_MAX = 64L << 20;

// The whole drovo file, or false with `why` saying what kept it from being read.
bool read_drovo(const std::string& path, std::string& bytes, std::string& why)
{
    int handle = fh::dos_open_read(path.c_str());
    if (handle < 0) {
        uint8_t attributes = 0;
        int found = fh::dos_get_attributes(path.c_str(), attributes);
        why = found != fh::DOS_OK                     ? "no such file"
              : (attributes & fh::DOS_DIRECTORY) != 0 ? "a directory, not a drovo file"
                                                      : "not a file that can be read";
        return false;
    }
    char block[65536];
    long n = 0;
    while ((n = fh::dos_read(handle, block, sizeof block)) > 0 &&
           static_cast<long>(bytes.size()) + n <= DROVO_FILE_MAX) {
        bytes.append(block, static_cast<size_t>(n));
    }
    fh::dos_close(handle);
    if (n != 0) {
        why = n < 0 ? "it cannot be read" : "larger than any drovo file";
        return false;
    }
    return true;
}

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
    bool whole = read_drovo(request.drovo, bytes, why);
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
