// The picture viewer: its file reader and cell scaling in-process, and the
// program itself run through tavik on pictures of the sample writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "tests/support/sibling_run.h"
#include "siblings/picvu/cells.h"
#include "siblings/picvu/picture.h"
#include "tools/sample_formats.h"

namespace fh {
namespace {

// Gives the two bytes of a value, low byte first: 640 is 0x0280 and becomes 80 02. The braces
// build the string from two characters, so a zero byte counts as a byte and le16(0) is still two
// bytes long. Bits above the sixteenth are dropped.
std::string le16(int value)
{
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
}

// Builds the long form of the header, eight bytes in four words: the mark at 0, the mode at 2, the
// width at 4, the height at 6. The short form used in the rows below is the mode word by itself,
// two bytes. Tests that cut or flip bytes count on these offsets.
std::string marked(int mode, int width, int height)
{
    return le16(GRAPHICS_MARK) + le16(mode) + le16(width) + le16(height);
}

// Hands the reader at most PICTURE_HEADER_MAX bytes but the full length beside them, so the
// verdict on a file's length has to come from the header and that number, not from looking at the
// pixels. The size_t in min is spelled out so that both arguments have one type.
PictureFault header_of(const std::string& bytes, PictureHeader& header)
{
    return read_picture_header(reinterpret_cast<const uint8_t*>(bytes.data()),
                               std::min<size_t>(bytes.size(), PICTURE_HEADER_MAX), bytes.size(),
                               header);
}

TEST(PicvuPictureTest, TheHeaderIsCheckedAgainstTheFilesLength)
{
    // A width and height of 0 together mean that the header was too short to state a size, and the
    // loop then leaves the size unchecked. If just one of them is 0, both are still compared.
    struct Row {
        const char* name;
        std::string bytes;
        PictureFault fault;
        int width, height;
    };
    // Two pixels share a byte and a row is rounded up to whole bytes, so 640 x 480 needs 153600
    // bytes after the header, and 3 x 2 needs two bytes a row, four in all. Five bytes there are
    // TOO_LONG. With bit 0x40 flipped, width 640 turns into 704, which asks for 168960 bytes and
    // makes the same data CUT. The too wide and the 65535 rows pin the order of the checks: a side
    // out of range is reported as BAD_SIZE whether or not the data is short.
    const Row rows[] = {
            {"unmarked VGA", le16(18) + std::string(640 * 480 / 2, '\0'), PictureFault::NONE, 640, 480},
            {"unmarked CGA", le16(13) + std::string(320 * 200 / 2, '\0'), PictureFault::NONE, 320, 200},
            {"unmarked EGA", le16(16) + std::string(640 * 350 / 2, '\0'), PictureFault::NONE, 640, 350},
            {"marked, an odd width takes a whole byte a row", marked(13, 3, 2) + "ab\xcd\xef", PictureFault::NONE, 3, 2},
            {"marked, one pixel", marked(18, 1, 1) + "x", PictureFault::NONE, 1, 1},
            {"empty", "", PictureFault::EMPTY, 0, 0},
            {"one byte", "\x12", PictureFault::HEADER_CUT, 0, 0},
            {"the mark and no more", le16(GRAPHICS_MARK), PictureFault::HEADER_CUT, 0, 0},
            {"the mark cut in its height", marked(18, 4, 4).substr(0, 7), PictureFault::HEADER_CUT, 0, 0},
            {"unknown unmarked mode", le16(7) + std::string(640 * 480 / 2, '\0'), PictureFault::UNKNOWN_MODE, 640, 480},
            {"unknown marked mode", marked(19, 2, 2) + "ab", PictureFault::UNKNOWN_MODE, 2, 2},
            {"a bit flipped in the mark", le16(GRAPHICS_MARK ^ 0x100) + le16(18) + le16(2) + le16(2) + "ab", PictureFault::UNKNOWN_MODE, 640, 480},
            {"no width", marked(18, 0, 480), PictureFault::BAD_SIZE, 0, 480},
            {"no height", marked(18, 640, 0), PictureFault::BAD_SIZE, 640, 0},
            {"too wide", marked(18, PICTURE_SIDE_MAX + 1, 1) + std::string(2049, '\0'), PictureFault::BAD_SIZE, PICTURE_SIDE_MAX + 1, 1},
            {"the largest side", marked(18, PICTURE_SIDE_MAX, 1) + std::string(PICTURE_SIDE_MAX / 2, '\0'), PictureFault::NONE, PICTURE_SIDE_MAX, 1},
            {"65535 high and cut", marked(18, 65535, 65535) + "abcd", PictureFault::BAD_SIZE, 65535, 65535},
            {"a picture a byte short", le16(18) + std::string(640 * 480 / 2 - 1, '\0'), PictureFault::CUT, 640, 480},
            {"a header alone", le16(13), PictureFault::CUT, 320, 200},
            {"a byte after the last row", marked(18, 3, 2) + "abcde", PictureFault::TOO_LONG, 3, 2},
            {"a bit flipped in the width", marked(18, 640 ^ 0x40, 480) + std::string(640 * 480 / 2, '\0'), PictureFault::CUT, 640 ^ 0x40, 480},
    };
    for (const Row& row : rows) {
        PictureHeader header;
        EXPECT_EQ(header_of(row.bytes, header), row.fault) << row.name;
        // Rows with a fault still check the size where one was read, because the viewer's messages
        // quote it. An unknown mode without the mark is expected to report 640 x 480.
        if (row.width != 0 || row.height != 0) {
            EXPECT_EQ(header.width, row.width) << row.name;
            EXPECT_EQ(header.height, row.height) << row.name;
        }
    }
}

TEST(PicvuPictureTest, PixelsAreNibblesHighFirstAndEveryRowStartsOnAByte)
{
    // Row 0 is the bytes 12 30 and row 1 is 45 60. Three pixels leave the low nibble of each row's
    // second byte over as padding; a reader that ran on without the padding would take that 0 as
    // the first pixel of row 1 instead of the 4.
    std::string bytes = marked(18, 3, 2) + "\x12\x30\x45\x60";
    PictureHeader header;
    ASSERT_EQ(header_of(bytes, header), PictureFault::NONE);
    // The reader sets header_bytes to the length of the header form it found, so the pixel pointer
    // is right for both the two-byte and the eight-byte form.
    auto pixels = reinterpret_cast<const uint8_t*>(bytes.data()) + header.header_bytes;
    const int want[2][3] = {{1, 2, 3}, {4, 5, 6}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(picture_pixel(pixels, header, x, y), want[y][x]) << x << "," << y;
        }
    }
}

TEST(PicvuCellsTest, PicturesKeepTheirShapeInTheArea)
{
    // The area is given in text rows but the result in half rows, as one cell shows two pixels one
    // above the other. An area of 24 rows therefore has 48 half rows to fill.
    struct Row {
        const char* name;
        int mode, width, height, columns, rows;
        int fit_columns, fit_half_rows;
    };
    // A full screen of each mode is taken as 4:3, whatever its pixel counts, and a half cell
    // counts as square: 48 half rows * 4 / 3 = 64 columns. 320 x 100 in mode 13 is half a screen,
    // 8:3, so the width limits it: 80 * 3 / 8 = 30 half rows. The 8 x 480 column comes to 0.8 of a
    // column and must still get 1, or the picture would vanish.
    const Row rows[] = {
            {"VGA fills 4:3", 18, 640, 480, 80, 24, 64, 48},
            {"CGA's pixels are not square", 13, 320, 200, 80, 24, 64, 48},
            {"nor EGA's", 16, 640, 350, 80, 24, 64, 48},
            {"half a CGA screen is twice as wide as high", 13, 320, 100, 80, 24, 80, 30},
            {"a wide strip takes the width", 18, 640, 120, 80, 24, 80, 15},
            {"a narrow column takes the height", 18, 8, 480, 80, 24, 1, 48},
            {"one pixel, square", 18, 1, 1, 80, 24, 48, 48},
            {"a small area", 18, 640, 480, 10, 3, 8, 6},
    };
    for (const Row& row : rows) {
        PictureHeader header;
        header.mode = row.mode;
        header.width = row.width;
        header.height = row.height;
        int columns = 0, half_rows = 0;
        // The view is a separate argument from the header because zooming shows a part of the
        // picture; whole_view gives the uncropped case, the one measured here.
        fit_picture(header, whole_view(header), row.columns, row.rows, columns, half_rows);
        EXPECT_EQ(columns, row.fit_columns) << row.name;
        EXPECT_EQ(half_rows, row.fit_half_rows) << row.name;
    }
}

// What a cell shows: the glyph's foreground in its half (or both), the
// background in the other.
void shown(uint8_t glyph, uint8_t attribute, int& top, int& bottom)
{
    // The background has three bits, so colours 8 to 15 cannot be shown there. The top bit of the
    // attribute is left out on purpose, since it means blinking and is checked separately by the
    // caller.
    int fg = attribute & 0x0F, bg = attribute >> 4 & 0x07;
    // With the upper glyph and attribute 0x1E the top is 14 and the bottom 1. A glyph that is none
    // of the three named ones counts as blank, with both halves in the background colour, so a
    // plain space is a valid answer for a cell of one dark colour.
    top = glyph == GLYPH_UPPER || glyph == GLYPH_FULL ? fg : bg;
    bottom = glyph == GLYPH_LOWER || glyph == GLYPH_FULL ? fg : bg;
}

TEST(PicvuCellsTest, EveryPairOfColoursShowsExactlyUnlessBothAreBright)
{
    for (int top = 0; top < 16; ++top) {
        for (int bottom = 0; bottom < 16; ++bottom) {
            // Each pair is tried with either half as the stronger one, since the strengths decide
            // the outcome when both colours are bright. The 9 and 4 passed below stand for how
            // strongly each half holds its colour; here they merely need to differ.
            for (bool top_stronger : {false, true}) {
                uint8_t glyph = 0, attribute = 0;
                cell_of(top, bottom, top_stronger ? 9 : 4, top_stronger ? 4 : 9, glyph, attribute);
                std::string pair = std::to_string(top) + "/" + std::to_string(bottom);
                EXPECT_EQ(attribute & 0x80, 0) << pair << ": nothing blinks";
                int t = 0, b = 0;
                shown(glyph, attribute, t, b);
                // One bright colour at most can sit in the foreground, and choosing the upper or
                // the lower glyph decides which half that is. So a pair is exact when either
                // colour is below 8, or when both are equal and a full block does for the two
                // halves.
                if (top < 8 || bottom < 8 || top == bottom) {
                    EXPECT_EQ(t, top) << pair;
                    EXPECT_EQ(b, bottom) << pair;
                } else if (top_stronger) {
                    // Two different bright colours compete for the foreground and the stronger
                    // half wins. For 12 over 10 with the top stronger, the top stays 12 and the
                    // bottom falls to 10 & 7 = 2.
                    EXPECT_EQ(t, top) << pair;
                    EXPECT_EQ(b, bottom & 7) << pair << ": the weaker half loses its intensity";
                } else {
                    EXPECT_EQ(t, top & 7) << pair;
                    EXPECT_EQ(b, bottom) << pair;
                }
            }
        }
    }
}

TEST(PicvuCellsTest, EachHalfCellTakesTheColourMostOfItsPixelsHave)
{
    // 4 x 4 pixels into 2 x 1 cells: each half cell covers 2 x 2 pixels.
    std::string bytes = marked(18, 4, 4) + std::string("\x11\x2F\x31\xF2\x44\x00\x45\x00", 8);
    PictureHeader header;
    ASSERT_EQ(header_of(bytes, header), PictureFault::NONE);
    // The 8 skips the marked header. The picture is square in mode 18, and 2 columns by 1 row is 2
    // by 2 half cells, so it fills the area exactly and the blocks of pixels fall on whole half
    // cells.
    PictureCells cells = picture_cells(header, reinterpret_cast<const uint8_t*>(bytes.data()) + 8, whole_view(header), 2, 1);
    ASSERT_EQ(cells.columns, 2);
    ASSERT_EQ(cells.rows, 1);
    int top = 0, bottom = 0;
    // The top half covers 1 1 3 1 and takes 1, the bottom half 4 4 4 5 and takes 4. In the second
    // cell the top half covers 2 15 15 2, two of each, so the lower number has to win for the
    // result to be the same on each run.
    shown(cells.glyphs[0], cells.attributes[0], top, bottom);
    EXPECT_EQ(top, 1);
    EXPECT_EQ(bottom, 4);
    shown(cells.glyphs[1], cells.attributes[1], top, bottom);
    EXPECT_EQ(top, 2) << "a tie goes to the lower colour number";
    EXPECT_EQ(bottom, 0);

    // One pixel fills the area it is given.
    std::string one = marked(18, 1, 1) + "\xE0";
    // The high nibble of E0 is the pixel, colour 14, and the low one is padding that must not
    // show. A square picture in 24 rows gets 48 half rows and so 48 columns, not the full 80.
    ASSERT_EQ(header_of(one, header), PictureFault::NONE);
    cells = picture_cells(header, reinterpret_cast<const uint8_t*>(one.data()) + 8, whole_view(header), 80, 24);
    EXPECT_EQ(cells.columns, 48);
    EXPECT_EQ(cells.rows, 24);
    for (size_t i = 0; i < cells.glyphs.size(); ++i) {
        ASSERT_EQ(cells.glyphs[i], GLYPH_FULL) << i;
        // A bright colour in both halves has to be a full block on black, as the background cannot
        // hold 14. The loop stops at the first wrong cell instead of reporting up to 1152 of them.
        ASSERT_EQ(cells.attributes[i], 0x0E) << i;
    }
}

// ---- The program, through tavik.

class PicvuRunTest : public SiblingRunTest {
protected:
    // D\PICVU.EXE on `command` with `keys`; its exit status.
    int picvu(const std::string& command, const std::string& keys)
    {
        return run_program("D\\PICVU.EXE", command, keys);
    }
    // The attribute byte of (row, column), counting from 1.
    int attribute(int row, int column)
    {
        // The dump has a line for each screen row and two hex digits for each cell, so column 10
        // is read from digits 18 and 19. A row or column beyond the dump throws and fails the test
        // instead of reading stray memory.
        return std::stoi(lines("attrs.txt").at(static_cast<size_t>(row - 1)).substr(static_cast<size_t>(column - 1) * 2, 2), nullptr, 16);
    }
    // Every host file under c/ and its bytes.
    std::map<std::string, std::string> tree()
    {
        // Keyed by path and so sorted, which lets two snapshots be compared directly although the
        // directory iterator promises no order.
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir + "/c")) {
            std::string bytes;
            // Directories and the FIFO keep an empty entry, so that their coming or going is
            // noticed too. They must not be opened: opening a FIFO to read waits for a writer, and
            // the test would hang.
            if (e.is_regular_file()) {
                std::ifstream in(e.path(), std::ios::binary);
                std::stringstream s;
                s << in.rdbuf();
                bytes = s.str();
            }
            out[e.path().string()] = bytes;
        }
        return out;
    }
};

