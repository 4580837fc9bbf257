// A tutor file is whatever bytes a user or a crash left. Played with any
// pace and display, it plays to its end or stops, never crashing and never
// hanging: the waits run on a stepped clock, and the keyboard answers every
// wait for a key at once but never interrupts on its own.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "console/tutor.h"
#include "frame/host_link.h"
#include "host/host_arena.h"
#include "platform/console_input.h"
#include "platform/session.h"
#include "tests/fuzz/fuzz_arena.h"
#include "tests/support/temp_dir.h"

namespace {

std::string dir;

bool answers_waits(int idle_ms)
{
    return idle_ms > 0;
}

int any_key()
{
    return 'k';
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    dir = fh::make_temp_dir("fhtutorfuzz");
    if (dir.empty()) {
        abort();
    }
    fh::HostArena arena = fh::fuzz_arena(dir);
    fh::host_link_open(arena.link_text.c_str());
    fh::session_start();
    fh::console_use({answers_waits, any_key});
    fh::session_state()->stepped_clock_ns = 1'800'000'000'000'000'000;
    atexit([] { unlink((dir + "/T.TUT").c_str()); rmdir(dir.c_str()); });
    return 0;
}

// The first two bytes choose the pace (-3 to 20) and the display (0 to 3);
// the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    FILE* f = fopen((dir + "/T.TUT").c_str(), "wb");
    fwrite(data + 2, 1, size - 2, f);
    fclose(f);
    snprintf(fh::tutor_file_name, 256, "C:\\T.TUT");
    fh::tutor_mode = 2;
    fh::tutor_position = 0;
    fh::tutor_delay = data[0] % 24 - 3;
    fh::tutor_display = data[1] % 4;
    fh::tutor_open();
    // Every byte gives at most one key, so a file ends within its size.
    for (size_t step = 0; step <= size; ++step) {
        int key = fh::tutor_next_key();
        if (key == 0) {
            break;
        }
        if (key < 1 || key > 255) {
            abort();
        }
    }
    if (fh::tutor_mode != 0) {
        abort(); // the file was not played to its end
    }
    fh::tutor_close();
    return 0;
}
