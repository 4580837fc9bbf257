/*
 * Turns raw file bytes into code page 437 cells: the head of a file is judged for its encoding,
 * and that verdict decides how a line is trimmed, decoded and expanded. A separate pass swaps the
 * control bytes of finished cells for dots. Nothing is kept between calls.
 */
#include "siblings/texvu/line_text.h"

#include "platform/cp437.h"

namespace fh {
namespace {

bool is_control(unsigned char c)
{
    return c < 32 || c == 127;
}

// Whether `head` is UTF-8, a sequence cut by the end of `head` forgiven.
bool valid_utf8(std::string_view head, bool& any_high)
{
    any_high = false;
    for (size_t i = 0; i < head.size();) {
        auto c = static_cast<unsigned char>(head[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        any_high = true;
        // C0 and C1 could only begin overlong forms and F5 up would pass U+10FFFF, so they get
        // length 0, as does a stray continuation byte.
        size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
        if (length == 0) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if (i + k >= head.size()) {
                return true;
            }
            if ((static_cast<unsigned char>(head[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

} // namespace

TextKind text_kind(std::string_view head)
{
    if (head.find('\0') != std::string_view::npos) {
        return TextKind::BINARY;
    }
    bool any_high = false;
    // Plain ASCII is valid UTF-8 too, but without a high byte it stays CP437 and needs no
    // decoding.
    return valid_utf8(head, any_high) && any_high ? TextKind::UTF8 : TextKind::CP437;
}

std::string line_cells(std::string_view bytes, TextKind kind)
{
    if (kind != TextKind::BINARY && !bytes.empty() && bytes.back() == '\r') {
        bytes.remove_suffix(1);
    }
    std::string decoded;
    if (kind == TextKind::UTF8) {
        utf8_to_cp437(bytes, decoded);
        bytes = decoded;
    }
    std::string cells;
    cells.reserve(bytes.size());
    for (char c : bytes) {
        if (c == '\t' && kind != TextKind::BINARY) {
            // After 3 cells a tab adds 8 - 3 = 5 spaces, after 8 a full 8. Counting decoded cells,
            // not file bytes, keeps the stops aligned.
            cells.append(TAB_STOP - cells.size() % TAB_STOP, ' ');
        } else {
            cells += c == '\0' ? '.' : c;
        }
    }
    return cells;
}

std::string sheet_text(std::string_view cells)
{
    std::string text(cells);
    for (char& c : text) {
        if (is_control(static_cast<unsigned char>(c))) {
            c = '.';
        }
    }
    return text;
}

} // namespace fh