// The bars of a CGA picture: 16 bars of 4 columns from column 9, the top
// half in colour order and the bottom half reversed, the status row below.
TEST_F(PicvuRunTest, ThePictureFillsTheScreenAboveTheStatusRow)
{
    fhsamples::GraphicsSample bars;
    bars.mode = 13;
    bars.picture = fhsamples::PictureKind::BARS;
    put("BARS.SPX", fhsamples::encode_graphics(bars));
    ASSERT_EQ(picvu("DIAGR FILE 'C:\\BARS.SPX' / 'MODE=CGA'", "<ESC>"), 0);
    // The picture is 64 columns wide and centred in 80, so columns 9 to 72 are its own. The probe
    // is the second column of each bar, away from the edge where a neighbour's colour might count.
    for (int bar = 0; bar < 16; ++bar) {
        int column = 9 + 4 * bar + 1;
        // A dark bar has its colour as both foreground and background, so bar 3 is 0x33, while a
        // bright bar has black behind it, so bar 12 is 0x0C.
        int upper = bar < 8 ? bar << 4 | bar : bar;
        // Reversed, bar 2 shows colour 13 as 0x0D and bar 12 shows colour 3 as 0x33.
        int lower = 15 - bar < 8 ? (15 - bar) << 4 | (15 - bar) : 15 - bar;
        // Rows 1 and 12 are the first and last of the upper half, 13 and 24 those of the lower.
        // Checking them pins the change between the two halves to the exact row.
        EXPECT_EQ(attribute(1, column), upper) << bar;
        EXPECT_EQ(attribute(12, column), upper) << bar;
        EXPECT_EQ(attribute(13, column), lower) << bar;
        EXPECT_EQ(attribute(24, column), lower) << bar;
    }
    EXPECT_EQ(attribute(5, 8), 0) << "black left of the picture";
    EXPECT_EQ(attribute(5, 73), 0) << "and right of it";
    std::vector<std::string> screen = lines("screen.txt");
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(screen[24], " C:\\BARS.SPX  320x200 mode 13  MODE=CGA           +- \u2191\u2193\u2190\u2192 Home  Esc Enter: back");
    // Screen text is UTF-8, where the full block takes three bytes, hence the 3. If the row were
    // blank, the search would give npos and substr would throw, failing the test.
    EXPECT_EQ(screen[0].substr(screen[0].find_first_not_of(' '), 3), "\u2588") << "bright bars as full blocks";
}

