/*
 * Scales a rectangular part of a picture to half-cell resolution by majority vote and packs the
 * result into text cells. picture_cells gets the target size from fit_picture and the source
 * pixels behind each target pixel from spans, then counts colours and keeps each winner with its
 * votes. cell_of turns each pair of winners, one above the other, into a glyph and attribute.
 * Nothing is kept between calls.
 */
#include "siblings/picvu/cells.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace fh {
namespace {

constexpr int COLOURS = 16;
constexpr int INTENSITY = 8;

uint8_t attribute_of(int foreground, int background)
{
    // The background must be 0-7: an 8 there would set the top bit, which blinks. 15 on 1 gives
    // 0x1F.
    return static_cast<uint8_t>(foreground | background << 4);
}

// The pixels a target pixel covers along one side: [first, end).
struct Span {
    int first, end;
};

// Shrinking gives spans that meet without gaps or overlap. Enlarging would give empty ones, so
// each is stretched to at least one pixel: 2 pixels over 4 targets give [0,1), [0,1), [1,2),
// [1,2).
std::vector<Span> spans(int from, int source, int target)
{
    std::vector<Span> out(static_cast<size_t>(target));
    for (int t = 0; t < target; ++t) {
        int first = static_cast<int>(static_cast<int64_t>(t) * source / target);
        int end = static_cast<int>(static_cast<int64_t>(t + 1) * source / target);
        out[static_cast<size_t>(t)] = {from + first, from + std::max(end, first + 1)};
    }
    return out;
}

} // namespace

PictureView whole_view(const PictureHeader& header)
{
    return {0, 0, header.width, header.height};
}

void fit_picture(const PictureHeader& header, const PictureView& view, int columns, int rows,
                 int& fit_columns, int& fit_half_rows)
{
    int screen_width = 0, screen_height = 0;
    mode_screen_size(header.mode, screen_width, screen_height);
    // Width over height as shown: the mode's screen is 4 wide and 3 high.
    double aspect = (static_cast<double>(view.width) / screen_width * 4) /
                    (static_cast<double>(view.height) / screen_height * 3);
    // The full height is tried first, and the height is then worked out again from the clamped
    // width. In 80 x 24 cells a 640 x 120 view in mode 18 has aspect 5.33: 48 half rows want 256
    // columns, clamped to 80, which leaves 15 half rows.
    int half_rows = 2 * std::max(rows, 1);
    fit_columns =
            std::clamp(static_cast<int>(std::lround(half_rows * aspect)), 1, std::max(columns, 1));
    fit_half_rows = std::clamp(static_cast<int>(std::lround(fit_columns / aspect)), 1, half_rows);
}

void cell_of(int top, int bottom, int top_votes, int bottom_votes, uint8_t& glyph,
             uint8_t& attribute)
{
    // One colour fills the cell: a dark one as the background of a blank, a bright one as the
    // foreground of a full block, since a background cannot hold it.
    if (top == bottom) {
        glyph = top < INTENSITY ? GLYPH_BLANK : GLYPH_FULL;
        attribute = top < INTENSITY ? attribute_of(top, top) : attribute_of(top, 0);
        return;
    }
    // A tie in votes goes to the top. Colour 12 with 5 votes over colour 9 with 7 puts the bottom
    // in front: a lower half in 9 on 4, attribute 0x49.
    bool top_in_front = bottom < INTENSITY || (top >= INTENSITY && bottom_votes <= top_votes);
    if (top_in_front) {
        glyph = GLYPH_UPPER;
        attribute = attribute_of(top, bottom & (INTENSITY - 1));
    } else {
        glyph = GLYPH_LOWER;
        attribute = attribute_of(bottom, top & (INTENSITY - 1));
    }
}

PictureCells picture_cells(const PictureHeader& header, const uint8_t* pixels,
                           const PictureView& view, int columns, int rows)
{
    PictureCells out;
    int half_rows = 0;
    fit_picture(header, view, columns, rows, out.columns, half_rows);
    // Rounded up, so 15 half rows take 8 rows.
    out.rows = (half_rows + 1) / 2;
    const std::vector<Span> across = spans(view.x, view.width, out.columns);
    const std::vector<Span> down = spans(view.y, view.height, half_rows);

    // The winning colour and its votes of every pixel of the scaled picture;
    // the half below the last one, when the half rows are odd, is black.
    std::vector<uint8_t> colour(static_cast<size_t>(out.columns) * 2 * out.rows, 0);
    std::vector<int> votes(colour.size(), 0);
    std::vector<std::array<int, COLOURS>> counts(static_cast<size_t>(out.columns));
    for (int ty = 0; ty < half_rows; ++ty) {
        for (auto& c : counts) {
            c.fill(0);
        }
        for (int y = down[static_cast<size_t>(ty)].first; y < down[static_cast<size_t>(ty)].end;
             ++y) {
            for (int tx = 0; tx < out.columns; ++tx) {
                const Span& s = across[static_cast<size_t>(tx)];
                auto& c = counts[static_cast<size_t>(tx)];
                for (int x = s.first; x < s.end; ++x) {
                    ++c[static_cast<size_t>(picture_pixel(pixels, header, x, y))];
                }
            }
        }
        for (int tx = 0; tx < out.columns; ++tx) {
            const auto& c = counts[static_cast<size_t>(tx)];
            // The first of equal counts is taken, so a tie goes to the lower colour number.
            auto best = std::max_element(c.begin(), c.end());
            size_t at = static_cast<size_t>(ty) * out.columns + tx;
            colour[at] = static_cast<uint8_t>(best - c.begin());
            votes[at] = *best;
        }
    }

    out.glyphs.resize(static_cast<size_t>(out.columns) * out.rows);
    out.attributes.resize(out.glyphs.size());
    for (int row = 0; row < out.rows; ++row) {
        for (int tx = 0; tx < out.columns; ++tx) {
            size_t top = static_cast<size_t>(2 * row) * out.columns + tx;
            size_t bottom = top + out.columns;
            size_t cell = static_cast<size_t>(row) * out.columns + tx;
            cell_of(colour[top], colour[bottom], votes[top], votes[bottom], out.glyphs[cell],
                    out.attributes[cell]);
        }
    }
    return out;
}

} // namespace fh
