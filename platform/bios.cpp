/*
 * Works on the text screen and the cursor directly in the arena's bytes, so processes that map the
 * same arena share them. The arena must be mapped before a call. Cursor values are cut to a byte
 * unchecked; scrolling clips its rectangle to the screen.
 */
#include "platform/bios.h"

#include <algorithm>
#include <cstring>

#include "platform/arena.h"

namespace fh {

uint8_t* video_cells()
{
    return arena_at(ARENA_VIDEO);
}

int video_rows()
{
    // The byte holds the last row's number: 24 means 25 rows.
    return *arena_at(ARENA_BIOS_ROWS) + 1;
}

void bios_set_cursor(int row, int column)
{
    *arena_at(ARENA_BIOS_CURSOR_ROW) = static_cast<uint8_t>(row);
    *arena_at(ARENA_BIOS_CURSOR_COL) = static_cast<uint8_t>(column);
}

void bios_get_cursor(int& row, int& column)
{
    row = *arena_at(ARENA_BIOS_CURSOR_ROW);
    column = *arena_at(ARENA_BIOS_CURSOR_COL);
}

void bios_set_cursor_shape(int start, int end)
{
    *arena_at(ARENA_BIOS_CURSOR_START) = static_cast<uint8_t>(start);
    *arena_at(ARENA_BIOS_CURSOR_END) = static_cast<uint8_t>(end);
}

void bios_get_cursor_shape(int& start, int& end)
{
    start = *arena_at(ARENA_BIOS_CURSOR_START);
    end = *arena_at(ARENA_BIOS_CURSOR_END);
}

void bios_scroll_up(int lines, int top, int left, int bottom, int right, uint8_t attribute)
{
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, video_rows() - 1);
    right = std::min(right, VIDEO_COLUMNS - 1);
    if (top > bottom || left > right) {
        return;
    }
    int height = bottom - top + 1;
    if (lines <= 0 || lines >= height) {
        // With lines equal to height the copy loop has no row to move, and the blanking loop
        // starts at top.
        lines = height;
    }
    uint8_t* cells = video_cells();
    size_t width_bytes = static_cast<size_t>(right - left + 1) * 2;
    // Goes from the top down so that a row is copied before it is overwritten: for rows 0 to 24
    // and 2 lines, row 2 goes to 0 and row 24 to 22, leaving 23 and 24 to blank.
    for (int row = top; row + lines <= bottom; ++row) {
        memmove(cells + (row * VIDEO_COLUMNS + left) * 2,
                cells + ((row + lines) * VIDEO_COLUMNS + left) * 2, width_bytes);
    }
    for (int row = bottom - lines + 1; row <= bottom; ++row) {
        uint8_t* cell = cells + (row * VIDEO_COLUMNS + left) * 2;
        for (int c = left; c <= right; ++c, cell += 2) {
            cell[0] = ' ';
            cell[1] = attribute;
        }
    }
}

} // namespace fh
