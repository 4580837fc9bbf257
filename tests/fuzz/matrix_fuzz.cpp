// A matrix file from outside, shown as the list shows it: loading it must
// stay inside its buffers whatever the header says, and a listing that is
// written holds only text lines, each ended by CR LF. The length of the
// input picks the minimum width and the line width, so that the masks'
// limits and narrow lines are reached too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "filelist/file_table.h"
#include "frame/host_link.h"
#include "platform/console_input.h"
#include "platform/session.h"
#include "tests/fuzz/fuzz_arena.h"
#include "viewers/matrix_display.h"
#include "tests/support/temp_dir.h"

namespace {

std::string fuzz_dir;

// Every question is answered at once: a refusal's key wait must not end
// the run.
bool always_waiting(int)
{
    return true;
}

int any_key()
{
    return 'x';
}

void remove_fuzz_dir()
{
    unlink((fuzz_dir + "/X.MAT").c_str());
    unlink((fuzz_dir + "/FH.TMP").c_str());
    rmdir(fuzz_dir.c_str());
}

void write_file(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr || fwrite(data, 1, size, f) != size || fclose(f) != 0) {
        abort();
    }
}

// Text lines only: a control byte from a label would break them.
void check_listing(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return;
    }
    int previous = '\n', c = 0;
    while ((c = fgetc(f)) != EOF) {
        bool line_end = c == '\n' && previous == '\r';
        bool control = c < ' ' && c != '\r' && c != '\n';
        if (control || (c == '\n' && !line_end) || (previous == '\r' && c != '\n')) {
            fprintf(stderr, "listing byte %d after %d\n", c, previous);
            abort();
        }
        previous = c;
    }
    fclose(f);
    if (previous != '\n') {
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_dir = fh::make_temp_dir("fhmatfuzz");
    if (fuzz_dir.empty()) {
        abort();
    }
    atexit(remove_fuzz_dir);
    fh::HostArena arena = fh::fuzz_arena(fuzz_dir);
    fh::session_start();
    fh::host_link_open(arena.link_text.c_str());
    fh::console_use({always_waiting, any_key});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // No interpreter is at hand to delete the listing between runs.
    std::string listing = fuzz_dir + "/FH.TMP";
    unlink(listing.c_str());
    write_file(fuzz_dir + "/X.MAT", data, size);
    fh::format_setting = static_cast<int>(size % 24) - 2;
    fh::window_columns = size % 3 == 0 ? 20 : 80;
    fh::FileEntry entry{};
    snprintf(entry.name, sizeof entry.name, "X.MAT");
    entry.file_type = fh::FT_MATRIX;
    fh::current_entry = &entry;
    fh::show_matrix_file();
    fh::current_entry = nullptr;
    check_listing(listing);
    return 0;
}
