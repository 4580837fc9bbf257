// The terminal oracle: the real tavik runs on a pseudo-terminal whose output
// feeds a terminal emulator (libvterm), and at every key wait each cell the
// emulator shows, character and colours, and its cursor must be what the
// video memory says, through the part of the screen a terminal of that size
// shows (README, "The terminal's picture"). tavik --screen-dump hands over
// the video memory at each key wait; the module is stopped while the two are
// compared, so that a screen that keeps changing (the title's letters, the
// header's clock) is compared as one picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <vterm.h>

#include "platform/cp437.h"
#include "tests/support/temp_dir.h"

namespace fh {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int COLUMNS = 80;
constexpr milliseconds STEP_BOUND{10000};

// ANSI colour numbers and CGA ones differ in the order of red and blue.
constexpr int ANSI_CGA[8] = {0, 4, 2, 6, 1, 5, 3, 7};

const char F8[] = "\033[19~";
const char CTRL_END[] = "\033[1;5F";
const char HOME[] = "\033[H";
// A system command that writes a line, then in the same burst switches to
// its own screen and writes one more there, and waits for Enter.
const std::string OWN_SCREEN = R"(printf 'top\n';printf '\033[?1049h\033[5;1Hhello';read x)";

// The video memory as the module left it at a key wait.
struct Dump {
    bool read = false;
    int pid = 0;
    long inputs = 0;
    int rows = 0, cursor_row = 0, cursor_column = 0, shape_start = 0, shape_end = 0;
    std::string cells;

    bool cursor_shown() const
    {
        return !(shape_start & 0x20) && shape_start <= shape_end && shape_start < 16 &&
               cursor_row < rows && cursor_column < COLUMNS;
    }
    uint8_t byte(int row, int column, int part) const
    {
        return static_cast<uint8_t>(cells[(static_cast<size_t>(row) * COLUMNS + column) * 2 + part]);
    }
    std::string row_text(int row) const
    {
        std::string text;
        for (int c = 0; c < COLUMNS; ++c) {
            text += static_cast<char>(byte(row, c, 0));
        }
        return text;
    }
    bool operator==(const Dump&) const = default;
};

Dump read_dump(const std::string& path)
{
    Dump d;
    std::ifstream in(path, std::ios::binary);
    std::string head;
    if (!std::getline(in, head) ||
        sscanf(head.c_str(), "FH SCREEN pid=%d inputs=%ld rows=%d cursor=%d,%d shape=%d,%d", &d.pid,
               &d.inputs, &d.rows, &d.cursor_row, &d.cursor_column, &d.shape_start, &d.shape_end) != 7 ||
        d.rows < 1) {
        return d;
    }
    std::stringstream rest;
    rest << in.rdbuf();
    d.cells = rest.str();
    d.read = d.cells.size() == static_cast<size_t>(d.rows) * COLUMNS * 2;
    return d;
}

// The emulator, with what it reports besides its cells.
class Emulator {
public:
    Emulator(int rows, int columns) : vt_(vterm_new(rows, columns))
    {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
            if (prop == VTERM_PROP_CURSORVISIBLE) {
                static_cast<Emulator*>(user)->cursor_visible_ = value->boolean != 0;
            }
            return 1;
        };
        callbacks_.bell = [](void* user) {
            ++static_cast<Emulator*>(user)->bells_;
            return 1;
        };
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void feed(const char* bytes, size_t length) { vterm_input_write(vt_, bytes, length); }
    void resize(int rows, int columns) { vterm_set_size(vt_, rows, columns); }
    void size(int& rows, int& columns) const { vterm_get_size(vt_, &rows, &columns); }
    VTermScreenCell cell(int row, int column) const
    {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &c);
        return c;
    }
    VTermPos cursor() const
    {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }
    bool cursor_visible() const { return cursor_visible_; }
    int bells() const { return bells_; }

private:
    VTerm* vt_;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
    bool cursor_visible_ = true;
    int bells_ = 0;
};

