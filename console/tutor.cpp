#include "console/tutor.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/keyboard.h"
#include "console/printing.h"
#include "console/screen.h"
#include "console/tutor_format.h"
#include "frame/host_link.h"
#include "platform/console_input.h"
#include "platform/dos_files.h"
#include "platform/dos_names.h"
#include "platform/render.h"

namespace fh {
namespace {

constexpr int TUTOR_NONE = 0, TUTOR_RECORD = 1;
constexpr int STEP_MODE = 2;
constexpr int CURSOR_HIDDEN = 16;
constexpr int DELAY_FASTEST = 1, DELAY_SLOWEST = 20;
constexpr int STEP_WAIT_MS = 10'000;
// A W of the file waits at most this long: past it, no pace is meant.
constexpr int64_t WAIT_COMMAND_MAX_MS = 3'600'000;
// The key display stands from this many columns left of the window's edge,
// in this many cells: what lies beyond them (a question's end) stays.
constexpr int DISPLAY_FROM_EDGE = 10;
constexpr int DISPLAY_CELLS = 15;

struct TutorState {
    FILE* file = nullptr;
    bool command_pending = false;
    bool last_recorded_prefix = false;
    // Said once on the bottom row: the file could not be opened (at the
    // first key, since the title screen paints over the start-up), or a
    // recorded key could not be written.
    bool open_failed = false;
    bool open_reported = false;
    bool write_reported = false;
    int open_error = 0;
};

TutorState state;

void close_file()
{
    if (state.file != nullptr) {
        fclose(state.file);
        state.file = nullptr;
    }
}

void say_on_bottom_row(const char* format, const char* what)
{
    char text[160];
    snprintf(text, sizeof text, format, what);
    show_bottom_message(text);
}

// Playback ends: the keyboard takes over for the rest of the run.
int end_playback()
{
    close_file();
    tutor_mode = TUTOR_NONE;
    state.command_pending = false;
    return 0;
}

// The next byte that means anything, or -1 at the end of the file.
int next_byte()
{
    for (;;) {
        int c = fgetc(state.file);
        if (!tutor_byte_skipped(c)) {
            return c == EOF ? -1 : c;
        }
    }
}

int peek_byte()
{
    int c = fgetc(state.file);
    if (c != EOF) {
        ungetc(c, state.file);
    }
    return c;
}

// A key typed during playback steers it and is never passed on; false
// when it was the full stop, which ends playback.
bool obey_keyboard()
{
    if (!console_key_typed_within(0)) {
        return true;
    }
    int key = read_keyboard_bare();
    switch (key) {
    case '+':
        if (tutor_delay >= 0) {
            tutor_delay = std::max(tutor_delay - 1, DELAY_FASTEST);
        }
        break;
    case '-':
        if (tutor_delay >= 0) {
            tutor_delay = std::min(tutor_delay + 1, DELAY_SLOWEST);
        }
        break;
    case '.': return false;
    case KEY_F1:
        tutor_display = STEP_MODE;
        tutor_delay = std::max(tutor_delay, 2);
        break;
    default:
        read_keyboard(""); // a pause, until the next key
        break;
    }
    return true;
}

void pace()
{
    if (tutor_mode > TUTOR_RECORD && tutor_display != STEP_MODE) {
        wait_ms(tutor_delay * 10, nullptr, 0);
    }
}

// 242 turns the display and the flag off, and is no key.
bool turns_display_off(int c)
{
    if (c != TUTOR_CODE_DISPLAY_OFF) {
        return false;
    }
    tutor_flag = 0;
    tutor_display = 0;
    return true;
}

// The next byte of a control command, read as any key is (the keyboard
// obeyed, 242 obeyed and then nothing, the pace kept) but never shown or
// taken as a command itself; -1 when playback ended meanwhile.
int command_byte()
{
    int c = next_byte();
    if (c < 0 || !obey_keyboard()) {
        return -1;
    }
    if (turns_display_off(c)) {
        return TUTOR_CODE_NOTHING;
    }
    pace();
    return c;
}

// The text of a parameter up to its @; false when the file ended first.
bool read_parameter(char (&text)[TUTOR_PARAMETER_MAX + 1])
{
    TutorParameter read = read_tutor_parameter(
            [] {
                int c = fgetc(state.file);
                return c == EOF ? -1 : c;
            },
            text);
    if (read == TutorParameter::MISSING_AT) {
        print_text("\nError in tutor! (missing @)");
        print_text("\nPress any key!");
        read_keyboard("");
    }
    return read != TutorParameter::ENDED;
}

void refresh_header_alone()
{
    refresh_header("");
}

void wait_with_header(int64_t duration_ms, bool stop_on_key)
{
    wait_ms(static_cast<int32_t>(std::min<int64_t>(duration_ms, INT32_MAX)), refresh_header_alone,
            stop_on_key ? 1 : 0);
}

// The letter after 1 T, and its parameter; false when playback ended
// before the command was whole (it is then dropped).
bool run_control_command()
{
    int letter = -1;
    if (command_byte() < 0 || (letter = command_byte()) < 0) {
        return false;
    }
    char text[TUTOR_PARAMETER_MAX + 1] = "";
    if (letter != 0 && strchr(TUTOR_PARAMETER_LETTERS, letter) != nullptr &&
        !read_parameter(text)) {
        return false;
    }
    long number = tutor_number(text);
    switch (letter) {
    case 'D':
        tutor_display = static_cast<int>(std::clamp<long>(number, INT16_MIN, INT16_MAX));
        break;
    case 'M': break;
    case 'W':
        if (tutor_delay > 1 && tutor_display != STEP_MODE) {
            int64_t duration =
                    static_cast<int64_t>(std::clamp<long>(number, 0, INT32_MAX)) * tutor_delay * 50;
            wait_with_header(std::min(duration, WAIT_COMMAND_MAX_MS), true);
        } else {
            refresh_header("");
        }
        break;
    case 's':
        if (tutor_delay > 1 && number >= DELAY_FASTEST && number <= DELAY_SLOWEST) {
            tutor_delay = static_cast<int>(number);
        }
        break;
    case 't':
        if ((text[0] == '1') == (tutor_delay > 0)) {
            tutor_delay = -tutor_delay;
        }
        break;
    case TUTOR_CODE_NOTHING: break;
    default:
        print_formatted("\nTUT CODE: %d", letter);
        read_keyboard("");
        break;
    }
    return true;
}

int display_column()
{
    return std::max(window_columns - DISPLAY_FROM_EDGE, 1);
}

// The display's cells that the screen holds.
int display_room()
{
    return std::min(DISPLAY_CELLS, 80 - display_column() + 1);
}

// The key's name on the bottom row near its end, cut to the display's room.
void show_played_key(int c)
{
    int row = 0, column = 0;
    get_cursor(row, column);
    set_cursor_shape(CURSOR_HIDDEN, CURSOR_HIDDEN);
    int at = display_column();
    int room = display_room();
    const char* lead = tutor_display == 1 ? "       " : " Press ";
    int lead_length = std::min(7, room);
    write_at(lead, lead_length, tutor_display == 1 ? COLOUR_NORMAL : COLOUR_ALARM, bottom_row(),
             at);
    char name[16];
    snprintf(name, sizeof name, "%s", key_name(c));
    if (name[0] == ' ') {
        name[0] = static_cast<char>(c);
    }
    int name_length = std::min(static_cast<int>(strlen(name)), room - lead_length);
    write_at(name, name_length, COLOUR_STATUS, bottom_row(), at + lead_length);
    set_cursor(row, column);
    set_cursor_shape(6, 7);
}

void clear_played_key()
{
    set_cursor_shape(CURSOR_HIDDEN, CURSOR_HIDDEN);
    char blanks[DISPLAY_CELLS];
    memset(blanks, ' ', sizeof blanks);
    write_at(blanks, display_room(), COLOUR_NORMAL, bottom_row(), display_column());
    set_cursor_shape(6, 7);
}

// Step mode: the user types the played key (or Left) to go on; F1 leaves
// step mode; 10 seconds without a key go on as if it was typed.
void step_wait(int c)
{
    if (tutor_delay < 2) {
        refresh_header("");
        return;
    }
    for (;;) {
        if (wait_ms(STEP_WAIT_MS, refresh_header_alone, 1) == 0) {
            return;
        }
        int key = read_keyboard("");
        if (key == c || key == KEY_LEFT) {
            return;
        }
        if (key == KEY_F1) {
            tutor_display = 0;
            return;
        }
        render_bell();
    }
}

} // namespace

void tutor_open()
{
    state = {};
    interruptible = 0;
    if (tutor_mode == TUTOR_NONE) {
        return;
    }
    // The file its name gives, a regular one on a drive: never a link's
    // target, which may lie anywhere, nor a FIFO, which would hang the run.
    state.file = dos_fopen_own(tutor_file_name, tutor_mode == TUTOR_RECORD ? "r+b" : "rb");
    if (state.file == nullptr) {
        state.open_failed = true;
        state.open_error = dos_extended_error();
        tutor_mode = TUTOR_NONE;
        return;
    }
    fseek(state.file, 0, SEEK_END);
    long end = ftell(state.file);
    long position = std::max<long>(tutor_position, 0);
    if (tutor_mode == TUTOR_RECORD) {
        // Every key reaches the file as it is recorded; a position past the
        // end continues at the end, never after a run of zero bytes.
        setvbuf(state.file, nullptr, _IONBF, 0);
        position = std::min(position, end);
    } else if (position >= end) {
        end_playback();
        return;
    }
    fseek(state.file, position, SEEK_SET);
    // What lay past the position is an older recording's tail: gone now,
    // so that a run that ends without closing (killed, its keys used up)
    // leaves none of it to play.
    if (tutor_mode == TUTOR_RECORD) {
        dos_fcut(state.file);
    }
}

void tutor_close()
{
    if (tutor_mode == TUTOR_NONE || state.file == nullptr) {
        return;
    }
    tutor_position = static_cast<int32_t>(ftell(state.file));
    close_file();
}

bool tutor_records_key(int key)
{
    return key != TUTOR_CODE_SKIPPED && key != TUTOR_CODE_DISPLAY_OFF && key != TUTOR_CODE_NOTHING;
}

void tutor_record_key(int key)
{
    if (state.file == nullptr) {
        return;
    }
    // A recorded F2 and T would play back as the escape of a command.
    bool written = (!state.last_recorded_prefix || key != TUTOR_COMMAND_ESCAPE ||
                    fputc(TUTOR_CODE_SKIPPED, state.file) != EOF) &&
                   fputc(key & 0xFF, state.file) != EOF;
    state.last_recorded_prefix = key == KEY_PREFIX;
    if (!written && !state.write_reported) {
        state.write_reported = true;
        say_on_bottom_row(" The keys could not be recorded: %s!",
                          dos_error_reason(dos_extended_error()));
    }
}

void tutor_report_open_failure()
{
    if (state.open_failed && !state.open_reported) {
        state.open_reported = true;
        say_on_bottom_row(" The tutor file could not be opened: %s!",
                          dos_error_reason(state.open_error));
    }
}

int tutor_next_key()
{
    if (state.file == nullptr) {
        return end_playback();
    }
    int c = next_byte();
    state.command_pending = c == KEY_PREFIX && peek_byte() == TUTOR_COMMAND_ESCAPE;
    if (c < 0 || !obey_keyboard()) {
        return end_playback();
    }
    if (turns_display_off(c)) {
        return TUTOR_CODE_NOTHING;
    }
    if (state.command_pending) {
        bool whole = run_control_command();
        state.command_pending = false;
        return whole ? TUTOR_CODE_NOTHING : end_playback();
    }
    pace();
    if (tutor_display <= 0) {
        return c;
    }
    show_played_key(c);
    if (tutor_display == 1) {
        if (tutor_delay > 1) {
            wait_with_header(static_cast<int64_t>(tutor_delay) * 40, false);
        }
    } else {
        step_wait(c);
    }
    clear_played_key();
    return c;
}

} // namespace fh
