// The text screen: runs of characters in the host's colours at a row and
// column, the cursor, scrolling, and the start-up credit line. Rows and
// columns count from 1.
#pragma once

namespace fh {

// 255 blanks and a NUL, built at take-over, for clearing stretches.
extern char blank_line[256];

// The colour codes the module paints with: indexes into the host's colour
// table, so that the host decides what each looks like.
enum Colour : int {
    COLOUR_NORMAL = 32,         // normal text and cleared rows
    COLOUR_HINT = 49,           // hints and bottom-row messages
    COLOUR_HEADER = 52,         // the header line, the cleared pager area
    COLOUR_ALARM = 53,          // the alarm, the tutor's " Press "
    COLOUR_STATUS = 55,         // totals, status lines, the cleared list area
    COLOUR_HIGHLIGHT = 56,      // the highlighted header, the pager's error
    COLOUR_CURSOR_ROW = 95,     // the list row under the cursor
    COLOUR_CURSOR_GUARDED = 87, // ... of a read-only, hidden or system entry
    COLOUR_ROW = 231,           // the other list rows
    COLOUR_ROW_GUARDED = 229,   // ... of a read-only, hidden or system entry
    COLOUR_MARK_CURSOR = 222,   // the mark star on the cursor row
    COLOUR_MARK = 158,          // the mark star elsewhere
    COLOUR_TITLE = 224,         // the title screen's background
    COLOUR_TITLE_PRESS = 167,   // its "Press ENTER!"
};

// Stores `length` characters of `text` with colour code `colour` from
// (row, column); nothing when screen_off is set.
void write_at(const char* text, int length, int colour, int row, int column);
// Fills a whole row with blanks of `colour`.
void clear_row(int row, int colour = COLOUR_NORMAL);
// A message standing alone on the bottom row, in the hints' colour, cut at
// the row's end.
void show_bottom_message(const char* text);

// A stretch of one row as it stood: its characters and attributes, kept so
// that what is painted over it for a moment can be taken away again
// without knowing who painted the row.
struct SavedCells {
    int row = 0, column = 0, length = 0;
    unsigned char cells[2 * 80]{};
};

// Keeps `length` cells from (row, column), cut at the row's end.
void save_cells(int row, int column, int length, SavedCells& saved);
// Puts the kept cells back; nothing when screen_off is set.
void restore_cells(const SavedCells& saved);
void set_cursor(int row, int column);
void get_cursor(int& row, int& column);
void move_cursor(int row_delta, int column_delta);
void save_cursor();
void restore_cursor();
// Scrolls the rectangle up by `lines` (0, or its height, blanks it), filling
// with the attribute byte `attribute`; nothing when screen_off is set.
void scroll_up(int lines, int top, int left, int bottom, int right, int attribute);
void set_cursor_shape(int start, int end);
// 1 when the first `length` characters (up to a NUL) are blanks, else 0.
int is_blank(const char* text, int length);
// The credit line on the activated line's row, in colours chosen by the clock.
void paint_credit_line();

} // namespace fh