// The CGA colour number of an emulator colour; a terminal's default colours
// stand for white on black, bold for the bright half.
int cga_of(VTermColor colour, bool foreground, bool bold)
{
    int index = foreground ? 7 : 0;
    if (VTERM_COLOR_IS_INDEXED(&colour)) {
        index = colour.indexed.idx;
    }
    if (index > 15) {
        return -1;
    }
    return ANSI_CGA[index & 7] | (index & 8) | (foreground && bold ? 8 : 0);
}

std::string utf8_of(uint32_t code)
{
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// The screen row each terminal row shows, as the README promises: all rows
// when they fit; else the last terminal row shows the screen's last row and
// the rows above it the screen from the top, moved down one row at a time
// until they hold the cursor's row.
std::vector<int> expected_rows(const Dump& d, int lines)
{
    std::vector<int> rows;
    int shown = std::min(lines, d.rows);
    int top = 0;
    while (d.cursor_shown() && d.cursor_row != d.rows - 1 && d.cursor_row > top + shown - 2) {
        ++top;
    }
    for (int line = 0; line < shown - 1; ++line) {
        rows.push_back(top + line);
    }
    rows.push_back(d.rows - 1);
    return rows;
}

int expected_left(const Dump& d, int columns)
{
    int left = 0;
    while (d.cursor_shown() && d.cursor_column >= left + std::min(columns, COLUMNS)) {
        ++left;
    }
    return left;
}

// The differences between the emulator and the dump, "" for none.
std::string differences(const Emulator& e, const Dump& d, bool utf8)
{
    int lines = 0, columns = 0;
    e.size(lines, columns);
    std::ostringstream out;
    int found = 0;
    auto report = [&](const std::string& what) {
        if (++found <= 8) {
            out << what << "\n";
        }
    };
    auto text_at = [&](int line) {
        std::string text;
        for (int c = 0; c < columns; ++c) {
            uint32_t ch = e.cell(line, c).chars[0];
            text += ch == 0 ? " " : utf8_of(ch);
        }
        return text;
    };
    if (lines < 2 || columns < 20) {
        std::string notice = std::string("Enlarge the window").substr(0, static_cast<size_t>(columns));
        bool seen = false;
        for (int line = 0; line < lines; ++line) {
            seen = seen || text_at(line).find(notice) != std::string::npos;
        }
        if (!seen) {
            report("no notice \"" + notice + "\" on a terminal of " + std::to_string(lines) + "x" +
                   std::to_string(columns));
        }
        return out.str();
    }
    std::vector<int> rows = expected_rows(d, lines);
    int left = expected_left(d, columns);
    for (int line = 0; line < lines; ++line) {
        int row = line < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(line)] : -1;
        for (int c = 0; c < columns; ++c) {
            VTermScreenCell cell = e.cell(line, c);
            uint32_t shown = cell.chars[0] == 0 ? ' ' : cell.chars[0];
            std::string where = "terminal " + std::to_string(line) + "," + std::to_string(c);
            if (row < 0 || left + c >= COLUMNS) {
                if (shown != ' ') {
                    report(where + ": '" + utf8_of(shown) + "' where the screen shows nothing");
                }
                continue;
            }
            where += " (screen " + std::to_string(row) + "," + std::to_string(left + c) + ")";
            uint8_t byte = d.byte(row, left + c, 0);
            uint8_t attribute = d.byte(row, left + c, 1);
            uint32_t glyph = utf8 ? cp437_to_unicode(byte) : static_cast<uint32_t>(cp437_to_ascii(byte));
            if (shown != glyph) {
                report(where + ": '" + utf8_of(shown) + "' for byte " + std::to_string(byte) + " ('" +
                       utf8_of(glyph) + "')");
            }
            int fg = cga_of(cell.fg, true, cell.attrs.bold != 0);
            int bg = cga_of(cell.bg, false, false);
            if (cell.attrs.reverse) {
                std::swap(fg, bg);
            }
            if (fg != (attribute & 0x0F) || bg != (attribute >> 4 & 7) ||
                (cell.attrs.blink != 0) != ((attribute & 0x80) != 0)) {
                report(where + ": colours " + std::to_string(fg) + " on " + std::to_string(bg) +
                       (cell.attrs.blink ? " blinking" : "") + " for attribute " + std::to_string(attribute));
            }
        }
    }
    VTermPos cursor = e.cursor();
    if (d.cursor_shown()) {
        auto it = std::find(rows.begin(), rows.end(), d.cursor_row);
        int line = it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
        if (!e.cursor_visible() || cursor.row != line || cursor.col != d.cursor_column - left) {
            report("cursor at terminal " + std::to_string(cursor.row) + "," + std::to_string(cursor.col) +
                   (e.cursor_visible() ? "" : " (hidden)") + ", screen cursor " +
                   std::to_string(d.cursor_row) + "," + std::to_string(d.cursor_column));
        }
    } else if (e.cursor_visible()) {
        report("a cursor shows where the screen hides it");
    }
    if (found > 0) {
        out << "(" << found << " cells or cursors differ) the terminal shows:\n";
        for (int line = 0; line < lines; ++line) {
            out << "|" << text_at(line) << "|\n";
        }
    }
    return out.str();
}

