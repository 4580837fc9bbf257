// The real terminal: the one face of the platform that knows a terminal
// library. Draws the video memory and decodes the terminal's keys into the
// console byte stream.
#pragma once
#include "platform/console_input.h"
#include "platform/render.h"

namespace fh {

// Milliseconds after a lone Esc within which a digit makes it a function key
// (Esc 1 = F1 ... Esc 0 = F10), for terminals that keep the F-keys to
// themselves.
constexpr int TTY_ESC_DIGIT_MS = 250;
// Delay that tells a lone Esc from the start of an escape sequence.
constexpr int TTY_ESC_SEQUENCE_MS = 25;

// A terminal smaller than the screen shows part of it (see tty_view); below
// this it shows TTY_TOO_SMALL instead: fewer rows leave no room for the
// cursor's row beside the screen's last one, fewer columns no room to read
// a question.
constexpr int TTY_MIN_LINES = 2;
constexpr int TTY_MIN_COLUMNS = 20;
constexpr char TTY_TOO_SMALL[] = "Enlarge the window";

// The part of the screen the terminal shows. Terminal row t (0 <= t < rows)
// shows screen row top + t, except the last, which always shows screen row
// `last`; terminal column c (0 <= c < columns) shows screen column left + c.
struct TtyView {
    bool too_small = false; // only the notice shows
    int rows = 0;
    int top = 0;
    int last = 0;
    int columns = 0;
    int left = 0;
    bool operator==(const TtyView&) const = default;
};

// A terminal of `lines` x `columns` showing a screen of `screen_rows` x 80.
// The screen's last row, where questions and messages stand, stays on the
// terminal's last row; the rows above show the screen from its top, moved
// down just far enough to hold the cursor's row; the columns show the
// screen from its left, moved right just far enough to hold the cursor's
// column. A terminal at least as large as the screen shows all of it.
TtyView tty_view(int screen_rows, int lines, int columns, int cursor_row, int cursor_column,
                 bool cursor_shown);
// The screen row that terminal row `line` shows, -1 for none.
int tty_view_row(const TtyView& view, int line);

// When this environment variable names a file, the terminal face replaces
// that file each time it waits for a key with something new since the last
// time (a key or window resize read, a cell, the cursor): a line
//   FH SCREEN pid=P inputs=N rows=R cursor=ROW,COLUMN shape=START,END
// then the R x 80 cells of the video memory, character then attribute. N
// counts the keys and resizes read from the terminal so far; rows and
// columns count from 0. It lets a test compare what a terminal shows with
// the cells (tavik --screen-dump).
constexpr char SCREEN_DUMP_ENV[] = "TAVIK_SCREEN_DUMP";

// What leaves the alternate screen, shows the cursor and resets the colours
// on the terminals we meet (terminfo's rmcup, cnorm and sgr0 on xterm and
// its kind): sent by whoever gives back a terminal that the program drawing
// on it could not give back itself.
constexpr char TTY_SCREEN_BACK[] = "\033[0m\033[?1049l\033[?25h";

// Takes the terminal over; false when standard input or output is not one.
// A hang-up or a termination that ends the program meanwhile gives the
// terminal back first: its modes from before and TTY_SCREEN_BACK.
// Sets the character type from the environment (LC_ALL, LC_CTYPE, LANG):
// under a UTF-8 locale every glyph is sent as itself, under any other as
// its ASCII stand-in (cp437_to_ascii); typed letters arrive as CP437 bytes.
bool tty_start();
Renderer tty_renderer();
KeySource tty_key_source();

} // namespace fh
