/*
 * Works out a screen file's mode, size and pixel offset from its first bytes, and checks them
 * against the file's length before its pixels are read. Files without the mark take their size
 * from mode_screen_size.
 */
#include "siblings/picvu/picture.h"

namespace fh {
namespace {

int word_at(const uint8_t* bytes)
{
    // Words are stored low byte first.
    return bytes[0] | bytes[1] << 8;
}

} // namespace

void mode_screen_size(int mode, int& width, int& height)
{
    width = mode == 13 ? 320 : 640;
    height = mode == 13 ? 200 : mode == 16 ? 350 : 480;
}

PictureFault read_picture_header(const uint8_t* head, size_t length, uint64_t file_size,
                                 PictureHeader& header)
{
    header = PictureHeader{};
    if (file_size == 0 || length == 0) {
        return PictureFault::EMPTY;
    }
    if (length < 2) {
        return PictureFault::HEADER_CUT;
    }
    // The first word is either the mark or, in a file without one, the mode itself.
    int first = word_at(head);
    header.marked = first == GRAPHICS_MARK;
    if (header.marked) {
        if (length < PICTURE_HEADER_MAX) {
            return PictureFault::HEADER_CUT;
        }
        header.mode = word_at(head + 2);
        header.width = word_at(head + 4);
        header.height = word_at(head + 6);
        header.header_bytes = PICTURE_HEADER_MAX;
    } else {
        header.mode = first;
        mode_screen_size(header.mode, header.width, header.height);
        header.header_bytes = 2;
    }
    if (header.mode != 13 && header.mode != 16 && header.mode != 18) {
        return PictureFault::UNKNOWN_MODE;
    }
    if (header.width < 1 || header.width > PICTURE_SIDE_MAX || header.height < 1 ||
        header.height > PICTURE_SIDE_MAX) {
        return PictureFault::BAD_SIZE;
    }
    // Reached only with both sides in range. An unmarked mode 13 file must have 2 + 160 * 200 =
    // 32002 bytes exactly.
    uint64_t whole = static_cast<uint64_t>(header.header_bytes) + header.picture_bytes();
    if (file_size < whole) {
        return PictureFault::CUT;
    }
    return file_size > whole ? PictureFault::TOO_LONG : PictureFault::NONE;
}

} // namespace fh
