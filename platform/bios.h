// The PC BIOS video services over the arena's video memory and BIOS data
// area. Rows and columns here count from 0, as the BIOS counts them.
#pragma once
#include <cstdint>

namespace fh {

constexpr int VIDEO_COLUMNS = 80;

// Cells of text page 0: character then attribute, 80 cells a row.
uint8_t* video_cells();
// Rows of the emulated screen.
int video_rows();

void bios_set_cursor(int row, int column);
void bios_get_cursor(int& row, int& column);
void bios_set_cursor_shape(int start, int end);
void bios_get_cursor_shape(int& start, int& end);
// Video service 06h: scrolls the rectangle up by `lines`, blanking vacated
// rows with `attribute`; 0 lines, or all of them, blanks the rectangle.
// Parts of the rectangle beyond the screen are ignored.
void bios_scroll_up(int lines, int top, int left, int bottom, int right, uint8_t attribute);

} // namespace fh
