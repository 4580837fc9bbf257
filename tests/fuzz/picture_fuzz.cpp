// The picture viewer's reader over any bytes taken as a file: a header it
// accepts states exactly the bytes there are, and the picture then comes
// out as cells of the half-block glyphs, never blinking, within any area,
// whole or zoomed in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "siblings/picvu/cells.h"
#include "siblings/picvu/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fh::PictureHeader header;
    size_t head = std::min<size_t>(size, fh::PICTURE_HEADER_MAX);
    if (fh::read_picture_header(data, head, size, header) != fh::PictureFault::NONE) {
        return 0;
    }
    if (header.header_bytes + header.picture_bytes() != size) {
        abort();
    }
    const int areas[][2] = {{80, 24}, {1, 1}, {7, 3}, {80, 49}};
    // The whole picture, and the part a zoom of 4 shows around its middle.
    fh::PictureView zoomed = {header.width * 3 / 8, header.height * 3 / 8,
                              std::max(header.width / 4, 1), std::max(header.height / 4, 1)};
    for (const auto& area : areas) {
        for (const fh::PictureView& view : {fh::whole_view(header), zoomed}) {
            fh::PictureCells cells =
                    fh::picture_cells(header, data + header.header_bytes, view, area[0], area[1]);
            if (cells.columns < 1 || cells.columns > area[0] || cells.rows < 1 ||
                cells.rows > area[1] ||
                cells.glyphs.size() != static_cast<size_t>(cells.columns) * cells.rows ||
                cells.attributes.size() != cells.glyphs.size()) {
                abort();
            }
            for (size_t i = 0; i < cells.glyphs.size(); ++i) {
                uint8_t g = cells.glyphs[i];
                if ((g != fh::GLYPH_BLANK && g != fh::GLYPH_FULL && g != fh::GLYPH_LOWER &&
                     g != fh::GLYPH_UPPER) ||
                    (cells.attributes[i] & 0x80) != 0) {
                    abort();
                }
            }
        }
    }
    return 0;
}
