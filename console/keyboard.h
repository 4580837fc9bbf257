// Keys in the host system's numbering, the header line and its clock, the
// alarm, and timed waits.
#pragma once
#include <cstdint>

namespace fh {

enum KeyCode : int {
    KEY_PREFIX = 1, // F2
    KEY_PAGE_UP = 2,
    KEY_ERASE_END = 5, // Ctrl-End
    KEY_PAGE_DOWN = 6,
    KEY_TAB = 9,
    KEY_HOME = 11,
    KEY_ALT_F7 = 12,
    KEY_ENTER = 13,
    KEY_ALT_F9 = 14,
    KEY_INSERT = 18, // Ins, F9
    KEY_ALT_F10 = 23,
    KEY_ALT_F6 = 26,
    KEY_RIGHT = 28,
    KEY_LEFT = 29, // Left, Backspace
    KEY_UP = 30,
    KEY_DOWN = 31,
    KEY_SPACE = 32,   // also every extended key without a code of its own
    KEY_DELETE = 127, // Del, F10
    KEY_ESC = 128,
    KEY_F1 = 144,
    KEY_F6 = 176,
    KEY_ALT_F3 = 177,
    KEY_F8 = 178,
    KEY_ALT_F5 = 179,
    KEY_F3 = 180,
    KEY_F5 = 181,
    KEY_F7 = 182,
    KEY_F4 = 183,
    KEY_ALT_F4 = 185,
    KEY_END = 186,
    KEY_BACK_TAB = 220,
};

// Polls without a key between two header refreshes.
constexpr int KEYBOARD_HEADER_POLLS = 181;

// The next key of the command loop and every dialogue: played from the
// tutor file while the host plays one (then the keyboard), recorded while
// it records; `status` goes to the bottom line at header refreshes.
int read_key(const char* status);
// The next key from the keyboard alone.
int read_keyboard(const char* status);
// The same, with nothing painted while it waits: for a screen that is not
// the module's own, such as a system command's output.
int read_keyboard_bare();
// The code of console byte `byte` (and the scan code after a 0 byte).
int key_code_of(int byte, int scan);
// Tells the console which plain bytes are keys here, so that the terminal
// refuses the letters that share them: every code an extended key gives,
// and the bytes read as a key of another code (Backspace as Left, 27 as Esc).
void claim_key_bytes();
// Long work that Esc or Ctrl-C stops: begin_stoppable_work before it, then
// stop_requested at each of its steps (a directory read, an entry added).
// Work shorter than STOP_STEPS_MIN steps never looks at the keyboard, so that
// the keys typed after it are left for what follows; longer work looks at
// that step, then at most every STOP_POLL_MS, a read of the clock in
// between. The keys typed meanwhile, up to and including the one that stops
// the work, are taken and dropped: none of them runs as a command after the
// work. Keys given before the run (a key script) are looked at once, at
// step STOP_STEPS_MIN, as stop_key_next does: the same keys always do the same.
constexpr int STOP_STEPS_MIN = 32;
constexpr int STOP_POLL_MS = 20;
void begin_stoppable_work();
bool stop_requested();
// Between the steps of work after which the keys typed go on to what
// follows (the files of a copy): true, taking it, when the next key typed
// is Esc or Ctrl-C; any other key is left where it is.
bool stop_key_next();
// The header repainted with the cursor hidden meanwhile; `status` as for
// show_header.
void refresh_header(const char* status);
// Paints the header line, and `status` with the alarm check when not empty.
void show_header(const char* status);
// The 24-character local date and time, as "Wed Dec 23 09:08:13 2026".
void current_time_text(char* buffer);
// Rings the system parameter alarm when its time has come.
void check_alarm(const char* time_text);
// Waits `duration_ms`, calling `each_second` as the clock's second changes;
// 1 when `stop_on_key` and a key is waiting (left waiting), else 0.
int wait_ms(int32_t duration_ms, void (*each_second)(), int stop_on_key);

} // namespace fh
