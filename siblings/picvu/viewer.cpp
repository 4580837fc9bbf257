/*
 * Loads a picture file whole into memory, then shows it in a loop that paints a view, writes the
 * status row and waits for a key. The keys change only the zoom state, and the next pass turns
 * that state into a rectangle inside the picture before anything is drawn. Header and pixels stay
 * as loaded, so panning and zooming never go back to the file. A file that fails its checks ends
 * in a message before the loop begins.
 */
#include "siblings/picvu/viewer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "frame/host_link.h"
#include "frame/module_main.h"
#include "platform/bios.h"
#include "platform/dos_files.h"
#include "platform/render.h"
#include "siblings/common/sibling_main.h"
#include "siblings/common/status_line.h"
#include "siblings/picvu/cells.h"
#include "siblings/picvu/picture.h"

namespace fh {
namespace {

constexpr int COLUMNS = 80;
// One byte a cell, so its length is also its width on the row: 30 columns.
constexpr char KEYS_TEXT[] = "+- \x18\x19\x1b\x1a Home  Esc Enter: back ";
constexpr int ZOOM_MAX = 64;

// What part of the picture is shown: the whole of it at zoom 1, and at zoom
// z a z-th of each side around the centre.
struct Zoom {
    // Doubled and halved only, so it is a power of two from 1 to ZOOM_MAX.
    int factor = 1;
    // In picture pixels; a key may push it past an edge until view_of brings it back.
    int centre_x = 0, centre_y = 0;
};

// Says why the file is no picture; the header holds what was read of it.
void say_fault(const char* path, PictureFault fault, const PictureHeader& h, int64_t size)
{
    auto whole = static_cast<long long>(h.header_bytes + h.picture_bytes());
    switch (fault) {
    case PictureFault::NONE: break;
    case PictureFault::EMPTY: message_wait_key(" %s is empty!", path); break;
    case PictureFault::HEADER_CUT: message_wait_key(" %s ends inside its header!", path); break;
    case PictureFault::UNKNOWN_MODE:
        message_wait_key(" %s: mode %d is not 13, 16 or 18!", path, h.mode);
        break;
    case PictureFault::BAD_SIZE:
        message_wait_key(" %s: %dx%d, not 1 to %d pixels a side!", path, h.width, h.height,
                         PICTURE_SIDE_MAX);
        break;
    case PictureFault::CUT:
        message_wait_key(" %s is cut short: %lld bytes of %lld!", path,
                         static_cast<long long>(size), whole);
        break;
    case PictureFault::TOO_LONG:
        message_wait_key(" %s runs on: %lld bytes, not %lld!", path, static_cast<long long>(size),
                         whole);
        break;
    }
}

// The header and pixels of the file, or a message and false.
bool load(const char* path, PictureHeader& header, std::vector<uint8_t>& pixels)
{
    int64_t size = 0;
    int handle = open_shown_file(path, size);
    if (handle < 0) {
        return false;
    }
    uint8_t head[PICTURE_HEADER_MAX];
    // A failed read gives a negative count, which is passed on as no bytes.
    long got = dos_read(handle, head, sizeof head);
    PictureFault fault = read_picture_header(head, static_cast<size_t>(std::max(got, 0L)),
                                             static_cast<uint64_t>(size), header);
    if (fault == PictureFault::NONE) {
        // Sized only once the header has passed: with sides of at most 4096 and two pixels a byte,
        // that is 8 MiB at the most.
        pixels.resize(header.picture_bytes());
        // The file may have shrunk since its length was looked up.
        if (!dos_seek(handle, header.header_bytes) ||
            dos_read(handle, pixels.data(), pixels.size()) != static_cast<long>(pixels.size())) {
            fault = PictureFault::CUT;
        }
    }
    // Closed before the message, so that the file is not held open while it waits for a key.
    dos_close(handle);
    say_fault(path, fault, header, size);
    return fault == PictureFault::NONE;
}

// Row and column count from 1 and are not checked here; a cell is two bytes, so row 2, column 3
// begins at byte (80 + 2) * 2 = 164.
void store(int row, int column, uint8_t glyph, uint8_t attribute)
{
    uint8_t* cell = video_cells() + (static_cast<long>(row - 1) * COLUMNS + (column - 1)) * 2;
    cell[0] = glyph;
    cell[1] = attribute;
}

// At zoom 4 a 640x350 picture gives a 160x87 view. With the centre panned to 0, x is held at 0 and
// the centre becomes 80, so the next step right moves at once. At zoom 1 the view is the whole
// picture, which puts the centre back in the middle.
PictureView view_of(const PictureHeader& header, Zoom& zoom)
{
    PictureView view;
    view.width = std::max(header.width / zoom.factor, 1);
    view.height = std::max(header.height / zoom.factor, 1);
    view.x = std::clamp(zoom.centre_x - view.width / 2, 0, header.width - view.width);
    view.y = std::clamp(zoom.centre_y - view.height / 2, 0, header.height - view.height);
    // Panning stops at the edges: the centre stays where the view can go.
    zoom.centre_x = view.x + view.width / 2;
    zoom.centre_y = view.y + view.height / 2;
    return view;
}

// The view of the picture centred above the bottom row, black around it.
void paint(const PictureHeader& header, const std::vector<uint8_t>& pixels, const PictureView& view)
{
    // The smaller of the two counts keeps store inside the video cells; one row less leaves the
    // status row alone.
    int rows = std::min(bottom_row(), video_rows()) - 1;
    PictureCells cells = picture_cells(header, pixels.data(), view, COLUMNS, rows);
    int left = (COLUMNS - cells.columns) / 2 + 1;
    int top = (rows - cells.rows) / 2 + 1;
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= COLUMNS; ++column) {
            store(row, column, GLYPH_BLANK, 0);
        }
    }
    for (int r = 0; r < cells.rows; ++r) {
        for (int c = 0; c < cells.columns; ++c) {
            size_t at = static_cast<size_t>(r) * cells.columns + c;
            store(top + r, left + c, cells.glyphs[at], cells.attributes[at]);
        }
    }
    render_tick();
}

