// A graphics screen file (.SPX) taken apart: its header, checked against
// the file's length before a pixel is read, and its pixels (tools/FORMATS.md).
#pragma once
#include <cstddef>
#include <cstdint>

namespace fh {

constexpr int GRAPHICS_MARK = 0x82A5;
// The bytes of the longest header: the mark, mode, width and height.
constexpr int PICTURE_HEADER_MAX = 8;
// Neither side of a picture may be longer: a bigger one is no screen file,
// and its pixels would not fit in memory to begin with.
constexpr int PICTURE_SIDE_MAX = 4096;

// Why a file is no picture the viewer can show.
enum class PictureFault {
    NONE,
    EMPTY,        // no byte at all
    HEADER_CUT,   // the file ends inside its header
    UNKNOWN_MODE, // not 13, 16 or 18
    BAD_SIZE,     // a marked width or height of 0 or over PICTURE_SIDE_MAX
    CUT,          // fewer bytes than the header's size takes
    TOO_LONG,     // bytes after the last row
};

struct PictureHeader {
    bool marked = false;
    int mode = 0;
    int width = 0, height = 0;
    int header_bytes = 0; // where the pixels begin

    uint64_t row_bytes() const
    {
        return (static_cast<uint64_t>(width) + 1) / 2;
    }

    uint64_t picture_bytes() const
    {
        return row_bytes() * static_cast<uint64_t>(height);
    }
};

// The screen size of a mode: 320 x 200 for 13, 640 x 350 for 16, 640 x 480
// for the others.
void mode_screen_size(int mode, int& width, int& height);

// Reads the header from `head`, the first `length` bytes of a file of
// `file_size` bytes (PICTURE_HEADER_MAX of them when it has as many), and
// checks that the file holds the picture it states and nothing more. On a
// fault `header` holds what was read before it (for the message).
PictureFault read_picture_header(const uint8_t* head, size_t length, uint64_t file_size,
                                 PictureHeader& header);

// The colour number (0-15) of pixel (x, y) of a picture whose header passed
// read_picture_header; `pixels` holds its picture_bytes() bytes.
inline int picture_pixel(const uint8_t* pixels, const PictureHeader& header, int x, int y)
{
    uint8_t both =
            pixels[static_cast<uint64_t>(y) * header.row_bytes() + static_cast<unsigned>(x) / 2];
    return (x & 1) != 0 ? both & 0x0F : both >> 4;
}

} // namespace fh