// Zoom 2 shows the middle 160 x 100 pixels of the bars, 4 to 11 at 8
// columns each; the arrows move a quarter of the view and stop at the edge.
TEST_F(PicvuRunTest, PlusAndMinusZoomAndTheArrowsMoveTheView)
{
    struct Row {
        const char* keys;
        int first_bar, columns_a_bar;
        const char* zoom;
    };
    // A bar is 20 pixels wide. At zoom 2 the view starts at pixel 80, which is bar 4, and one step
    // right is a quarter of 160 pixels, 40, or two bars. Five steps would reach bar 14, but the
    // view stops at pixel 160, bar 8. At zoom 4 it starts at pixel 120, bar 6, and shows four
    // bars. A minus at full view changes nothing.
    const Row rows[] = {
            {"+", 4, 8, " x2 "},
            {"+<RIGHT>", 6, 8, " x2 "},
            {"+<RIGHT><RIGHT><RIGHT><RIGHT><RIGHT>", 8, 8, " x2 "},
            {"+<LEFT><LEFT><LEFT>", 0, 8, " x2 "},
            {"++", 6, 16, " x4 "},
            {"++-", 4, 8, " x2 "},
            {"++<HOME>", 0, 4, "mode 13  "},
            {"-", 0, 4, "mode 13  "},
    };
    fhsamples::GraphicsSample bars;
    bars.mode = 13;
    bars.picture = fhsamples::PictureKind::BARS;
    put("BARS.SPX", fhsamples::encode_graphics(bars));
    for (const Row& row : rows) {
        ASSERT_EQ(picvu("DIAGR FILE 'C:\\BARS.SPX'", std::string(row.keys) + "<ESC>"), 0) << row.keys;
        for (int k = 0; k < 64 / row.columns_a_bar; ++k) {
            int bar = row.first_bar + k;
            int want = bar < 8 ? bar << 4 | bar : bar;
            EXPECT_EQ(attribute(1, 9 + k * row.columns_a_bar + 1), want) << row.keys << " bar " << bar;
        }
        EXPECT_NE(lines("screen.txt").at(24).find(row.zoom), std::string::npos) << row.keys << ": " << lines("screen.txt").at(24);
    }
}