// One step of a run: keys typed (as the terminal sends them), or a window
// resize; then the screen is compared once the module waits again.
struct Step {
    const char* name;
    std::string keys{};
    int inputs = 0;              // terminal keys in `keys`
    int lines = 0, columns = 0;  // a resize to this size when not 0
    std::string shows{};         // UTF-8 text that must be on the screen then
    std::string keeps{};         // UTF-8 text from before the step that must still be there
    bool rings = false;          // the bell rings
    bool streams = false;        // the screen keeps changing while it waits
    bool ends = false;           // the run ends instead of waiting again
};

struct Script {
    const char* locale;
    const char* term;
    std::vector<Step> steps;
};

class TerminalOracleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = make_temp_dir("fhoracle");
        ASSERT_FALSE(dir.empty());
        data = dir + "/data";
        std::filesystem::create_directories(data + "/SUB");
        write(data + "/Ärger.txt", "Ärger\n");
        write(data + "/Försäljning per månad.txt", "12 13 14\n");
        write(data + "/PLAIN.TXT", "plain\n");
        // The summaries show every glyph from 1 to 255 (0 ends a summary),
        // and a title in the letters of the names.
        std::string glyphs;
        for (int b = 1; b < 256; ++b) {
            glyphs += utf8_of(cp437_to_unicode(static_cast<uint8_t>(b)));
        }
        for (int part = 0; part < 6; ++part) {
            size_t from = 0, count = 0;
            for (int b = 1; b < 1 + part * 43; ++b) {
                from += utf8_of(cp437_to_unicode(static_cast<uint8_t>(b))).size();
            }
            for (int b = 1 + part * 43; b < std::min(256, 1 + (part + 1) * 43); ++b) {
                count += utf8_of(cp437_to_unicode(static_cast<uint8_t>(b))).size();
            }
            sample("edt", "GLYPHS" + std::to_string(part) + ".EDT", glyphs.substr(from, count));
        }
        sample("edt", "SALES.EDT", "Försäljning per månad, Ärger");
        // A system command lists the glyphs as the program writes them.
        write(data + "/glyphs.txt", glyphs.substr(0, glyphs.size() / 2) + "\n" +
                                        glyphs.substr(glyphs.size() / 2) + "\n");
    }
    void TearDown() override
    {
        if (current.pid > 0 && pid > 0) {
            kill(current.pid, SIGKILL);
        }
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) {
            close(master);
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    static void write(const std::string& path, const std::string& content)
    {
        std::ofstream(path, std::ios::binary) << content;
    }
    // Written by the sample writer itself, with no shell between: the
    // titles hold every glyph, quotes too.
    void sample(const char* format, const std::string& name, const std::string& title)
    {
        std::string path = data + "/" + name;
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execl(FH_BIN_DIR "/fhsamples", "fhsamples", format, path.c_str(), "--title", title.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "fhsamples " << format << " " << name;
    }

    void start(const Script& run)
    {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = COLUMNS;
        emulator = std::make_unique<Emulator>(25, COLUMNS);
        utf8 = strstr(run.locale, "UTF-8") != nullptr;
        dump_path = dir + "/screen.dump";
        std::string state = dir + "/state", stderr_path = dir + "/stderr.txt";
        std::string drive = "C=" + data;
        pid = forkpty(&master, nullptr, nullptr, &size);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            setenv("TERM", run.term, 1);
            setenv("LC_ALL", run.locale, 1);
            execl(FH_BIN_DIR "/tavik", "tavik", "--state-dir", state.c_str(), "--drive", drive.c_str(),
                  "--cwd", "C:\\", "--screen-dump", dump_path.c_str(), "FH", static_cast<char*>(nullptr));
            _exit(127);
        }
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }

    // Feeds the emulator what the terminal has received so far.
    void drain()
    {
        char buffer[8192];
        for (;;) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) {
                return;
            }
            emulator->feed(buffer, static_cast<size_t>(n));
        }
    }
    void pump(milliseconds time)
    {
        pollfd p{master, POLLIN, 0};
        poll(&p, 1, static_cast<int>(time.count()));
        drain();
    }

    static bool stopped(int process)
    {
        std::ifstream in("/proc/" + std::to_string(process) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t close = stat.rfind(')');
        return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'T' ||
               stat[close + 2] == 'Z';
    }

    // The module stopped, all it sent taken in, and the dump it left.
    Dump frozen_dump()
    {
        Dump d = read_dump(dump_path);
        if (!d.read) {
            return d;
        }
        kill(d.pid, SIGSTOP);
        while (!stopped(d.pid)) {
            std::this_thread::sleep_for(milliseconds(1));
        }
        drain();
        Dump now = read_dump(dump_path);
        return now;
    }

    // "" when the dump shows `text` (UTF-8) on one of its rows.
    static std::string missing_text(const Dump& d, const std::string& text)
    {
        std::string wanted;
        utf8_to_cp437(text, wanted);
        std::string screen;
        for (int r = 0; r < d.rows; ++r) {
            if (d.row_text(r).find(wanted) != std::string::npos) {
                return "";
            }
            screen += "|" + cp437_to_utf8(d.row_text(r)) + "|\n";
        }
        return "the screen does not show \"" + text + "\" but:\n" + screen;
    }

    // Waits until the module has read `inputs` terminal keys and waits with
    // a screen that stands still (or, for a streaming screen, any screen)
    // and holds the step's text, which the emulator shows as the cells say.
    // A program run on the screen waits for keys too, so a screen that
    // stands still may not yet be the one the step leads to.
    void settle(long inputs, const Step& step)
    {
        Clock::time_point deadline = Clock::now() + STEP_BOUND;
        Dump previous;
        std::string why = "no screen dump came";
        while (Clock::now() < deadline) {
            pump(milliseconds(20));
            Dump d = frozen_dump();
            if (d.read) {
                current.pid = d.pid;
                std::string diff = differences(*emulator, d, utf8);
                kill(d.pid, SIGCONT);
                bool still = step.streams || d == previous;
                if (d.inputs < inputs) {
                    why = "the module read " + std::to_string(d.inputs) + " terminal keys of " +
                          std::to_string(inputs);
                } else if (!diff.empty()) {
                    why = diff;
                } else if (std::string missing = missing_text(d, step.shows); !missing.empty()) {
                    why = missing;
                } else if (std::string lost = missing_text(d, step.keeps); !lost.empty()) {
                    why = lost;
                } else if (still) {
                    current = d;
                    return;
                }
                previous = d;
            }
        }
        FAIL() << why;
    }

    void play(const Script& run)
    {
        start(run);
        long inputs = 0;
        for (const Step& step : run.steps) {
            SCOPED_TRACE(step.name);
            int bells = emulator->bells();
            if (step.lines > 0) {
                drain();
                emulator->resize(step.lines, step.columns);
                winsize size{};
                size.ws_row = static_cast<unsigned short>(step.lines);
                size.ws_col = static_cast<unsigned short>(step.columns);
                ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0); // the module gets SIGWINCH
                inputs += 1;
            }
            if (!step.keys.empty()) {
                ASSERT_EQ(::write(master, step.keys.data(), step.keys.size()),
                          static_cast<ssize_t>(step.keys.size()));
                inputs += step.inputs;
            }
            if (step.ends) {
                break;
            }
            settle(inputs, step);
            if (HasFatalFailure()) {
                return;
            }
            // A resize may come as more than one: the count goes on from
            // what the module read.
            inputs = current.inputs;
            if (step.rings) {
                EXPECT_GT(emulator->bells(), bells) << "no bell";
            }
        }
        int status = 0;
        for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
            pump(milliseconds(10));
        }
        ASSERT_TRUE(WIFEXITED(status)) << "tavik did not end after the last step";
        pid = -1;
    }

    std::string dir, data, dump_path;
    pid_t pid = -1;
    int master = -1;
    bool utf8 = true;
    std::unique_ptr<Emulator> emulator;
    Dump current;
};

