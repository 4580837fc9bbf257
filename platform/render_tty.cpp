#include "platform/render_tty.h"

#define NCURSES_WIDECHAR 1
#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <ncursesw/curses.h>

#include "platform/bios.h"
#include "platform/child.h"
#include "platform/cp437.h"

namespace fh {
namespace {

// BIOS scan codes of the extended keys the decoder produces.
enum Scan : unsigned char {
    SCAN_BACK_TAB = 15,
    SCAN_F1 = 59,
    SCAN_HOME = 71,
    SCAN_UP = 72,
    SCAN_PAGE_UP = 73,
    SCAN_LEFT = 75,
    SCAN_RIGHT = 77,
    SCAN_END = 79,
    SCAN_DOWN = 80,
    SCAN_PAGE_DOWN = 81,
    SCAN_INSERT = 82,
    SCAN_DELETE = 83,
    SCAN_SHIFT_F1 = 84,
    SCAN_CTRL_F1 = 94,
    SCAN_ALT_F1 = 104,
    SCAN_CTRL_LEFT = 115,
    SCAN_CTRL_RIGHT = 116,
    SCAN_CTRL_END = 117,
    SCAN_CTRL_PAGE_DOWN = 118,
    SCAN_CTRL_HOME = 119,
    SCAN_OTHER = 133, // F11: any extended key the module has no use for
};

constexpr short CGA_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

struct TtyState {
    SCREEN* screen = nullptr;
    FILE* out = nullptr;
    bool utf8 = false;           // the locale's character set is UTF-8
    std::vector<uint16_t> drawn; // cells as last sent, character | attribute << 8
    bool all_stale = true;
    TtyView view;                     // as last drawn
    int cursor[4] = {-1, -1, -1, -1}; // row, column, shape start and end as last sent
    bool bright_colours = false;
    unsigned char pending[4]{};
    int pending_count = 0;
    std::vector<unsigned char> defined_scans; // scan code of each defined key
    long inputs = 0;                          // keys and window resizes read from the terminal
    std::string dump_path;                    // SCREEN_DUMP_ENV, or empty
    std::string dumped;                       // the dump as last written
};

TtyState state;

// The terminal's modes before we took it over, for a signal handler, which
// may only use what is async-signal-safe.
constexpr int GIVE_BACK_ON[] = {SIGHUP, SIGTERM};

struct ShellModes {
    bool saved = false;
    termios modes{};
    struct sigaction before[std::size(GIVE_BACK_ON)]{}; // the handlers we replaced
};

ShellModes shell;

// A hang-up or termination ends us, the terminal given back first. A
// terminal that has really hung up takes nothing, and nothing is lost.
void give_back_and_end(int signal)
{
    if (shell.saved) {
        tcsetattr(0, TCSANOW, &shell.modes);
    }
    ssize_t ignored = write(1, TTY_SCREEN_BACK, sizeof TTY_SCREEN_BACK - 1);
    (void)ignored;
    end_by_signal(signal);
}

// Installed after ncurses, which would otherwise put its own in their place,
// and never where whoever started us chose to ignore the signal (nohup).
void give_back_on_signals()
{
    for (size_t i = 0; i < std::size(GIVE_BACK_ON); ++i) {
        sigaction(GIVE_BACK_ON[i], nullptr, &shell.before[i]);
        if (shell.before[i].sa_handler == SIG_IGN) {
            continue;
        }

        struct sigaction action {};

        action.sa_handler = give_back_and_end;
        sigfillset(&action.sa_mask);
        sigaction(GIVE_BACK_ON[i], &action, nullptr);
    }
}

// Once the terminal is given back, a signal has nothing to give back: the
// handlers in place before ours (those of ncurses, which was set up first)
// take over again until ncurses itself is gone.
void keep_signals_as_before()
{
    for (size_t i = 0; i < std::size(GIVE_BACK_ON); ++i) {
        sigaction(GIVE_BACK_ON[i], &shell.before[i], nullptr);
    }
}

void tty_flush(bool full);
void tty_bell();

FILE* open_output()
{
    return fdopen(dup(1), "w");
}

void define_scan(const char* sequence, unsigned char scan)
{
    int code = KEY_MAX + 1 + static_cast<int>(state.defined_scans.size());
    if (define_key(sequence, code) == OK) {
        state.defined_scans.push_back(scan);
    }
}

// Modifier number of xterm-style sequences (1 + shift 1, alt 2, ctrl 4) to
// the scan code DOS gives for the function key n (1-10).
unsigned char function_scan(int n, int modifier)
{
    if (n > 10) {
        return SCAN_OTHER;
    }
    switch (modifier) {
    case 1: return static_cast<unsigned char>(SCAN_F1 + n - 1);
    case 2: return static_cast<unsigned char>(SCAN_SHIFT_F1 + n - 1);
    case 3: return static_cast<unsigned char>(SCAN_ALT_F1 + n - 1);
    case 5: return static_cast<unsigned char>(SCAN_CTRL_F1 + n - 1);
    default: return SCAN_OTHER;
    }
}

unsigned char cursor_scan(unsigned char plain, int modifier)
{
    if (modifier == 1 || modifier == 2) {
        return plain;
    }
    if (modifier != 5) {
        return SCAN_OTHER;
    }
    switch (plain) {
    case SCAN_LEFT: return SCAN_CTRL_LEFT;
    case SCAN_RIGHT: return SCAN_CTRL_RIGHT;
    case SCAN_END: return SCAN_CTRL_END;
    case SCAN_HOME: return SCAN_CTRL_HOME;
    case SCAN_PAGE_DOWN: return SCAN_CTRL_PAGE_DOWN;
    default: return SCAN_OTHER;
    }
}

// The sequences of xterm, tmux, rxvt and the Linux console, whatever the
// terminfo entry of TERM says, so that every key reaches the module.
void define_terminal_keys()
{
    struct Tilde {
        int number;
        int function; // F-key number, or 0
        unsigned char scan;
    };

    static constexpr Tilde TILDES[] = {
            {11, 1, 0},          {12, 2, 0},          {13, 3, 0},           {14, 4, 0},
            {15, 5, 0},          {17, 6, 0},          {18, 7, 0},           {19, 8, 0},
            {20, 9, 0},          {21, 10, 0},         {23, 11, 0},          {24, 12, 0},
            {1, 0, SCAN_HOME},   {7, 0, SCAN_HOME},   {4, 0, SCAN_END},     {8, 0, SCAN_END},
            {2, 0, SCAN_INSERT}, {3, 0, SCAN_DELETE}, {5, 0, SCAN_PAGE_UP}, {6, 0, SCAN_PAGE_DOWN},
    };

    static constexpr struct {
        char letter;
        int function;
        unsigned char scan;
    } LETTERS[] = {
            {'P', 1, 0},         {'Q', 2, 0},         {'R', 3, 0},          {'S', 4, 0},
            {'A', 0, SCAN_UP},   {'B', 0, SCAN_DOWN}, {'C', 0, SCAN_RIGHT}, {'D', 0, SCAN_LEFT},
            {'H', 0, SCAN_HOME}, {'F', 0, SCAN_END},
    };

    char seq[24];
    for (int m = 1; m <= 8; ++m) {
        for (const Tilde& t : TILDES) {
            unsigned char scan = t.function ? function_scan(t.function, m) : cursor_scan(t.scan, m);
            if (m == 1) {
                snprintf(seq, sizeof seq, "\033[%d~", t.number);
            } else {
                snprintf(seq, sizeof seq, "\033[%d;%d~", t.number, m);
            }
            define_scan(seq, scan);
        }
        for (const auto& l : LETTERS) {
            unsigned char scan = l.function ? function_scan(l.function, m) : cursor_scan(l.scan, m);
            if (m == 1) {
                snprintf(seq, sizeof seq, "\033O%c", l.letter);
                define_scan(seq, scan);
                snprintf(seq, sizeof seq, "\033[%c", l.letter);
            } else {
                snprintf(seq, sizeof seq, "\033[1;%d%c", m, l.letter);
                define_scan(seq, scan);
                snprintf(seq, sizeof seq, "\033O%d%c", m, l.letter);
            }
            define_scan(seq, scan);
        }
    }
    for (int n = 1; n <= 5; ++n) { // the Linux console's F1-F5
        snprintf(seq, sizeof seq, "\033[[%c", 'A' + n - 1);
        define_scan(seq, function_scan(n, 1));
    }
    define_scan("\033[Z", SCAN_BACK_TAB);
    define_scan("\033[8^", SCAN_CTRL_END); // rxvt
}

unsigned char curses_key_scan(int key)
{
    if (key > KEY_MAX && key - KEY_MAX - 1 < static_cast<int>(state.defined_scans.size())) {
        return state.defined_scans[key - KEY_MAX - 1];
    }
    if (key >= KEY_F(1) && key <= KEY_F(12)) {
        return function_scan(key - KEY_F0, 1);
    }
    if (key >= KEY_F(13) && key <= KEY_F(60)) { // xterm's shifted, ctrl and alt F-keys
        int n = (key - KEY_F(13)) % 12 + 1;
        static constexpr int MODIFIERS[] = {2, 5, 6, 3};
        return function_scan(n, MODIFIERS[(key - KEY_F(13)) / 12]);
    }
    switch (key) {
    case KEY_HOME:
    case KEY_A1:
    case KEY_FIND: return SCAN_HOME;
    case KEY_END:
    case KEY_C1:
    case KEY_SELECT: return SCAN_END;
    case KEY_UP: return SCAN_UP;
    case KEY_DOWN: return SCAN_DOWN;
    case KEY_LEFT: return SCAN_LEFT;
    case KEY_RIGHT: return SCAN_RIGHT;
    case KEY_PPAGE:
    case KEY_A3: return SCAN_PAGE_UP;
    case KEY_NPAGE:
    case KEY_C3: return SCAN_PAGE_DOWN;
    case KEY_IC: return SCAN_INSERT;
    case KEY_DC: return SCAN_DELETE;
    case KEY_BTAB: return SCAN_BACK_TAB;
    default: return SCAN_OTHER;
    }
}

void queue(unsigned char byte)
{
    if (state.pending_count < static_cast<int>(sizeof state.pending)) {
        state.pending[state.pending_count++] = byte;
    }
}

void queue_key(int status, wint_t key)
{
    if (status == KEY_CODE_YES) {
        if (key == KEY_BACKSPACE) {
            queue(8);
        } else if (key == KEY_ENTER) {
            queue(13);
        } else if (key == KEY_RESIZE) {
            // ncurses has taken the new size; the screen is drawn again now,
            // not when the next key comes.
            tty_flush(true);
        } else if (key != KEY_MOUSE) {
            queue(0);
            queue(curses_key_scan(static_cast<int>(key)));
        }
        return;
    }
    if (key == 27) {
        // Esc then a digit within a moment is a function key; anything else
        // is a plain Esc followed by that key.
        wtimeout(stdscr, TTY_ESC_DIGIT_MS);
        wint_t next = 0;
        int s = wget_wch(stdscr, &next);
        if (s != ERR) {
            ++state.inputs;
        }
        if (s == OK && next >= '0' && next <= '9') {
            queue(0);
            queue(function_scan(next == '0' ? 10 : static_cast<int>(next - '0'), 1));
            return;
        }
        queue(27);
        if (s != ERR) {
            queue_key(s, next);
        }
        return;
    }
    if (key == 127) {
        queue(8); // the Backspace key of today's terminals
    } else if (key < 128) {
        queue(static_cast<unsigned char>(key));
    } else if (int b = unicode_to_cp437(static_cast<char32_t>(key));
               b > 0 && !console_key_bytes().test(static_cast<size_t>(b))) {
        queue(static_cast<unsigned char>(b));
    } else {
        tty_bell(); // a letter the code page lacks, or one whose byte is a key
    }
}

// Reads one terminal key within timeout_ms (-1: wait) and queues its console
// bytes; false when none came.
bool fetch_key(int timeout_ms)
{
    wtimeout(stdscr, timeout_ms);
    wint_t key = 0;
    int status = wget_wch(stdscr, &key);
    if (status == ERR) {
        return false;
    }
    ++state.inputs;
    queue_key(status, key);
    return state.pending_count > 0;
}

unsigned char take_pending()
{
    unsigned char byte = state.pending[0];
    memmove(state.pending, state.pending + 1, static_cast<size_t>(--state.pending_count));
    return byte;
}

bool cursor_shown(int start, int end)
{
    return !(start & 0x20) && start <= end && start < 16;
}

// See SCREEN_DUMP_ENV.
void write_dump()
{
    if (state.dump_path.empty()) {
        return;
    }
    int row = 0, column = 0, start = 0, end = 0;
    bios_get_cursor(row, column);
    bios_get_cursor_shape(start, end);
    char head[128];
    int length = snprintf(
            head, sizeof head, "FH SCREEN pid=%d inputs=%ld rows=%d cursor=%d,%d shape=%d,%d\n",
            static_cast<int>(getpid()), state.inputs, video_rows(), row, column, start, end);
    std::string dump(head, static_cast<size_t>(length));
    dump.append(reinterpret_cast<const char*>(video_cells()),
                static_cast<size_t>(video_rows()) * VIDEO_COLUMNS * 2);
    if (dump == state.dumped) {
        return;
    }
    // Written beside it and renamed over it: a reader never sees half a screen.
    std::string part = state.dump_path + ".part";
    int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    bool whole = write(fd, dump.data(), dump.size()) == static_cast<ssize_t>(dump.size());
    close(fd);
    if (whole && rename(part.c_str(), state.dump_path.c_str()) == 0) {
        state.dumped = std::move(dump);
    }
}

bool tty_waiting(int idle_ms)
{
    if (state.pending_count > 0) {
        return true;
    }
    write_dump();
    return fetch_key(idle_ms);
}

int tty_read()
{
    while (state.pending_count == 0) {
        write_dump();
        fetch_key(-1);
    }
    return take_pending();
}

attr_t cell_attributes(uint8_t attribute, short& pair)
{
    int fg = attribute & 0x0F;
    int bg = (attribute >> 4) & 0x07;
    attr_t extra = (attribute & 0x80) ? A_BLINK : A_NORMAL;
    if (state.bright_colours) {
        pair = static_cast<short>(1 + fg * 8 + bg);
    } else {
        pair = static_cast<short>(1 + (fg & 7) * 8 + bg);
        if (fg & 8) {
            extra |= A_BOLD;
        }
    }
    return extra;
}

void init_colour_pairs()
{
    if (!has_colors()) {
        return;
    }
    start_color();
    // ncurses ends each refresh in pair 0: as the terminal's own colours
    // that costs one reset, where white on black would be set again each
    // time. What shows is never in pair 0: the background of stdscr (what
    // an erase or the notice of a small window shows) is white on black.
    bool default_colours = use_default_colors() == OK;
    state.bright_colours = COLORS >= 16 && COLOR_PAIRS > 128;
    int foregrounds = state.bright_colours ? 16 : 8;
    for (int fg = 0; fg < foregrounds; ++fg) {
        for (int bg = 0; bg < 8; ++bg) {
            short f = static_cast<short>(CGA_TO_CURSES[fg & 7] + (fg & 8 ? 8 : 0));
            init_pair(static_cast<short>(1 + fg * 8 + bg), f, CGA_TO_CURSES[bg]);
        }
    }
    if (default_colours) {
        short pair = 0;
        cell_attributes(0x07, pair);
        wbkgdset(stdscr, static_cast<chtype>(COLOR_PAIR(pair)) | ' ');
    }
}

void draw_cell(int row, int column, uint8_t ch, uint8_t attribute)
{
    short pair = 0;
    attr_t attrs = cell_attributes(attribute, pair);
    wchar_t glyph = state.utf8 ? static_cast<wchar_t>(cp437_to_unicode(ch)) : cp437_to_ascii(ch);
    wchar_t text[2] = {glyph, L'\0'};
    cchar_t cell;
    setcchar(&cell, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, row, column, &cell);
}

// The terminal's row for screen row `row`, -1 when the view leaves it out.
int view_line(const TtyView& view, int row)
{
    if (row == view.last) {
        return view.rows - 1;
    }
    return row >= view.top && row < view.top + view.rows - 1 ? row - view.top : -1;
}

// Moves the terminal's cursor; false when it stands where it was sent.
bool place_cursor(bool cells_changed, const TtyView& view, const int (&now)[4])
{
    if (!cells_changed && std::equal(now, now + 4, state.cursor)) {
        return false;
    }
    std::copy(now, now + 4, state.cursor);
    int line = view_line(view, now[0]);
    int column = now[1] - view.left;
    bool visible =
            cursor_shown(now[2], now[3]) && line >= 0 && column >= 0 && column < view.columns;
    curs_set(visible ? (now[3] - now[2] >= 3 ? 2 : 1) : 0);
    if (visible) {
        wmove(stdscr, line, column);
    }
    return true;
}

void show_too_small()
{
    int length = std::min(static_cast<int>(sizeof TTY_TOO_SMALL) - 1, COLS);
    mvwaddnstr(stdscr, std::max(LINES - 1, 0) / 2, (COLS - length) / 2, TTY_TOO_SMALL, length);
    curs_set(0);
}

void tty_flush(bool full)
{
    if (state.screen == nullptr) {
        return;
    }
    int now[4] = {};
    bios_get_cursor(now[0], now[1]);
    bios_get_cursor_shape(now[2], now[3]);
    TtyView view =
            tty_view(video_rows(), LINES, COLS, now[0], now[1], cursor_shown(now[2], now[3]));
    size_t cells = static_cast<size_t>(video_rows()) * VIDEO_COLUMNS;
    if (full || state.all_stale || state.drawn.size() != cells || !(view == state.view)) {
        state.drawn.assign(cells, 0);
        state.all_stale = true;
        state.view = view;
        werase(stdscr); // a larger terminal keeps nothing of a notice or an older view
        clearok(curscr, TRUE);
    }
    bool changed = state.all_stale;
    state.all_stale = false;
    if (view.too_small) {
        if (changed) {
            show_too_small();
            std::fill(state.cursor, state.cursor + 4, -1);
            wrefresh(stdscr);
        }
        return;
    }
    const uint8_t* video = video_cells();
    for (int line = 0; line < view.rows; ++line) {
        int r = tty_view_row(view, line);
        for (int c = 0; c < view.columns; ++c) {
            size_t i = static_cast<size_t>(r) * VIDEO_COLUMNS + static_cast<size_t>(view.left + c);
            uint16_t value = static_cast<uint16_t>(video[i * 2] | video[i * 2 + 1] << 8);
            if (changed || state.drawn[i] != value) {
                draw_cell(line, c, video[i * 2], video[i * 2 + 1]);
                state.drawn[i] = value;
                changed = true;
            }
        }
    }
    // A flush with nothing new sends nothing: it runs before every key wait.
    if (place_cursor(changed, view, now)) {
        wrefresh(stdscr);
    }
}

void tty_suspend()
{
    if (state.screen != nullptr) {
        endwin();
    }
}

void tty_stop()
{
    if (state.screen == nullptr) {
        return;
    }
    endwin();
    keep_signals_as_before();
    delscreen(state.screen);
    state.screen = nullptr;
    fclose(state.out);
}

void tty_bell()
{
    if (state.screen != nullptr) {
        beep();
    }
}

} // namespace

TtyView tty_view(int screen_rows, int lines, int columns, int cursor_row, int cursor_column,
                 bool cursor_shown)
{
    TtyView view;
    if (lines < TTY_MIN_LINES || columns < TTY_MIN_COLUMNS) {
        view.too_small = true;
        return view;
    }
    screen_rows = std::max(screen_rows, 1);
    view.rows = std::min(lines, screen_rows);
    view.last = screen_rows - 1;
    view.columns = std::min(columns, VIDEO_COLUMNS);
    if (cursor_shown && cursor_row < view.last) {
        view.top = std::clamp(cursor_row - (view.rows - 2), 0, screen_rows - view.rows);
    }
    if (cursor_shown) {
        view.left = std::clamp(cursor_column - (view.columns - 1), 0, VIDEO_COLUMNS - view.columns);
    }
    return view;
}

int tty_view_row(const TtyView& view, int line)
{
    if (view.too_small || line < 0 || line >= view.rows) {
        return -1;
    }
    return line == view.rows - 1 ? view.last : view.top + line;
}

bool tty_start()
{
    if (!isatty(0) || !isatty(1)) {
        return false;
    }
    // ncursesw encodes what it sends and decodes what it reads by the
    // character type alone; numbers and messages keep the C locale.
    setlocale(LC_CTYPE, "");
    state = {};
    state.utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    if (const char* dump = getenv(SCREEN_DUMP_ENV); dump != nullptr) {
        state.dump_path = dump;
    }
    shell.saved = tcgetattr(0, &shell.modes) == 0;
    state.out = open_output();
    if (state.out == nullptr) {
        return false;
    }
    state.screen = newterm(nullptr, state.out, stdin);
    if (state.screen == nullptr) {
        fclose(state.out);
        return false;
    }
    set_escdelay(TTY_ESC_SEQUENCE_MS);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    init_colour_pairs();
    define_terminal_keys();
    give_back_on_signals();
    return true;
}

Renderer tty_renderer()
{
    return {tty_flush, tty_suspend, tty_stop, tty_bell};
}

KeySource tty_key_source()
{
    return {tty_waiting, tty_read, true};
}

} // namespace fh