TEST_F(PicvuRunTest, TheCommandGivesThePathAndTheSettings)
{
    struct Row {
        const char* name;
        const char* command;
        const char* status;
    };
    const Row rows[] = {
            {"no settings", "DIAGR FILE 'C:\\P.SPX'", " C:\\P.SPX  640x350 mode 16"},
            {"an empty summary", "DIAGR FILE 'C:\\P.SPX' /", " C:\\P.SPX  640x350 mode 16"},
            {"settings of several words, any case", "diagr file 'C:\\P.SPX' / 'MODE=EGA (640x350)'", " C:\\P.SPX  640x350 mode 16  MODE=EGA (640x350)"},
    };
    put("P.SPX", fhsamples::encode_graphics({16, true, 640, 350, fhsamples::PictureKind::GRADIENT, {}}));
    for (const Row& row : rows) {
        for (const char* key : {"<ESC>", "<ENTER>", "q"}) {
            EXPECT_EQ(picvu(row.command, key), 0) << row.name << " " << key;
            std::string status = lines("screen.txt").at(24);
            // rfind with position 0 tests for a prefix, because the gap before the key hints
            // depends on the length of what precedes it. The end of the row is checked by itself
            // with the next line, whose 15 is the length of the hint.
            EXPECT_EQ(status.rfind(row.status, 0), 0u) << row.name << ": " << status;
            EXPECT_EQ(status.substr(status.size() - 15), "Esc Enter: back") << row.name;
        }
    }
    // The sheet's position after the last run is still its first row and line, so looking at a
    // picture has not moved it.
    EXPECT_NE(file("state.txt").find("sheet_row=1\nfirst_line=1\n"), std::string::npos);
    // Status 3 is what a run gives when the key script runs out while the program still waits for
    // a key. Here it proves that x was ignored.
    EXPECT_EQ(picvu("DIAGR FILE 'C:\\P.SPX'", "x"), 3) << "other keys do not leave";
}