std::string glyph_text(int from, int to)
{
    std::string text;
    for (int b = from; b <= to; ++b) {
        text += utf8_of(cp437_to_unicode(static_cast<uint8_t>(b)));
    }
    return text;
}

TEST_F(TerminalOracleTest, AUtf8TerminalShowsEveryGlyphAndKeepsTheQuestionRowInSight)
{
    play({"C.UTF-8",
          "xterm-256color",
          {
              {.name = "the title screen", .shows = "Press ENTER", .streams = true},
              {.name = "names and summaries in UTF-8", .keys = "x", .inputs = 1, .shows = "ÄRGER.TXT"},
              {.name = "a summary in the letters of the names", .shows = "Försäljning per månad"},
              {.name = "the glyphs of bytes 1 to 43", .shows = glyph_text(1, 43)},
              {.name = "the glyphs of bytes 216 to 255", .shows = glyph_text(216, 255)},
              {.name = "a long question on the bottom row", .keys = "D", .inputs = 1,
               .shows = "Are you sure you want to delete"},
              {.name = "fewer rows while it stands", .lines = 12, .columns = 80},
              {.name = "fewer columns too", .lines = 12, .columns = 40},
              {.name = "too small for anything", .lines = 1, .columns = 80},
              {.name = "larger than the screen", .lines = 30, .columns = 100},
              {.name = "the screen's own size", .lines = 25, .columns = 80},
              {.name = "the question answered No", .keys = "N\r", .inputs = 2},
              {.name = "a letter typed in the terminal's encoding", .keys = "R\xc3\xa4", .inputs = 2,
               .shows = "Rename file to ? ä"},
              {.name = "a letter whose byte is Esc", .keys = "\xc3\x87", .inputs = 1, .rings = true},
              {.name = "a letter whose byte is F1", .keys = "\xc3\x89", .inputs = 1, .rings = true},
              {.name = "a box piece whose byte is End", .keys = "\xe2\x95\x91", .inputs = 1, .rings = true},
              {.name = "the rename given up", .keys = std::string(HOME) + CTRL_END + "\r", .inputs = 3},
              {.name = "a system command", .keys = ">cat glyphs.txt\r", .inputs = 16,
               .shows = "Press any key!"},
              {.name = "back to the list", .keys = "x", .inputs = 1, .shows = "PLAIN.TXT"},
              // A switch to the alternate screen blanks no cell the program
              // has not drawn: the PC has one screen.
              {.name = "a command's own screen over the one it found", .keys = ">" + OWN_SCREEN + "\r",
               .inputs = 2 + static_cast<int>(OWN_SCREEN.size()), .shows = "hello", .keeps = "top"},
              {.name = "the command ended", .keys = "\r", .inputs = 1, .shows = "Press any key!"},
              {.name = "the list again", .keys = "x", .inputs = 1, .shows = "PLAIN.TXT"},
              {.name = "the end", .keys = F8, .inputs = 1, .ends = true},
          }});
}

TEST_F(TerminalOracleTest, AnAsciiTerminalShowsAStandInForEveryGlyph)
{
    play({"C",
          "xterm",
          {
              {.name = "the title screen", .shows = "Press ENTER", .streams = true},
              {.name = "names and glyphs as ASCII", .keys = "x", .inputs = 1, .shows = "ÄRGER.TXT"},
              {.name = "the end", .keys = F8, .inputs = 1, .ends = true},
          }});
}

} // namespace
} // namespace fh
