// Printing like a terminal: from the cursor in current_colour, wrapping at the
// right edge, scrolling from scroll_top when a new row passes the bottom line.
// Text never wraps off the bottom line itself: what passes its edge is cut.
#pragma once

namespace fh {

// Shared buffer that callers format a message into before printing it.
extern char message_buffer[256];

// Prints `text` from the cursor; with `newline` moves to the next row after.
void put_text(const char* text, bool newline);
// Prints up to 255 characters, newlines starting new rows, then checks for
// the space bar when output is interruptible.
void print_text(const char* text);
// printf into message_buffer, then print_text.
void print_formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints a new line, the formatted text and "\nPress any key!"; waits for a key.
void print_and_wait(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace fh
