/*
 * Turns strings into terminal-like output: print_text splits at newlines, put_text writes each
 * part in runs that fit the row, and next_row moves down or scrolls. No position is kept here; it
 * is read from the cursor before each run, so output continues wherever the cursor was last set.
 */
#include "console/printing.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/keyboard.h"
#include "console/screen.h"
#include "frame/host_link.h"
#include "platform/console_input.h"
#include "platform/session.h"

namespace fh {

char message_buffer[256];

namespace {

constexpr int KEY_SPACE = ' ';

void next_row(int row)
{
    if (row + 1 > bottom_row()) {
        scroll_up(1, scroll_top, 1, bottom_row(), window_columns + 8,
                  colour_table[current_colour & 0xFF]);
        set_cursor(bottom_row(), 1);
    } else {
        set_cursor(row + 1, 1);
    }
}

// Only a waiting space bar pauses; another key is pushed back for the next reader. The question
// goes through put_text because print_text would call this function again.
void check_interruption()
{
    if (interruptible == 0 || !console_key_waiting()) {
        return;
    }
    int key = console_read_byte();
    if (key != KEY_SPACE) {
        console_push_back(key);
        return;
    }
    put_text(" ", true);
    put_text("Continue operation (Y/N)? ", false);
    int answer = read_keyboard("");
    if (answer == 'N' || answer == 'n') {
        session_exit(1);
    }
    put_text("Y", true);
}

} // namespace

void put_text(const char* text, bool newline)
{
    size_t length = strlen(text);
    while (length > 0) {
        int row = 0, column = 0;
        get_cursor(row, column);
        // The last usable column is window_columns + 8: with window_columns 72 and the cursor at
        // 78, 3 cells are left. Text that exactly fills them leaves the cursor past the edge,
        // where left is 0.
        int left = window_columns + 9 - column;
        if (left < 0) {
            left = 0;
        }
        if (static_cast<size_t>(left) < length) {
            write_at(text, left, current_colour, row, column);
            if (row >= bottom_row()) {
                // Wrapping off the bottom row would scroll the whole screen
                // up for a question or message that belongs on that row.
                set_cursor(row, column + left);
                break;
            }
            text += left;
            length -= static_cast<size_t>(left);
            next_row(row);
        } else {
            write_at(text, static_cast<int>(length), current_colour, row, column);
            set_cursor(row, column + static_cast<int>(length));
            break;
        }
    }
    if (newline) {
        int row = 0, column = 0;
        get_cursor(row, column);
        next_row(row);
    }
}

void print_text(const char* text)
{
    // Splitting overwrites newlines with NULs, hence the copy: "\nab" becomes an empty part that
    // only moves down, then "ab".
    char piece[256];
    snprintf(piece, sizeof piece, "%s", text);
    char* rest = piece;
    while (*rest != '\0') {
        char* newline = strchr(rest, '\n');
        if (newline == nullptr) {
            put_text(rest, false);
            break;
        }
        *newline = '\0';
        put_text(rest, true);
        rest = newline + 1;
    }
    check_interruption();
}

// The result is built in message_buffer, so no argument may point into it.
void print_formatted(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(message_buffer, sizeof message_buffer, format, args);
    va_end(args);
    print_text(message_buffer);
}

void print_and_wait(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    print_text("\n");
    print_text(text);
    print_text("\nPress any key!");
    read_key("");
}

} // namespace fh
