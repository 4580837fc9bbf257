/*
 * Paints character and attribute pairs straight into screen_memory, 80 cells of two bytes to a
 * row, and leaves the cursor and scrolling to the BIOS layer. Painting takes colour codes through
 * colour_table in write_at, while restore_cells and scroll_up work with finished attribute bytes.
 * Both painters store through store_cell and end with render_tick, and they do nothing while
 * screen_off is set. Positions count from 1 here and are lowered by one for memory offsets and
 * BIOS calls.
 */
#include "console/screen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "frame/host_link.h"
#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/render.h"

namespace fh {

char blank_line[256];

namespace {

constexpr char CREDIT_TEXT[] = "Folderhop: file manager for TAVIK 61B";
// 37 characters make the 18 pairs and one single character that paint_credit_line cuts the text
// into.
static_assert(sizeof CREDIT_TEXT - 1 == 37);

// The 113 colour codes the credit line draws its three colours from.
constexpr uint8_t CREDIT_COLOURS[] = {
        36,  37,  39,  41,  42,  43,  44,  45,  46,  47,  52,  53,  55,  56,  58,  59,  60,
        61,  62,  63,  64,  65,  66,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,
        79,  89,  90,  91,  93,  94,  95,  96,  97,  98,  99,  100, 102, 103, 104, 105, 106,
        107, 108, 109, 110, 111, 129, 130, 131, 132, 133, 134, 136, 137, 138, 139, 140, 141,
        142, 143, 145, 146, 147, 148, 149, 152, 153, 154, 155, 156, 157, 158, 159, 160, 162,
        163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 225, 226, 227, 228,
        229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239,
};
// The highest index is day 30 + hour 23 + minute 59 = 112, so a shorter table would be read past
// its end.
static_assert(sizeof CREDIT_COLOURS == 113);

struct ScreenState {
    int saved_row = 1, saved_column = 1;
};

ScreenState state;

// Store of one cell as the synchronised path makes it: one 16-bit word.
void store_cell_word(uint8_t* cell, uint8_t ch, uint8_t attribute)
{
    uint16_t word = static_cast<uint16_t>(ch | attribute << 8);
    cell[0] = static_cast<uint8_t>(word);
    cell[1] = static_cast<uint8_t>(word >> 8);
}

// Store of one cell by the screen's write mode.
void store_cell(uint8_t* cell, uint8_t ch, uint8_t attribute)
{
    // Modes 0 to 3 store the two bytes directly; a mode with any higher bit set takes the word
    // path, which leaves the same bytes.
    if ((screen_write_mode & 0xFFFC) == 0) {
        cell[0] = ch;
        cell[1] = attribute;
    } else {
        // No retrace to wait for on a terminal: the synchronised copy is
        // the same store, a cell at a time.
        store_cell_word(cell, ch, attribute);
    }
}

} // namespace

// Reads `length` bytes, up to 80, without looking for a NUL, so `text` must hold that many. A run
// passing column 80 continues on the next row, since only the ends of the screen are checked.
void write_at(const char* text, int length, int colour, int row, int column)
{
    if (screen_off != 0 || length <= 0) {
        return;
    }
    uint8_t attribute = colour_table[colour & 0xFF];
    // Row 2, column 3 gives (80 + 2) * 2 = byte 164.
    long offset = (static_cast<long>(row - 1) * 80 + (column - 1)) * 2;
    long end = static_cast<long>(video_rows()) * 160;
    uint8_t* cell = screen_memory + offset;
    for (int i = 0; i < length && i < 80; ++i, cell += 2) {
        if (offset + i * 2 < 0 || offset + i * 2 + 1 >= end) {
            continue; // off the screen: the PC would scribble over other memory
        }
        store_cell(cell, static_cast<uint8_t>(text[i]), attribute);
    }
    render_tick();
}

void clear_row(int row, int colour)
{
    write_at(blank_line, 80, colour, row, 1);
}

void show_bottom_message(const char* text)
{
    clear_row(bottom_row(), COLOUR_HINT);
    write_at(text, static_cast<int>(strnlen(text, 80)), COLOUR_HINT, bottom_row(), 1);
}

void save_cells(int row, int column, int length, SavedCells& saved)
{
    saved.row = row;
    saved.column = column;
    bool on_screen = row >= 1 && row <= video_rows() && column >= 1 && column <= 80;
    // Ten cells from column 75 are cut to 81 - 75 = 6. A start off the screen keeps none, which
    // makes restore_cells do nothing.
    saved.length = on_screen ? std::min(length, 81 - column) : 0;
    const uint8_t* from = screen_memory + (static_cast<long>(row - 1) * 80 + (column - 1)) * 2;
    std::copy(from, from + 2 * std::max(saved.length, 0), saved.cells);
}

// The kept attributes are raw bytes, so they bypass colour_table. Where saved stretches overlap,
// restore the latest first, or its older contents come back on top.
void restore_cells(const SavedCells& saved)
{
    if (screen_off != 0 || saved.length <= 0) {
        return;
    }
    uint8_t* cell =
            screen_memory + (static_cast<long>(saved.row - 1) * 80 + (saved.column - 1)) * 2;
    for (int i = 0; i < saved.length; ++i, cell += 2) {
        store_cell(cell, saved.cells[2 * i], saved.cells[2 * i + 1]);
    }
    render_tick();
}

void set_cursor(int row, int column)
{
    bios_set_cursor(row - 1, column - 1);
}

void get_cursor(int& row, int& column)
{
    bios_get_cursor(row, column);
    row += 1;
    column += 1;
}

void move_cursor(int row_delta, int column_delta)
{
    int row = 0, column = 0;
    get_cursor(row, column);
    set_cursor(row + row_delta, column + column_delta);
}

// There is one slot, so a second save replaces the first and pairs cannot be nested.
void save_cursor()
{
    get_cursor(state.saved_row, state.saved_column);
}

void restore_cursor()
{
    set_cursor(state.saved_row, state.saved_column);
}

// `attribute` is the byte itself, not a colour code; callers look it up in colour_table first.
void scroll_up(int lines, int top, int left, int bottom, int right, int attribute)
{
    if (screen_off != 0) {
        return;
    }
    bios_scroll_up(lines, top - 1, left - 1, bottom - 1, right - 1,
                   static_cast<uint8_t>(attribute));
    render_tick();
}

void set_cursor_shape(int start, int end)
{
    bios_set_cursor_shape(start, end);
}

// An empty text or a length of 0 counts as blank.
int is_blank(const char* text, int length)
{
    for (int i = 0; i < length && text[i] != '\0'; ++i) {
        if (text[i] != ' ') {
            return 0;
        }
    }
    return 1;
}

void paint_credit_line()
{
    tm now = clock_local(clock_now());
    int day = now.tm_mday - 1;
    // The three indexes grow from day to hour to minute: on the 5th at 14:30 they are 4, 18 and
    // 48. On odd weekdays (Monday, Wednesday, Friday) the first and last colours change places.
    int c1 = CREDIT_COLOURS[day];
    int c2 = CREDIT_COLOURS[day + now.tm_hour];
    int c3 = CREDIT_COLOURS[day + now.tm_hour + now.tm_min];
    if (now.tm_wday % 2 == 1) {
        std::swap(c1, c3);
    }
    const int colours[3] = {c3, c1, c2}; // piece i uses c1, c2, c3 for i mod 3 = 1, 2, 0
    for (int piece = 1; piece <= 19; ++piece) {
        // Pieces start two columns apart, from 43 to 79, where the last one is a single character.
        int column = 43 + 2 * (piece - 1);
        write_at(CREDIT_TEXT + 2 * (piece - 1), piece == 19 ? 1 : 2, colours[piece % 3],
                 sheet_row + 1, column);
    }
}

} // namespace fh
