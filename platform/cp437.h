// Code page 437, the PC's character set, to and from Unicode.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace fh {

// The glyph of a CP437 byte, including the pictures of bytes 0-31 and 127.
char32_t cp437_to_unicode(uint8_t byte);
// A printable ASCII character that stands in for the glyph of a CP437 byte
// where the terminal has nothing else: box drawing as + - | =, shades and
// blocks as #, an accented letter as its base letter, arrows as < > ^ v.
char cp437_to_ascii(uint8_t byte);
// The CP437 byte showing `code`, or -1 when the code page has none.
int unicode_to_cp437(char32_t code);
// CP437 text as UTF-8.
std::string cp437_to_utf8(std::string_view text);
// UTF-8 text as CP437; false when a character has no CP437 byte or the text
// is not UTF-8 (`out` then holds '?' in its place).
bool utf8_to_cp437(std::string_view text, std::string& out);

} // namespace fh
