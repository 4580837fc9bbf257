// What the bytes of a file's line look like on the screen: one code page
// 437 byte per cell, whatever the file's encoding.
#pragma once
#include <string>
#include <string_view>

namespace fh {

enum class TextKind {
    CP437,  // the PC's own text
    UTF8,   // decoded to the CP437 glyphs, '?' where the code page has none
    BINARY, // every byte its glyph, nothing expanded
};

constexpr int TAB_STOP = 8;

// The kind of a file by its first bytes: a NUL makes it binary; valid
// UTF-8 with a byte above 127 (a sequence cut at the end of `head` aside)
// makes it UTF-8; anything else is code page 437.
TextKind text_kind(std::string_view head);
// The cells of a line: for text, a carriage return before the line's end
// dropped and tabs expanded to the next multiple of TAB_STOP; control
// bytes as their CP437 pictures, a NUL as '.', so that no byte is ever a
// command to whatever shows the cells.
std::string line_cells(std::string_view bytes, TextKind kind);
// The text of cells for the sheet, which holds plain characters only:
// the pictures of the control bytes as '.'.
std::string sheet_text(std::string_view cells);

} // namespace fh