// A file that is no picture of its stated size: the message on the bottom
// On a row too short for everything the path gives way first, then the
// picture's size, which its settings say too: the settings and the zoom stay.
TEST_F(PicvuRunTest, TheStatusRowKeepsTheSettingsWhole)
{
    struct Row {
        const char* keys;
        const char* status;
    };
    // The zoom takes four columns, the two spaces and x2, and the path pays for them: 25 of its
    // characters are left in the first row, 21 in the second. The size and mode are gone from
    // both.
    const Row rows[] = {
            {"", " ...CTURES\\SALES24\\GRAPHS.SPX  MODE=EGA (640x350)"},
            {"+", " ...ES\\SALES24\\GRAPHS.SPX  x2  MODE=EGA (640x350)"},
    };
    std::filesystem::create_directories(dir + "/c/PICTURES/SALES24");
    put("PICTURES/SALES24/GRAPHS.SPX", fhsamples::encode_graphics({16, true, 640, 350, fhsamples::PictureKind::GRADIENT, {}}));
    for (const Row& row : rows) {
        ASSERT_EQ(picvu("DIAGR FILE 'C:\\PICTURES\\SALES24\\GRAPHS.SPX' / 'MODE=EGA (640x350)'",
                        std::string(row.keys) + "<ESC>"),
                  0);
        std::string status = lines("screen.txt").at(24);
        // The key hints start at the plus and minus signs, so the part before them is compared
        // whole. Were the hints missing, find would give npos and the comparison would run over
        // the entire row and fail.
        EXPECT_EQ(status.substr(0, status.find(" +- ")), row.status) << status;
        EXPECT_EQ(status.substr(status.size() - 15), "Esc Enter: back");
    }
}

