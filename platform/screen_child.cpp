#include "platform/screen_child.h"

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include "platform/arena.h"
#include "platform/bios.h"
#include "platform/child.h"
#include "platform/console_input.h"
#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/render.h"
#include "platform/session.h"

namespace fh {
namespace {

// Idle wake-ups: the pty is polled this long, then the keyboard briefly, so a
// program that waits costs a hundred cheap wake-ups a second and no spinning.
constexpr int PTY_POLL_MS = 8;
constexpr int KEY_POLL_MS = 2;
// Output not yet painted is painted once the pty has been quiet this long:
// a program draws its screen in a burst of small writes, and the picture
// is whole when they stop, well before the next idle look would show it.
constexpr int SETTLE_POLL_MS = 1;
// Each look at the keyboard repaints; while output pours in, the keyboard is
// looked at no more often than the renderer's tick would repaint anyway.
constexpr long BUSY_KEY_CHECK_MS = 40;
// A scripted key goes in once the screen has been still this long...
constexpr long SCRIPT_SETTLE_MS = 30;
// ...or this long after the previous key, so a program that never stops
// writing still gets its keys (Ctrl-C above all).
constexpr long SCRIPT_FLOOD_MS = 250;
// With the script used up, the program counts as waiting for a key once it
// has been quiet this long, or this long after the last key when it never is.
constexpr long SCRIPT_END_QUIET_MS = 300;
constexpr long SCRIPT_END_FLOOD_MS = 2000;
// After the program ended, output still in the pty, when a process it left
// behind keeps the terminal open: taken until it falls quiet this long, and
// for no longer than the second bound, so that a background process that
// writes on and on cannot hold the run. What it writes later is dropped.
constexpr int DRAIN_QUIET_MS = 20;
constexpr long DRAIN_MAX_MS = 200;
// A program that gives back the screen it found is ending, as a rule, and
// what is typed once the module's screen is back is for the module: keys
// typed from then on wait this long for the program to end, and are then
// the module's, as keys typed ahead stay in the PC's keyboard buffer for
// whoever reads it next. A program that goes on gets them after the wait.
constexpr long KEYS_HELD_AFTER_SCREEN_BACK_MS = 500;
// A program that says it ends takes what was sent to it and gives back what
// it has not read (console_give_back_unread): keys typed from then on wait
// for it to end; for this long at most, since the one that said so may have
// been a program it started, which leaves it running.
constexpr long KEYS_HELD_FOR_AN_ENDING_PROGRAM_MS = 2000;

// A terminal that libvterm emulates closely and every terminfo database has.
constexpr const char* CHILD_TERM = "TERM=xterm";

// ANSI colour numbers and CGA ones differ only in the order of red and blue,
// so the same table maps either way.
constexpr uint8_t ANSI_CGA[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr uint8_t CGA_RGB[16][3] = {
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
        {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
        {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
        {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

long now_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1'000'000L;
}

struct Child {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    int rows = 0;
    bool relaying = false; // off while the screen found is loaded
    // The erase that comes with a switch to the alternate screen is under
    // way: the PC has one screen, which the program finds as it stood, so
    // the blank screen the emulated terminal brings is no drawing of its.
    bool switching = false;
    // Each cell as the terminal's picture last left it in the video memory.
    // A program of the run draws there itself, ahead of its terminal output;
    // a cell that no longer holds this is the program's own.
    std::vector<uint16_t> relayed;
    std::string to_child; // keys and terminal replies not yet written
    VTermPos cursor{0, 0};
    bool cursor_moved = false;
    bool cursor_visible = true;
    bool visibility_changed = false;
    int shape_start = 0, shape_end = 0;
    long screen_back_at = -1; // when it gave back the screen it found; -1 while it holds its own
    long ending_at = -1;      // when it said it ends; -1 before
};

void relay_cells(Child& c, VTermRect rect, bool whole);

int on_damage(VTermRect rect, void* user)
{
    auto* c = static_cast<Child*>(user);
    if (c->switching) {
        c->switching = false;
    } else if (c->relaying) {
        relay_cells(*c, rect, false);
    }
    return 1;
}

int on_move_cursor(VTermPos pos, VTermPos, int, void* user)
{
    auto* c = static_cast<Child*>(user);
    c->cursor = pos;
    c->cursor_moved = true;
    return 1;
}

int on_term_prop(VTermProp prop, VTermValue* value, void* user)
{
    auto* c = static_cast<Child*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE && (value->boolean != 0) != c->cursor_visible) {
        c->cursor_visible = value->boolean != 0;
        c->visibility_changed = true;
    }
    if (prop == VTERM_PROP_ALTSCREEN) {
        c->screen_back_at = value->boolean != 0 ? -1 : now_ms();
        // libvterm erases the alternate screen right after telling of it.
        c->switching = value->boolean != 0;
        if (value->boolean == 0) {
            relay_cells(*c, VTermRect{0, c->rows, 0, VIDEO_COLUMNS}, true);
        }
    }
    return 1;
}

int on_bell(void*)
{
    render_bell();
    return 1;
}

void on_output(const char* bytes, size_t length, void* user)
{
    static_cast<Child*>(user)->to_child.append(bytes, length);
}

const VTermScreenCallbacks SCREEN_CALLBACKS = {
        on_damage, nullptr, on_move_cursor, on_term_prop, on_bell, nullptr, nullptr, nullptr,
};

int nearest_cga(uint8_t red, uint8_t green, uint8_t blue)
{
    int best = 0;
    long best_distance = -1;
    for (int i = 0; i < 16; ++i) {
        long dr = red - CGA_RGB[i][0], dg = green - CGA_RGB[i][1], db = blue - CGA_RGB[i][2];
        long distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

// A libvterm colour as a CGA colour number 0-15.
int cga_colour(const Child& c, VTermColor colour, bool foreground)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
        return foreground ? 7 : 0;
    }
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
        int index = colour.indexed.idx;
        return ANSI_CGA[index & 7] | (index & 8);
    }
    vterm_screen_convert_color_to_rgb(c.screen, &colour);
    return nearest_cga(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
}

uint8_t cga_attribute(const Child& c, const VTermScreenCell& cell)
{
    int fg = cga_colour(c, cell.fg, true);
    int bg = cga_colour(c, cell.bg, false);
    if (cell.attrs.reverse) {
        std::swap(fg, bg);
    }
    if (cell.attrs.bold) {
        fg |= 8;
    }
    bool blink = cell.attrs.blink || (bg & 8);
    return static_cast<uint8_t>(fg | (bg & 7) << 4 | (blink ? 0x80 : 0));
}

uint8_t cp437_char(const VTermScreenCell& cell)
{
    uint32_t code = cell.chars[0];
    if (code == 0 || code == UINT32_MAX) { // blank, or the right half of a wide glyph
        return ' ';
    }
    int byte = unicode_to_cp437(static_cast<char32_t>(code));
    return byte < 0 ? '?' : static_cast<uint8_t>(byte);
}

uint16_t cell_value(const uint8_t* cell)
{
    return static_cast<uint16_t>(cell[0] | cell[1] << 8);
}

// Copies the cells of `rect`, as the program's output has just drawn them,
// into the video memory: only what it draws, when it draws it, so that a
// cell is never taken from a picture it has since left. Not the cells the
// program has drawn there itself since: its output, which lags behind,
// would only bring back what it has already overwritten; but the screen it
// gives back (`whole`) replaces its own too.
void relay_cells(Child& c, VTermRect rect, bool whole)
{
    for (int row = std::max(rect.start_row, 0); row < rect.end_row && row < c.rows; ++row) {
        for (int column = std::max(rect.start_col, 0);
             column < rect.end_col && column < VIDEO_COLUMNS; ++column) {
            size_t at = static_cast<size_t>(row) * VIDEO_COLUMNS + static_cast<size_t>(column);
            uint8_t* cell = video_cells() + at * 2;
            VTermScreenCell vc{};
            if (vterm_screen_get_cell(c.screen, VTermPos{row, column}, &vc) == 0) {
                continue;
            }
            uint8_t shown[2] = {cp437_char(vc), cga_attribute(c, vc)};
            uint16_t now = cell_value(cell);
            if (whole || now == c.relayed[at] || now == cell_value(shown)) {
                cell[0] = shown[0];
                cell[1] = shown[1];
                c.relayed[at] = cell_value(shown);
            }
        }
    }
}

// Brings the BIOS cursor and its visibility up to libvterm's screen.
void sync_screen(Child& c)
{
    if (c.cursor_moved) {
        bios_set_cursor(c.cursor.row, c.cursor.col);
        c.cursor_moved = false;
    }
    if (c.visibility_changed) {
        bios_set_cursor_shape(c.cursor_visible ? c.shape_start : c.shape_start | 0x20, c.shape_end);
        c.visibility_changed = false;
    }
}

std::string sgr_for(uint8_t attribute)
{
    if (attribute == 0x07) {
        return "\x1b[0m";
    }
    int fg = attribute & 0x0F, bg = attribute >> 4 & 7;
    std::string sgr = "\x1b[0;" + std::to_string((fg & 8 ? 90 : 30) + ANSI_CGA[fg & 7]) + ";" +
                      std::to_string(40 + ANSI_CGA[bg]);
    if (attribute & 0x80) {
        sgr += ";5";
    }
    return sgr + "m";
}

// The program finds the screen as the PC shows it, so that scrolling moves
// what was there and a program that ends leaves the rest untouched; its
// output starts at the cursor.
void load_screen(Child& c)
{
    const uint8_t* cells = video_cells();
    std::string text;
    for (int r = 0; r < c.rows; ++r) {
        text += "\x1b[" + std::to_string(r + 1) + ";1H";
        int attribute = -1;
        std::string run;
        for (int column = 0; column < VIDEO_COLUMNS; ++column) {
            const uint8_t* cell = cells + (static_cast<size_t>(r) * VIDEO_COLUMNS + column) * 2;
            if (cell[1] != attribute) {
                text += cp437_to_utf8(run);
                run.clear();
                attribute = cell[1];
                text += sgr_for(cell[1]);
            }
            run += static_cast<char>(cell[0]);
        }
        text += cp437_to_utf8(run);
    }
    int row = 0, column = 0;
    bios_get_cursor(row, column);
    row = std::min(row, c.rows - 1);
    column = std::min(column, VIDEO_COLUMNS - 1);
    text += "\x1b[0m\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
    vterm_input_write(c.vt, text.data(), text.size());
    c.relayed.resize(static_cast<size_t>(c.rows) * VIDEO_COLUMNS);
    for (size_t i = 0; i < c.relayed.size(); ++i) {
        c.relayed[i] = cell_value(cells + i * 2);
    }
    c.cursor_moved = false;
    c.relaying = true;
}

constexpr VTermKey function_key(int n)
{
    return static_cast<VTermKey>(VTERM_KEY_FUNCTION_0 + n);
}

struct ExtendedKey {
    uint8_t scan;
    VTermKey key;
    int modifier;
};

constexpr int SHIFT = VTERM_MOD_SHIFT, CTRL = VTERM_MOD_CTRL, ALT = VTERM_MOD_ALT;

const ExtendedKey EXTENDED_KEYS[] = {
        {72, VTERM_KEY_UP, 0},       {80, VTERM_KEY_DOWN, 0},       {75, VTERM_KEY_LEFT, 0},
        {77, VTERM_KEY_RIGHT, 0},    {71, VTERM_KEY_HOME, 0},       {79, VTERM_KEY_END, 0},
        {73, VTERM_KEY_PAGEUP, 0},   {81, VTERM_KEY_PAGEDOWN, 0},   {82, VTERM_KEY_INS, 0},
        {83, VTERM_KEY_DEL, 0},      {15, VTERM_KEY_TAB, SHIFT},    {133, function_key(11), 0},
        {134, function_key(12), 0},  {141, VTERM_KEY_UP, CTRL},     {145, VTERM_KEY_DOWN, CTRL},
        {115, VTERM_KEY_LEFT, CTRL}, {116, VTERM_KEY_RIGHT, CTRL},  {119, VTERM_KEY_HOME, CTRL},
        {117, VTERM_KEY_END, CTRL},  {132, VTERM_KEY_PAGEUP, CTRL}, {118, VTERM_KEY_PAGEDOWN, CTRL},
        {146, VTERM_KEY_INS, CTRL},  {147, VTERM_KEY_DEL, CTRL},
};

// Alt and a letter: the BIOS gives the key's scan code, a terminal sends
// Esc and the letter.
const char* const ALT_LETTER_ROWS[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr uint8_t ALT_LETTER_FIRST_SCAN[] = {16, 30, 44};

void send_extended(Child& c, int scan)
{
    if (scan >= 59 && scan <= 68) {
        vterm_keyboard_key(c.vt, function_key(scan - 58), VTERM_MOD_NONE);
        return;
    }
    const std::pair<int, int> function_groups[] = {{84, SHIFT}, {94, CTRL}, {104, ALT}};
    for (auto [first, modifier] : function_groups) {
        if (scan >= first && scan < first + 10) {
            vterm_keyboard_key(c.vt, function_key(scan - first + 1),
                               static_cast<VTermModifier>(modifier));
            return;
        }
    }
    for (const ExtendedKey& k : EXTENDED_KEYS) {
        if (k.scan == scan) {
            vterm_keyboard_key(c.vt, k.key, static_cast<VTermModifier>(k.modifier));
            return;
        }
    }
    for (int i = 0; i < 3; ++i) {
        int offset = scan - ALT_LETTER_FIRST_SCAN[i];
        if (offset >= 0 && offset < static_cast<int>(strlen(ALT_LETTER_ROWS[i]))) {
            vterm_keyboard_unichar(c.vt, static_cast<uint8_t>(ALT_LETTER_ROWS[i][offset]),
                                   VTERM_MOD_ALT);
            return;
        }
    }
    // Alt and the digit row: scan codes 120-129 are 1-9 and 0.
    if (scan >= 120 && scan <= 129) {
        vterm_keyboard_unichar(c.vt, scan == 129 ? '0' : static_cast<uint32_t>('1' + scan - 120),
                               VTERM_MOD_ALT);
    }
}

// One key from the console, as a Linux terminal would send it.
void send_key(Child& c)
{
    int byte = console_read_byte();
    if (byte == 0) {
        send_extended(c, console_read_byte());
    } else if (byte == 8) {
        c.to_child += '\x7f';
    } else if (byte < 0x80) {
        c.to_child += static_cast<char>(byte);
    } else {
        c.to_child += cp437_to_utf8(std::string(1, static_cast<char>(byte)));
    }
}

bool scripted_keys()
{
    const SessionState* s = session_state();
    return s != nullptr && s->headless != 0 && s->script_fd >= 0;
}

bool script_used_up()
{
    const SessionState* s = session_state();

    struct stat st {};

    return s != nullptr && fstat(s->script_fd, &st) == 0 &&
           s->script_pos >= static_cast<uint64_t>(st.st_size);
}

void write_pending(Child& c, int master)
{
    while (!c.to_child.empty()) {
        ssize_t n = write(master, c.to_child.data(), c.to_child.size());
        if (n > 0) {
            c.to_child.erase(0, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return; // full: the rest goes when the program reads
        }
    }
}

// Reads what the program wrote; false once the terminal has been hung up.
bool read_output(Child& c, int master, bool& got_output)
{
    char buffer[4096];
    for (int i = 0; i < 16; ++i) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) {
            vterm_input_write(c.vt, buffer, static_cast<size_t>(n));
            got_output = true;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            return true;
        }
        return false; // EIO: no process holds the terminal any more
    }
    return true;
}

std::vector<std::string> child_environment()
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry(*e);
        // The window size comes from the terminal; a colour claim of ours
        // would lure programs into colours the CGA lacks.
        if (entry.starts_with("TERM=") || entry.starts_with("LINES=") ||
            entry.starts_with("COLUMNS=") || entry.starts_with("COLORTERM=")) {
            continue;
        }
        env.emplace_back(entry);
    }
    env.emplace_back(CHILD_TERM);
    return env;
}

[[noreturn]] void exec_program(char* const argv[], char* const envp[], pid_t holder, int error_fd)
{
    child_end_with_parent(CHILD_PARENT_DEATH_SIGNAL, holder);
    // A group of its own, in the terminal's foreground before it starts, as
    // a shell with job control runs a command; from the background that
    // takes SIGTTOU held back.
    setpgid(0, 0);
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, nullptr);
    tcsetpgrp(0, getpid());
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argv[0], argv, envp);
    child_exec_failed(error_fd, errno);
}

// The pseudo-terminal's session leader: a process of ours between the
// module and the program. When a session leader ends, the kernel hangs up
// the terminal's foreground group; so the program runs in a group of its
// own, in the foreground while it runs, and the holder takes the
// foreground back once the program has ended: what the user's command left
// in the background is the user's and is not hung up with it. A stop
// (Ctrl-Z) is undone at once, as nothing here could bring the program back.
// Only async-signal-safe calls: the module has threads.
[[noreturn]] void hold_terminal(char* const argv[], char* const envp[], pid_t module, int error_fd)
{
    // The module's own handling of signals is not the program's.
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGCHLD, SIGHUP, SIGTERM,
                    SIGWINCH, SIGALRM}) {
        signal(sig, SIG_DFL);
    }
    child_end_with_parent(CHILD_PARENT_DEATH_SIGNAL, module);
    termios t{};
    if (tcgetattr(0, &t) == 0) {
        t.c_iflag |= IUTF8; // the keyboard's CP437 letters arrive as UTF-8
        tcsetattr(0, TCSANOW, &t);
    }
    pid_t holder = getpid();
    pid_t program = fork();
    if (program == 0) {
        exec_program(argv, envp, holder, error_fd);
    }
    if (program < 0) {
        child_exec_failed(error_fd, errno);
    }
    close(error_fd);           // the module hears of the exec from the program's copy
    setpgid(program, program); // whichever of the two comes first
    int status = 0;
    for (;;) {
        pid_t ended = waitpid(program, &status, WUNTRACED);
        if (ended < 0 && errno == EINTR) {
            continue;
        }
        if (ended < 0) {
            _exit(127);
        }
        if (!WIFSTOPPED(status)) {
            break;
        }
        kill(-program, SIGCONT);
    }
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(0, getpgrp());
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

