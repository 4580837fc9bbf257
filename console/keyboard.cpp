#include "console/keyboard.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "console/printing.h"
#include "console/screen.h"
#include "console/tutor.h"
#include "frame/host_link.h"
#include "frame/sheet.h"
#include "platform/clock.h"
#include "platform/console_input.h"
#include "platform/render.h"

namespace fh {
namespace {

constexpr int CURSOR_HIDDEN = 16;
// Idle step of a wait that does not look for keys.
constexpr long WAIT_STEP_MS = 5;

// Ctrl-C reaches a raw terminal as its byte, not as a signal.
constexpr int KEY_CTRL_C = 3;
// What one look at the keyboard takes at most: a paste is dropped over a
// few looks rather than holding the work up.
constexpr int STOP_LOOK_KEYS = 32;

// Keys played without a pace between two header refreshes.
constexpr int PLAYED_KEYS_PER_HEADER = 20;

struct KeyboardState {
    int polls = 0;
    int played_keys = 0;
    int work_steps = 0;
    long last_look_ms = 0;
};

KeyboardState state;

struct ScanKey {
    int scan;
    int code;
};

constexpr ScanKey SCAN_KEYS[] = {
        {15, KEY_BACK_TAB},   {59, KEY_F1},      {60, KEY_PREFIX},    {61, KEY_F3},
        {62, KEY_F4},         {63, KEY_F5},      {64, KEY_F6},        {65, KEY_F7},
        {66, KEY_F8},         {67, KEY_INSERT},  {68, KEY_DELETE},    {71, KEY_HOME},
        {72, KEY_UP},         {73, KEY_PAGE_UP}, {75, KEY_LEFT},      {77, KEY_RIGHT},
        {79, KEY_END},        {80, KEY_DOWN},    {81, KEY_PAGE_DOWN}, {82, KEY_INSERT},
        {83, KEY_DELETE},     {106, KEY_ALT_F3}, {107, KEY_ALT_F4},   {108, KEY_ALT_F5},
        {109, KEY_ALT_F6},    {110, KEY_ALT_F7}, {112, KEY_ALT_F9},   {113, KEY_ALT_F10},
        {117, KEY_ERASE_END},
};

// Waits for a key, counting the time waited in polls, so that the header is
// repainted after as many polls as a loop of single polls would take, but
// with one wake-up per repaint instead of one per poll.
void wait_for_key(const char* status)
{
    for (;;) {
        int budget_ms = (KEYBOARD_HEADER_POLLS - state.polls) * CONSOLE_POLL_IDLE_MS;
        long start_ms = clock_elapsed_ms();
        bool key = console_key_waiting_within(budget_ms);
        long waited_ms = clock_elapsed_ms() - start_ms;
        state.polls += static_cast<int>(std::max(1L, waited_ms / CONSOLE_POLL_IDLE_MS));
        // Also when a key came just as the time ran out (or after it, the
        // wait having begun with a slow repaint): a count left past the
        // refresh would give the next wait no end, and the header none.
        if (state.polls >= KEYBOARD_HEADER_POLLS) {
            refresh_header(status);
            state.polls = 0;
        }
        if (key) {
            return;
        }
    }
}

} // namespace

void refresh_header(const char* status)
{
    set_cursor_shape(CURSOR_HIDDEN, CURSOR_HIDDEN);
    show_header(status);
    set_cursor_shape(cursor_shape(0), cursor_shape(1));
}

int key_code_of(int byte, int scan)
{
    if (byte != 0) {
        return byte == 27 ? KEY_ESC : byte == 8 ? KEY_LEFT : byte;
    }
    for (const ScanKey& k : SCAN_KEYS) {
        if (k.scan == scan) {
            return k.code;
        }
    }
    return KEY_SPACE;
}

void claim_key_bytes()
{
    std::bitset<256> codes;
    for (const ScanKey& k : SCAN_KEYS) {
        codes.set(static_cast<size_t>(k.code));
    }
    for (int byte : {8, 9, 13, 27}) { // Backspace, Tab, Enter, Esc
        codes.set(static_cast<size_t>(key_code_of(byte, 0)));
    }
    std::bitset<256> bytes;
    for (int byte = 1; byte < 256; ++byte) {
        bytes[static_cast<size_t>(byte)] = codes.test(static_cast<size_t>(key_code_of(byte, 0)));
    }
    console_set_key_bytes(bytes);
}

int read_keyboard(const char* status)
{
    wait_for_key(status);
    return read_keyboard_bare();
}

int read_keyboard_bare()
{
    int byte = console_read_byte();
    return key_code_of(byte, byte == 0 ? console_read_byte() : 0);
}

void begin_stoppable_work()
{
    state.work_steps = 0;
    state.last_look_ms = 0; // the first step that may look does
}

namespace {

// The next key typed, taken with the scan code of an extended key so that
// it is not read later as a key of its own; -1 when none waits. `byte`
// and `scan` are what was taken.
int take_key(int& byte, int& scan)
{
    byte = console_poll_byte();
    if (byte < 0) {
        return -1;
    }
    scan = byte == 0 ? std::max(console_poll_byte(), 0) : 0;
    return key_code_of(byte, scan);
}

bool is_stop_key(int key)
{
    return key == KEY_ESC || key == KEY_CTRL_C;
}

} // namespace

bool stop_requested()
{
    ++state.work_steps;
    // Keys given before the run are all waiting from the start: one look,
    // at a fixed step, takes a stop key that comes next, so that a run
    // plays the same on a busy machine as on an idle one.
    if (!console_typed_live()) {
        return state.work_steps == STOP_STEPS_MIN && stop_key_next();
    }
    if (state.work_steps < STOP_STEPS_MIN) {
        return false;
    }
    long now_ms = clock_elapsed_ms();
    if (state.last_look_ms != 0 && now_ms - state.last_look_ms < STOP_POLL_MS) {
        return false;
    }
    state.last_look_ms = now_ms;
    int byte = 0, scan = 0;
    for (int taken = 0; taken < STOP_LOOK_KEYS; ++taken) {
        int key = take_key(byte, scan);
        if (key < 0) {
            return false;
        }
        if (is_stop_key(key)) {
            return true;
        }
    }
    return false;
}

bool stop_key_next()
{
    int byte = 0, scan = 0;
    int key = take_key(byte, scan);
    if (key < 0) {
        return false;
    }
    if (is_stop_key(key)) {
        return true;
    }
    if (byte == 0) {
        console_push_back(scan);
    }
    console_push_back(byte);
    return false;
}

int read_key(const char* status)
{
    tutor_report_open_failure();
    if (tutor_mode == 2) {
        // Played keys come without a wait: the header and the status are
        // painted before each one when paced, else before every twentieth.
        if (tutor_delay > 0 || state.played_keys == 0) {
            refresh_header(status);
        } else {
            current_colour = COLOUR_NORMAL;
        }
        state.played_keys = (state.played_keys + 1) % PLAYED_KEYS_PER_HEADER;
    }
    while (tutor_mode == 2) {
        int key = tutor_next_key();
        if (key == 0) {
            break; // played to its end: the keyboard goes on
        }
        if (key != 255) {
            return key;
        }
    }
    for (;;) {
        int key = read_keyboard(status);
        if (tutor_mode != 1) {
            return key;
        }
        // Keys that playback would take for something else are not recorded.
        if (tutor_records_key(key)) {
            tutor_record_key(key);
            return key;
        }
        render_bell();
    }
}

void current_time_text(char* buffer)
{
    static constexpr const char* DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    tm t = clock_local(clock_now());
    snprintf(buffer, 25, "%s %s %2d %02d:%02d:%02d %04d", DAYS[t.tm_wday], MONTHS[t.tm_mon],
             t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, (t.tm_year + 1900) % 10000);
}

void show_header(const char* status)
{
    char time_text[25];
    current_time_text(time_text);
    int row = 0, column = 0;
    get_cursor(row, column);
    set_cursor(1, 1);
    current_colour = header_highlight != 0 ? COLOUR_HIGHLIGHT : COLOUR_HEADER;
    char line[256];
    snprintf(line, sizeof line, "   %3u%3u %s ",
             static_cast<unsigned>(first_column + sheet_column - 1),
             static_cast<unsigned>(first_column), header_title);
    print_text(line);
    snprintf(line, sizeof line, "%s %18.18s%4d%4d ", time_text, data_path, line_count,
             column_count);
    print_text(line);
    if (*status != '\0') {
        set_cursor(bottom_row(), 1);
        current_colour = COLOUR_STATUS;
        print_text(status);
        current_colour = COLOUR_NORMAL;
        check_alarm(time_text);
    }
    set_cursor(row, column);
    current_colour = COLOUR_NORMAL;
}

void check_alarm(const char* time_text)
{
    char value[256];
    if (find_system_parameter("alarm", value) == 0 || alarm_count != 0) {
        return;
    }
    if (strncmp(value, time_text + 11, 8) > 0) {
        return;
    }
    // The alarm stands on the row below the header, over whatever was
    // there (the browser's totals line): that comes back when it goes.
    static constexpr char ALARM_LINE[] = "\n ALARM!!!     Press # ";
    SavedCells covered;
    save_cells(2, 1, sizeof ALARM_LINE - 2, covered); // all but the newline and the NUL
    set_cursor(1, 1);
    render_bell();
    current_colour = COLOUR_ALARM;
    print_text(ALARM_LINE);
    current_colour = COLOUR_NORMAL;
    while (read_keyboard("") != '#') {
    }
    restore_cells(covered);
    alarm_count += 1;
}

int wait_ms(int32_t duration_ms, void (*each_second)(), int stop_on_key)
{
    long start_ms = clock_elapsed_ms();
    time_t last_second = clock_now().tv_sec;
    for (;;) {
        long left_ms = duration_ms - (clock_elapsed_ms() - start_ms);
        if (left_ms <= 0) {
            return 0;
        }
        // A stepped clock goes from second to second: no key comes between.
        long step_ms = clock_stepped()    ? 1000 - clock_now().tv_nsec / 1'000'000
                       : stop_on_key != 0 ? CONSOLE_POLL_IDLE_MS
                                          : WAIT_STEP_MS;
        step_ms = std::min(left_ms, step_ms);
        if (stop_on_key != 0) {
            if (console_key_typed_within(static_cast<int>(step_ms))) {
                return 1;
            }
        } else {
            render_flush();
            clock_idle_ms(step_ms);
        }
        if (time_t now = clock_now().tv_sec; now > last_second) {
            if (each_second != nullptr) {
                each_second();
            }
            last_second = now;
        }
    }
}

} // namespace fh
