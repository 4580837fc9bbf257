/*
 * Gives a test its own temporary directory and an arena built on it, then lets it feed keys, set
 * the clock and look at the screen and sheet. SetUp creates the directory and calls start, which
 * builds the arena, installs an empty key script and opens the link. Tests may call start again,
 * since empty paths fall back to the same directory.
 */
#include "tests/support/arena_fixture.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sys/mman.h>
#include <unistd.h>

#include "frame/host_link.h"
#include "platform/bios.h"
#include "platform/key_script.h"
#include "platform/session.h"
#include "tests/support/temp_dir.h"

namespace fh {

namespace {

void dump_screen()
{
    for (int row = 0; row < video_rows(); ++row) {
        for (int c = 0; c < 80; ++c) {
            fputc(video_cells()[(row * 80 + c) * 2], stderr);
        }
        fputc('\n', stderr);
    }
}

} // namespace

void show_screen_at_exit()
{
    atexit(dump_screen);
}

ArenaTest::~ArenaTest()
{
    if (!temp_dir.empty()) {
        // The module keeps the process in its current directory, often in here.
        [[maybe_unused]] int rc = chdir("/");
        // With an error code remove_all reports failure instead of throwing, which in a destructor
        // would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(temp_dir, ignored);
    }
}

void ArenaTest::SetUp()
{
    temp_dir = make_temp_dir("fhtest");
    ASSERT_FALSE(temp_dir.empty());
    setenv("TZ", "UTC", 1);
    tzset();
    start(HostOptions{});
}

void ArenaTest::start(HostOptions o)
{
    o.program_dir = o.program_dir.empty() ? temp_dir : o.program_dir;
    o.state_dir = o.state_dir.empty() ? temp_dir : o.state_dir;
    o.temp_dir = o.temp_dir.empty() ? temp_dir : o.temp_dir;
    o.headless = true;
    o.cwd_dos = o.cwd_dos.empty() ? "C:\\" : o.cwd_dos;
    if (o.drives.empty()) {
        o.drives.emplace_back('C', temp_dir);
    }
    options = o;
    std::string error;
    ASSERT_TRUE(host_arena_build(o, arena, error)) << error;
    set_keys("");
    session_start();
    host_link_open(arena.link_text.c_str());
}

void ArenaTest::set_keys(const std::string& notation)
{
    std::string keys, error;
    ASSERT_TRUE(key_script_parse(notation, keys, error)) << error;
    int fd = memfd_create("keys", 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    SessionState* s = session_state();
    s->script_fd = fd;
    s->script_pos = 0;
    session_start();
}

void ArenaTest::set_clock(const char* when)
{
    tm t{};
    ASSERT_NE(strptime(when, "%Y-%m-%d %H:%M:%S", &t), nullptr);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The offset is the wanted time minus the present one. Subtracting the nanoseconds makes the
    // clock start on a whole second: wanted 1000 s at 990.25 s gives 10 s - 0.25 s = 9.75 s.
    session_state()->clock_offset_ns =
            (static_cast<int64_t>(timegm(&t)) - now.tv_sec) * 1'000'000'000 - now.tv_nsec;
}

std::string ArenaTest::row_text(int row) const
{
    std::string text;
    const uint8_t* cells = video_cells() + (row - 1) * 160;
    for (int c = 0; c < 80; ++c) {
        text += static_cast<char>(cells[c * 2]);
    }
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the result is empty.
    return text.erase(text.find_last_not_of(' ') + 1);
}

int ArenaTest::cell_attr(int row, int column) const
{
    // Each cell is a character byte followed by its attribute. Row 2, column 3 is cell 82, so its
    // attribute is byte 165.
    return video_cells()[((row - 1) * 80 + column - 1) * 2 + 1];
}

std::string ArenaTest::sheet_text(int line) const
{
    std::string text(sheet + (line - 1) * line_length + 1, static_cast<size_t>(line_length - 1));
    return text.erase(text.find_last_not_of(' ') + 1);
}

void ArenaTest::put_sheet(int line, const std::string& text)
{
    char* at = sheet + (line - 1) * line_length + 1;
    // Blanking first removes the rest of a longer earlier text; text beyond the line is cut off.
    memset(at, ' ', static_cast<size_t>(line_length - 1));
    memcpy(at, text.data(), std::min(text.size(), static_cast<size_t>(line_length - 1)));
}

} // namespace fh