int exit_code(int status)
{
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int wait_child(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return exit_code(status);
}

// Takes what is still on its way from the pty once the program has ended
// (see DRAIN_MAX_MS).
void drain(Child& c, int master)
{
    long deadline = now_ms() + DRAIN_MAX_MS;
    for (long now = now_ms(); now < deadline; now = now_ms()) {
        pollfd d{master, POLLIN, 0};
        bool got_output = false;
        int wait_ms = static_cast<int>(std::min<long>(DRAIN_QUIET_MS, deadline - now));
        if (poll(&d, 1, wait_ms) <= 0 || !read_output(c, master, got_output) || !got_output) {
            return;
        }
    }
}

// The relay's side of the handshake of SessionState: a program that says
// it ends is sent no more keys.
void hear_of_ending(Child& c, long now)
{
    SessionState* s = session_state();
    if (s == nullptr || s->relay_pid != getpid() || c.ending_at >= 0 ||
        std::atomic_ref<uint32_t>(s->keys_closing).load() == 0) {
        return;
    }
    c.ending_at = now;
    std::atomic_ref<uint32_t>(s->keys_closed).store(1);
}

// The keys of the run go through this process to the program it starts, and
// what that program gives back comes to this one's keyboard; a relay started
// by the program meanwhile has its turn, and the one before comes back after.
struct KeyRelay {
    int32_t pid = 0;
    uint32_t closing = 0, closed = 0;

    KeyRelay()
    {
        if (SessionState* s = session_state()) {
            pid = s->relay_pid;
            closing = s->keys_closing;
            closed = s->keys_closed;
            s->relay_pid = getpid();
            s->keys_closing = 0;
            s->keys_closed = 0;
            s->given_back_count = 0;
        }
    }

    ~KeyRelay()
    {
        console_take_given_back();
        if (SessionState* s = session_state()) {
            s->relay_pid = pid;
            s->keys_closing = closing;
            s->keys_closed = closed;
        }
    }

    KeyRelay(const KeyRelay&) = delete;
    KeyRelay& operator=(const KeyRelay&) = delete;
};

// Feeds the keyboard to the program; may end the run when a key script is
// used up (the screen is in the video memory by then).
void handle_keys(Child& c, long now, long& last_activity, long& last_key)
{
    if (!scripted_keys()) {
        hear_of_ending(c, now);
        if ((c.screen_back_at >= 0 && now - c.screen_back_at < KEYS_HELD_AFTER_SCREEN_BACK_MS) ||
            (c.ending_at >= 0 && now - c.ending_at < KEYS_HELD_FOR_AN_ENDING_PROGRAM_MS)) {
            render_flush(); // as any look at the keyboard paints what came
            return;
        }
        if (!console_key_waiting_within(KEY_POLL_MS)) {
            return;
        }
        do {
            send_key(c);
        } while (c.to_child.size() < 256 && console_key_waiting_within(0));
        return;
    }
    long quiet = now - std::max(last_activity, last_key);
    long since_key = now - last_key;
    if (script_used_up()) {
        if (quiet < SCRIPT_END_QUIET_MS && since_key < SCRIPT_END_FLOOD_MS) {
            return;
        }
    } else if (quiet < SCRIPT_SETTLE_MS && since_key < SCRIPT_FLOOD_MS) {
        return;
    }
    if (console_key_waiting_within(0)) {
        send_key(c);
        last_key = now_ms();
    }
}

} // namespace