// row, a key, status 1, and the link, the sheet and the drive as they were.
TEST_F(PicvuRunTest, BadFilesAreRefusedWithAClearMessage)
{
    struct Row {
        const char* name;
        const char* path;
        const char* message;
    };
    // Without the mark the file is 2 + 153600 = 153602 bytes, the number that the messages for the
    // cut and the long file quote.
    const std::string vga = fhsamples::encode_graphics({18, false, 0, 0, fhsamples::PictureKind::CARD, {}});
    // With the flipped bit the width is 1664, and 1664 * 480 / 2 + 8 gives the 399368 bytes in the
    // expected message.
    std::string flipped = fhsamples::encode_graphics({18, true, 640, 480, fhsamples::PictureKind::CARD, {}});
    flipped[5] ^= 0x04; // the width's high byte: 640 + 1024
    put("EMPTY.SPX", "");
    put("CUT.SPX", vga.substr(0, vga.size() - 1000));
    put("FLIPPED.SPX", flipped);
    put("LONG.SPX", vga + "x");
    // The data has the right length for the stated size, 30000 bytes a row in two rows, so nothing
    // but the limit on a side can refuse it.
    put("WIDE.SPX", marked(18, 60000, 2) + std::string(60000, '\0'));
    put("NOWIDTH.SPX", marked(18, 0, 480));
    put("MODE7.SPX", fhsamples::encode_graphics({7, false, 0, 0, fhsamples::PictureKind::CARD, {}}));
    put("HEAD.SPX", marked(18, 640, 480).substr(0, 5));
    std::filesystem::create_directory(dir + "/c/SUB.SPX");
    // Nobody ever writes to this FIFO, so a viewer that opened it in the usual way would wait
    // forever. It has to be refused by its type.
    ASSERT_EQ(mkfifo((dir + "/c/PIPE.SPX").c_str(), 0644), 0);
    const Row rows[] = {
            {"missing", "C:\\NONE.SPX", " File C:\\NONE.SPX not found! Press any key!"},
            {"empty", "C:\\EMPTY.SPX", " C:\\EMPTY.SPX is empty! Press any key!"},
            {"truncated", "C:\\CUT.SPX", " C:\\CUT.SPX is cut short: 152602 bytes of 153602! Press any key!"},
            {"a bit flipped in the width", "C:\\FLIPPED.SPX", " C:\\FLIPPED.SPX is cut short: 153608 bytes of 399368! Press any key!"},
            {"longer than its picture", "C:\\LONG.SPX", " C:\\LONG.SPX runs on: 153603 bytes, not 153602! Press any key!"},
            {"absurdly wide", "C:\\WIDE.SPX", " C:\\WIDE.SPX: 60000x2, not 1 to 4096 pixels a side! Press any key!"},
            {"no width", "C:\\NOWIDTH.SPX", " C:\\NOWIDTH.SPX: 0x480, not 1 to 4096 pixels a side! Press any key!"},
            {"unknown mode", "C:\\MODE7.SPX", " C:\\MODE7.SPX: mode 7 is not 13, 16 or 18! Press any key!"},
            {"cut in the header", "C:\\HEAD.SPX", " C:\\HEAD.SPX ends inside its header! Press any key!"},
            {"a directory", "C:\\SUB.SPX", " C:\\SUB.SPX is a directory, not a file! Press any key!"},
            {"a FIFO", "C:\\PIPE.SPX", " C:\\PIPE.SPX is no file to read (a pipe, a device, no access)! Press any key!"},
    };
    // A good picture gives the state to compare with. It must be written before the snapshot
    // below, or its own appearance would count as a change.
    put("GOOD.SPX", vga);
    ASSERT_EQ(picvu("DIAGR FILE 'C:\\GOOD.SPX' / MODE=VGA", "<ESC>"), 0);
    const std::string good_state = file("state.txt");
    const auto before = tree();
    for (const Row& row : rows) {
        std::string command = std::string("DIAGR FILE '") + row.path + "' / MODE=VGA";
        // Run twice for each file: with no keys the program is left waiting at its message, which
        // gives status 3 and a screen to read; with a key it goes on and ends with status 1.
        EXPECT_EQ(picvu(command, ""), 3) << row.name;
        EXPECT_EQ(lines("screen.txt").at(24), row.message) << row.name;
        EXPECT_EQ(picvu(command, "x"), 1) << row.name;
        EXPECT_EQ(file("state.txt"), good_state) << row.name;
        // The first 11 characters are the command words with the space after them. The sheet is
        // expected to show the path without the quotes it was given in.
        EXPECT_EQ(lines("sheet.txt").at(0), command.substr(0, 11) + (row.path) + " / MODE=VGA") << row.name;
        EXPECT_EQ(file("stderr.txt"), "") << row.name;
    }
    EXPECT_EQ(tree(), before) << "nothing made, changed or removed";
}

TEST_F(PicvuRunTest, ALineWithoutADiagrFileCommandIsRefused)
{
    // In turn: the word FILE is missing, the path is missing, the first word is longer than DIAGR,
    // and the command is another one. The third shows that a word merely beginning with DIAGR is
    // not enough.
    for (const char* command : {"DIAGR 'C:\\P.SPX'", "DIAGR FILE", "DIAGRAM FILE 'C:\\P.SPX'", "SHOW 'C:\\P.SPX'"}) {
        EXPECT_EQ(picvu(command, ""), 3) << command;
        EXPECT_EQ(lines("screen.txt").at(24), " The activated line holds no DIAGR FILE command with a path! Press any key!") << command;
        EXPECT_EQ(picvu(command, "x"), 1) << command;
    }
}

} // namespace
} // namespace fh