void show_status(const char* path, const PictureHeader& header, const char* settings, int zoom)
{
    char size[48];
    snprintf(size, sizeof size, " %dx%d mode %d", header.width, header.height, header.mode);
    std::string zoomed = zoom > 1 ? " x" + std::to_string(zoom) : "";
    std::string told = *settings != '\0' ? std::string("  ") + settings : "";
    int keys = static_cast<int>(sizeof KEYS_TEXT - 1);
    // 80 - 30 - 1 = 49 columns, the last one keeping a blank before the keys.
    auto width = static_cast<size_t>(COLUMNS - keys - 1);
    // The picture's size is the first to go on a short row: its settings
    // say it too, as a rule, and the file's name is worth more.
    std::string rest = size + zoomed + told;
    if (!keeps_name(path, path_room(rest, width))) {
        rest = zoomed.empty() ? std::string(" ") + settings : zoomed + told;
    }
    std::string status = status_text(path, 0, rest, width);
    clear_row(bottom_row(), COLOUR_STATUS);
    write_at(status.data(), static_cast<int>(status.size()), COLOUR_STATUS, bottom_row(), 1);
    write_at(KEYS_TEXT, keys, COLOUR_STATUS, bottom_row(), COLUMNS - keys + 1);
    park_cursor();
}

} // namespace

// `settings` may be empty but not null, as its first character is read for the status row.
int view_picture(const char* dos_path, const char* settings)
{
    PictureHeader header;
    std::vector<uint8_t> pixels;
    if (!load(dos_path, header, pixels)) {
        return 1;
    }
    Zoom zoom{1, header.width / 2, header.height / 2};
    for (;;) {
        PictureView view = view_of(header, zoom);
        paint(header, pixels, view);
        show_status(dos_path, header, settings, zoom.factor);
        // A quarter of the view, so steps shrink as the zoom grows: 40 pixels across a 160 pixel
        // view. At least 1, or a tiny view could not move.
        int step_x = std::max(view.width / 4, 1), step_y = std::max(view.height / 4, 1);
        switch (read_keyboard_bare()) {
        case '+':
            // Both sides need two pixels or more in the view, so that halving leaves at least one.
            if (zoom.factor < ZOOM_MAX && header.width / zoom.factor > 1 &&
                header.height / zoom.factor > 1) {
                zoom.factor *= 2;
            }
            break;
        case '-': zoom.factor = std::max(zoom.factor / 2, 1); break;
        case KEY_LEFT: zoom.centre_x -= step_x; break;
        case KEY_RIGHT: zoom.centre_x += step_x; break;
        case KEY_UP: zoom.centre_y -= step_y; break;
        case KEY_DOWN: zoom.centre_y += step_y; break;
        case KEY_HOME: zoom = {1, header.width / 2, header.height / 2}; break;
        case KEY_ESC:
        case KEY_ENTER:
        case KEY_F7:
        case KEY_F8:
        case 'q':
        case 'Q': return 0;
        default: break;
        }
    }
}

} // namespace fh
