// A picture as text cells: two pixels a cell, one above the other, drawn
// with the half-block glyphs in the 16 colours.
#pragma once
#include <cstdint>
#include <vector>

#include "siblings/picvu/picture.h"

namespace fh {

constexpr uint8_t GLYPH_BLANK = ' ';
constexpr uint8_t GLYPH_FULL = 219;  // the cell in its foreground
constexpr uint8_t GLYPH_LOWER = 220; // the lower half in the foreground
constexpr uint8_t GLYPH_UPPER = 223; // the upper half in the foreground

struct PictureCells {
    int columns = 0, rows = 0;
    std::vector<uint8_t> glyphs;     // row by row
    std::vector<uint8_t> attributes; // CGA attribute bytes, never blinking
};

// The part of a picture shown: `width` x `height` pixels from (x, y).
struct PictureView {
    int x = 0, y = 0, width = 0, height = 0;
};

// The whole picture.
PictureView whole_view(const PictureHeader& header);

// The size the view of a picture takes in an area of `columns` x `rows` cells with its
// shape kept: its pixels fill a 4:3 screen in their mode, and a terminal's
// cell is taken as twice as high as it is wide, so that half a cell is square.
void fit_picture(const PictureHeader& header, const PictureView& view, int columns, int rows,
                 int& fit_columns, int& fit_half_rows);

// The view of the picture scaled into at most `columns` x `rows` cells
// (fit_picture). Each half cell takes the colour most of the pixels it
// covers have; a view smaller than the area has its pixels repeated. The
// view lies inside the picture.
PictureCells picture_cells(const PictureHeader& header, const uint8_t* pixels,
                           const PictureView& view, int columns, int rows);

// The glyph and attribute that show `top` over `bottom` (colours 0-15). The
// attribute's background has 3 bits (the fourth blinks), so a cell can show
// one of colours 8-15 only in its foreground: when both halves want one, the
// half that won its vote by less (`top_votes`, `bottom_votes`) loses the
// intensity bit and becomes the background.
void cell_of(int top, int bottom, int top_votes, int bottom_votes, uint8_t& glyph,
             uint8_t& attribute);

} // namespace fh
