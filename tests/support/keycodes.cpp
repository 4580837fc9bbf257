// keycodes: reads keys from the terminal as the module does and writes the
// code of each to a file, so that a terminal test can send keys from outside
// (tmux) and see what the module would get.
//
//   keycodes OUTPUT-FILE [TEMP-DIR]
//
// Shows "keycodes: ready" once the terminal is taken over; q q ends it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/keyboard.h"
#include "console/screen.h"
#include "frame/host_link.h"
#include "host/host_arena.h"
#include "platform/arena.h"
#include "platform/session.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int NORMAL_COLOUR = 32;
constexpr int QUIT_KEY = 'q';

int terminal_rows()
{
    winsize ws{};
    if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_row >= 5) {
        return std::min<int>(ws.ws_row, fh::ARENA_VIDEO_MAX_ROWS) - 2;
    }
    return 23;
}

void show(const std::string& text, int row)
{
    std::string line = text;
    line.resize(80, ' '); // blanks out what a longer earlier text left
    fh::write_at(line.c_str(), static_cast<int>(line.size()), NORMAL_COLOUR, row, 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: keycodes OUTPUT-FILE [TEMP-DIR]\n");
        return 2;
    }
    FILE* out = fopen(argv[1], "w");
    if (out == nullptr) {
        perror(argv[1]);
        return 2;
    }
    std::string dir = argc > 2 ? argv[2] : fh::temp_base();

    fh::HostOptions options;
    options.headless = false;
    options.rows = terminal_rows();
    options.drives.emplace_back('C', dir);
    options.cwd_dos = "C:\\";
    options.program_dir = dir;
    options.state_dir = dir;
    options.temp_dir = dir;
    fh::HostArena arena;
    std::string error;
    if (!fh::host_arena_build(options, arena, error)) {
        fprintf(stderr, "keycodes: %s\n", error.c_str());
        return 2;
    }
    fh::session_start();
    fh::host_link_open(arena.link_text.c_str());
    fh::claim_key_bytes();

    // Row 1 is the header, which the key wait repaints now and then.
    show("keycodes: ready", 2);
    int previous = 0;
    for (;;) {
        int code = fh::read_keyboard("");
        fprintf(out, "%d\n", code);
        fflush(out);
        show("last code: " + std::to_string(code), 3);
        if (code == QUIT_KEY && previous == QUIT_KEY) {
            break;
        }
        previous = code;
    }
    fclose(out);
    fh::session_exit(0);
}