int screen_run(char* const argv[])
{
    if (argv == nullptr || argv[0] == nullptr) {
        return -1;
    }

    // The program reads letters, not the module's keys: a Ç typed for it is
    // a Ç, where the module would take byte 128 for Esc.
    struct OwnLetters {
        std::bitset<256> module_keys = console_key_bytes();

        OwnLetters()
        {
            console_set_key_bytes({});
        }

        ~OwnLetters()
        {
            console_set_key_bytes(module_keys);
        }

        OwnLetters(const OwnLetters&) = delete;
        OwnLetters& operator=(const OwnLetters&) = delete;
    } own_letters;

    KeyRelay key_relay;

    Child c;
    c.rows = std::clamp(video_rows(), 1, ARENA_VIDEO_MAX_ROWS);
    bios_get_cursor_shape(c.shape_start, c.shape_end);

    std::vector<std::string> env = child_environment();
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    int error_pipe[2];
    if (pipe2(error_pipe, O_CLOEXEC) != 0) {
        return -1;
    }
    winsize size{};
    size.ws_row = static_cast<unsigned short>(c.rows);
    size.ws_col = VIDEO_COLUMNS;
    int master = -1;
    pid_t parent = getpid();
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        close(error_pipe[0]);
        hold_terminal(argv, envp.data(), parent, error_pipe[1]);
    }
    close(error_pipe[1]);
    if (pid < 0) {
        close(error_pipe[0]);
        return -1;
    }
    if (child_exec_error(error_pipe[0]) != 0) {
        close(master);
        wait_child(pid);
        return -1;
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    c.vt = vterm_new(c.rows, VIDEO_COLUMNS);
    vterm_set_utf8(c.vt, 1);
    vterm_output_set_callback(c.vt, on_output, &c);
    c.screen = vterm_obtain_screen(c.vt);
    vterm_screen_set_callbacks(c.screen, &SCREEN_CALLBACKS, &c);
    // A full-screen program that ends gives back the screen it found.
    vterm_screen_enable_altscreen(c.screen, 1);
    vterm_screen_reset(c.screen, 1);
    load_screen(c);

    long last_activity = now_ms();
    long last_key = last_activity;
    long last_key_check = 0;
    bool hung_up = false;
    int status = -1;
    bool ended = false;
    bool unpainted = false; // output has come since the keyboard was last looked at
    while (!hung_up) {
        pollfd p{master, static_cast<short>(POLLIN | (c.to_child.empty() ? 0 : POLLOUT)), 0};
        int ready = poll(&p, 1, unpainted ? SETTLE_POLL_MS : PTY_POLL_MS);
        if (ready > 0) {
            bool got_output = false;
            if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                hung_up = !read_output(c, master, got_output);
            }
            if (got_output) {
                last_activity = now_ms();
                unpainted = true;
            }
        }
        write_pending(c, master);
        sync_screen(c);
        render_tick();
        if (hung_up) {
            break;
        }
        int wait_status = 0;
        if (waitpid(pid, &wait_status, WNOHANG) == pid) {
            // Something it started still holds the terminal: take what is
            // on its way and stop when it falls quiet.
            status = exit_code(wait_status);
            ended = true;
            drain(c, master);
            break;
        }
        long now = now_ms();
        if (ready <= 0 || now - last_key_check >= BUSY_KEY_CHECK_MS) {
            last_key_check = now;
            unpainted = false;
            handle_keys(c, now, last_activity, last_key);
            write_pending(c, master);
        }
    }
    close(master);
    if (!ended) {
        status = wait_child(pid);
    }
    c.visibility_changed = false; // the shape it found is put back below
    sync_screen(c);
    bios_set_cursor_shape(c.shape_start, c.shape_end);
    vterm_free(c.vt);
    render_flush();
    session_end_where_script_ran_out(status);
    return status;
}

int dos_exec_on_screen(const char* program, const std::vector<std::string>& arguments)
{
    std::string host;
    if (!dos_to_host_path(program, host)) {
        return -1;
    }
    std::vector<std::string> words{host};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    return screen_run(argv.data());
}

int dos_run_command_on_screen(const char* command_line)
{
    const char* comspec = getenv(CHILD_COMSPEC_ENV);
    return dos_exec_on_screen(comspec != nullptr && *comspec != '\0' ? comspec
                                                                     : CHILD_DEFAULT_COMSPEC,
                              {"/C", command_line});
}

} // namespace fh
