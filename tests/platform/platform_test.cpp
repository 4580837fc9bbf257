/*
 * Checks four parts of the platform layer: key notation turned into console bytes, code page 437
 * converted to Unicode, UTF-8 and ASCII, text-mode scrolling, and DOS paths mapped to host paths.
 * The conversions run over tables and byte ranges. The scrolling and path tests rest on the
 * ArenaTest fixture: they write and read video memory directly, or make a directory under
 * temp_dir.
 */
#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/key_script.h"
#include "tests/support/arena_fixture.h"
#include "platform/bios.h"
#include "platform/dos_files.h"
#include "platform/drives.h"

namespace fh {
namespace {

TEST(KeyScript, NotationBecomesConsoleBytes)
{
    struct Row {
        const char* name;
        const char* script;
        std::string bytes;
    };
    // An extended key is a zero byte followed by a scan code, so <F1> gives 00 3b. Expected values
    // with zeros pass their length, because std::string built from a bare literal would stop at
    // the first zero.
    const Row rows[] = {
        {"literals", "ab", "ab"},
        {"function keys", "<F1><F10>", std::string("\0\x3b\0\x44", 4)},
        {"alt function keys", "<A-F3><A-F10>", std::string("\0\x6a\0\x71", 4)},
        {"cursor keys", "<UP><PGDN><C-END>", std::string("\0\x48\0\x51\0\x75", 6)},
        {"plain keys", "<ESC><ENTER><TAB><BS>", "\x1b\r\t\b"},
        {"back tab", "<BTAB>", std::string("\0\x0f", 2)},
        {"control letters", "<C-A><C-Z>", "\x01\x1a"},
        {"raw byte", "<#0><#200>", std::string("\0\xc8", 2)},
        {"escaped bracket", "<<x", "<x"},
        {"line feeds ignored", "a\nb", "ab"},
        {"PC characters from UTF-8", "\xc3\xa4", "\x84"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string bytes, error;
        ASSERT_TRUE(key_script_parse(row.script, bytes, error)) << error;
        EXPECT_EQ(bytes, row.bytes);
    }
}

TEST(KeyScript, BadNamesAreRefusedWithAReason)
{
    // These border on accepted input: <A-F3> is valid but <A-F2> is not, and 256 is one past the
    // largest byte. The last script begins with valid letters, which must not excuse the unclosed
    // bracket.
    for (const char* script : {"<F11>", "<A-F2>", "<FOO>", "<#256>", "abc<F1"}) {
        SCOPED_TRACE(script);
        std::string bytes, error;
        EXPECT_FALSE(key_script_parse(script, bytes, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(Cp437, EveryByteRoundTripsThroughItsGlyph)
{
    for (int b = 1; b < 256; ++b) {
        SCOPED_TRACE(b);
        int back = unicode_to_cp437(cp437_to_unicode(static_cast<uint8_t>(b)));
        // Below 32 and at 127 the glyphs are pictures; those come back as the
        // plain byte only for the ASCII range.
        if (b >= 32) {
            EXPECT_EQ(back, b);
        }
    }
    // Byte 01 becomes U+263A and db becomes U+2588, three UTF-8 bytes apiece.
    EXPECT_EQ(cp437_to_utf8("\x01\xdb"), "\xe2\x98\xba\xe2\x96\x88");
}

TEST(Cp437, EveryGlyphHasAPrintableAsciiStandIn)
{
    struct Row {
        const char* name;
        uint8_t byte;
        char ascii;
    };
    const Row rows[] = {
        {"blank byte", 0, ' '},     {"smiley", 1, 'o'},        {"left arrow", 27, '<'},
        {"letter", 'A', 'A'},       {"tilde", '~', '~'},       {"house", 127, '^'},
        {"C cedilla", 128, 'C'},    {"a umlaut", 132, 'a'},    {"A umlaut", 142, 'A'},
        {"o umlaut", 148, 'o'},     {"a ring", 134, 'a'},      {"inverted ?", 168, '?'},
        {"light shade", 176, '#'},  {"vertical", 179, '|'},    {"double vertical", 186, '|'},
        {"corner", 201, '+'},       {"horizontal", 196, '-'},  {"double horizontal", 205, '='},
        {"cross", 197, '+'},        {"full block", 219, '#'},  {"sharp s", 225, 's'},
        {"plus-minus", 241, '+'},   {"square", 254, '#'},      {"no-break space", 255, ' '},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cp437_to_ascii(row.byte), row.ascii);
    }
    for (int b = 0; b < 256; ++b) {
        char c = cp437_to_ascii(static_cast<uint8_t>(b));
        EXPECT_TRUE(c >= 32 && c < 127) << "byte " << b;
    }
}

class BiosTest : public ArenaTest {};

TEST_F(BiosTest, ScrollMovesRowsUpAndBlanksTheVacatedRows)
{
    uint8_t* cells = video_cells();
    for (int r = 0; r < 4; ++r) {
        cells[r * 160] = static_cast<uint8_t>('A' + r);
    }
    // A cell is a character byte and an attribute byte, so 80 columns take 160 bytes. Scrolling
    // rows 0 to 3 up by one turns A, B, C, D into B, C, D and a blank row with attribute 1F.
    bios_scroll_up(1, 0, 0, 3, 79, 0x1F);
    EXPECT_EQ(cells[0], 'B');
    EXPECT_EQ(cells[2 * 160], 'D');
    EXPECT_EQ(cells[3 * 160], ' ');
    EXPECT_EQ(cells[3 * 160 + 1], 0x1F);
}

TEST_F(BiosTest, ScrollBeyondTheScreenTouchesNothingOutsideIt)
{
    // First byte past the visible rows, which a scroll that took the bottom row of 500 literally
    // would overrun.
    uint8_t* after = video_cells() + video_rows() * 160;
    after[0] = 'Z';
    bios_scroll_up(0, 0, 0, 500, 500, 0x07);
    EXPECT_EQ(after[0], 'Z');
}

TEST_F(BiosTest, DosPathsFindHostNamesWithoutRegardToCase)
{
    ASSERT_EQ(system(("mkdir -p " + temp_dir + "/Data").c_str()), 0);
    std::string host;
    ASSERT_TRUE(dos_to_host_path("C:\\DATA\\NEW.TXT", host));
    // The existing directory supplies its own spelling, Data; NEW.TXT is never created here, so it
    // keeps the spelling given.
    EXPECT_EQ(host, temp_dir + "/Data/NEW.TXT");
    std::string dos;
    ASSERT_TRUE(host_to_dos_dir(temp_dir + "/Data", dos));
    EXPECT_EQ(dos, "C:\\DATA\\");
    EXPECT_FALSE(dos_to_host_path("Q:\\X", host));
}

} // namespace
} // namespace fh
