// The text viewer: its line index and line decoding in-process, and the
// program itself run through tavik with key scripts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "siblings/texvu/line_index.h"
#include "siblings/texvu/line_text.h"
#include "tests/support/sibling_run.h"

namespace fh {
namespace {

// An index over bytes in memory; `shown` is the file's size as its
// directory entry gives it, which may be more than there is.
struct MemoryFile {
    // The reader captures this, so it refers to the bytes of this very object; a copied or moved
    // MemoryFile would leave its index reading from the old one. The size given to the index comes
    // from the member and not from the parameter, which has been moved from by then.
    explicit MemoryFile(std::string content, size_t checkpoints_max = LineIndex::CHECKPOINTS_MAX)
        : bytes(std::move(content)), index(
                                             [this](uint64_t offset, char* buffer, size_t length) {
                                                 // The check comes first because string::copy throws
                                                 // when the offset lies past the end. A return of 0
                                                 // tells the index that no bytes are left. Both
                                                 // returns are long, as a lambda without a stated
                                                 // return type needs them to agree.
                                                 if (offset >= bytes.size()) {
                                                     return 0L;
                                                 }
                                                 size_t n = std::min(length, bytes.size() - offset);
                                                 bytes.copy(buffer, n, offset);
                                                 return static_cast<long>(n);
                                             },
                                             bytes.size(), checkpoints_max)
    {
    }
    std::vector<std::string> cells()
    {
        // Scans the whole file first, with no stop function, so that complete() can be checked
        // afterwards. The lines are then fetched by number until line() returns false, which also
        // makes an empty file give no cells.
        index.reach_end(nullptr);
        // The kind is judged from the full content here, and the same kind is then used for each
        // line, so one NUL anywhere turns the whole file into binary.
        TextKind kind = text_kind(bytes);
        std::vector<std::string> out;
        std::string line;
        for (uint64_t n = 0; index.line(n, line); ++n) {
            out.push_back(line_cells(line, kind));
        }
        return out;
    }
    // Must stay declared before the index: members are initialised in the order of declaration,
    // and the index is built from the size of these bytes.
    std::string bytes;
    LineIndex index;
};

TEST(TexvuLinesTest, EveryKindOfLineReadsAsItsCells)
{
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<std::string> cells;
    };
    const std::string long_line(LINE_MAX_BYTES + 10, 'x');
    // A tab fills up to the next multiple of 8: after seven characters it is one space, after
    // eight it is eight. The CR of a CR LF is dropped in text but kept as a picture in a binary
    // file. A line of exactly LINE_MAX_BYTES takes its line feed with it; otherwise an empty line
    // would appear between it and the end.
    const Row rows[] = {
            {"line feeds", "one\ntwo\n", {"one", "two"}},
            {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
            {"no final newline", "one\ntwo", {"one", "two"}},
            {"empty file", "", {}},
            {"one empty line", "\n", {""}},
            {"empty lines between", "a\n\n\nb\n", {"a", "", "", "b"}},
            {"a CR inside a line stays its picture", "a\rb\n", {"a\rb"}},
            {"tabs to the next multiple of 8", "a\tb\n\tc\n1234567\tx\n12345678\ty", {"a       b", "        c", "1234567 x", "12345678        y"}},
            {"UTF-8 to CP437 glyphs", "\xC3\xA9t\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\n", {"\x82t\x82 \xC9\xCD"}},
            {"UTF-8 without a CP437 glyph", "\xE2\x82\xAC 5\n", {"? 5"}},
            {"CP437 bytes as they are", "\x82t\x82 \xC9\xCD\n", {"\x82t\x82 \xC9\xCD"}},
            {"binary: NUL as a dot, controls and tabs as pictures", std::string("a\0b\x01\t\x1b\r\n", 8), {"a.b\x01\t\x1b\r"}},
            {"a very long line goes on as the next line", long_line + "\nend", {std::string(LINE_MAX_BYTES, 'x'), "xxxxxxxxxx", "end"}},
            {"a line as long as a line can be, and its line feed", std::string(LINE_MAX_BYTES, 'x') + "\nend", {std::string(LINE_MAX_BYTES, 'x'), "end"}},
    };
    for (const Row& row : rows) {
        MemoryFile file(row.bytes);
        EXPECT_EQ(file.cells(), row.cells) << row.name;
        EXPECT_TRUE(file.index.complete()) << row.name;
    }
}

// The scan takes many bytes at a time: a line near the longest length ends
// in the same place whatever byte of such a stretch it begins at.
TEST(TexvuLinesTest, LinesNearTheLongestLengthEndWhereverTheyBegin)
{
    // The short line before moves the start of the long one, and ends_as says how the long one is
    // split: a byte over the limit makes one full line and one of a single byte.
    struct Row {
        const char* name;
        uint64_t length; // of the line after the short one
        std::vector<uint64_t> ends_as; // the lengths of the lines it makes
    };
    const Row rows[] = {
            {"one byte short of the longest", LINE_MAX_BYTES - 1, {LINE_MAX_BYTES - 1}},
            {"the longest, and its line feed", LINE_MAX_BYTES, {LINE_MAX_BYTES}},
            {"one byte too long", LINE_MAX_BYTES + 1, {LINE_MAX_BYTES, 1}},
    };
    for (const Row& row : rows) {
        // The long line starts at offset before + 1, so it is tried at 80 starts in a row, 1 to
        // 80. That covers each possible position within a stretch of up to 80 bytes. With 0 the
        // short line is empty and must still be counted.
        for (size_t before = 0; before < 80; ++before) {
            std::vector<std::string> cells{std::string(before, 'a')};
            for (uint64_t length : row.ends_as) {
                cells.emplace_back(length, 'x');
            }
            cells.emplace_back("end");
            MemoryFile file(std::string(before, 'a') + "\n" + std::string(row.length, 'x') + "\nend");
            EXPECT_EQ(file.cells(), cells) << row.name << " after a line of " << before;
        }
    }
}

TEST(TexvuLinesTest, TheKindOfAFileComesFromItsFirstBytes)
{
    struct Row {
        const char* name;
        std::string head;
        TextKind kind;
    };
    // Plain ASCII is valid as UTF-8 too but is reported as CP437. The head may end in the middle
    // of a character, as with E2 95 here, and that must not count against UTF-8. A lone
    // continuation byte such as 81 does, because nothing introduces it.
    const Row rows[] = {
            {"plain ASCII", "abc\n", TextKind::CP437},
            {"UTF-8", "gr\xC3\xBC\xC3\x9F\n", TextKind::UTF8},
            {"UTF-8 cut at the end of the head", "\xC3\xA9\xE2\x95", TextKind::UTF8},
            {"CP437 letters are no UTF-8", "gr\x81\xE1\n", TextKind::CP437},
            {"a NUL makes it binary", std::string("MZ\0\x01", 4), TextKind::BINARY},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(text_kind(row.head), row.kind) << row.name;
    }
}

TEST(TexvuLinesTest, ControlPicturesBecomeDotsInTheSheet)
{
    // Codes 01, 1B and 7F each become one dot, so the length is kept, while 82 is a letter in
    // CP437 and passes through. On the screen the controls keep their pictures; this applies to
    // text on its way to the sheet.
    EXPECT_EQ(sheet_text("a\x01\x1b\x7f\x82z"), "a...\x82z");
}

// Many lines under a checkpoint limit of 4: the spacing doubles again and
// again, and every line is still found by its number and by its bytes.
TEST(TexvuLinesTest, LinesAreFoundByNumberAndOffsetAfterTheCheckpointsThinOut)
{
    std::string text;
    std::vector<uint64_t> starts;
    for (int i = 0; i < 5000; ++i) {
        // Taken before the line is added, so starts[i] is the offset of line i. The changing
        // number of a's gives the lines uneven lengths, so an offset cannot be had by multiplying.
        starts.push_back(text.size());
        text += std::string(static_cast<size_t>(i % 7), 'a') + std::to_string(i) + "\n";
    }
    MemoryFile file(text, 4);
    ASSERT_TRUE(file.index.reach_end(nullptr));
    EXPECT_EQ(file.index.line_count(), 5000u);
    std::string line;
    for (uint64_t n : {0u, 1u, 63u, 64u, 65u, 1023u, 2048u, 4999u}) {
        ASSERT_TRUE(file.index.line(n, line)) << n;
        EXPECT_EQ(line, std::string(n % 7, 'a') + std::to_string(n)) << n;
        EXPECT_EQ(file.index.line_at(starts[n], nullptr), static_cast<int64_t>(n)) << n;
        // The second byte still belongs to the same line, as even the shortest line has a digit
        // and its line feed. This tells finding the line that holds an offset from merely
        // recognising the start of a line.
        EXPECT_EQ(file.index.line_at(starts[n] + 1, nullptr), static_cast<int64_t>(n)) << n;
    }
    EXPECT_FALSE(file.index.line(5000, line));
    // An offset past the end gives the last line and not an error, while asking for a line number
    // past the end fails.
    EXPECT_EQ(file.index.line_at(text.size() + 10, nullptr), 4999);
}

TEST(TexvuLinesTest, OnlyTheLinesAskedForAreScanned)
{
    std::string text;
    for (int i = 0; i < 100000; ++i) {
        text += "line\n";
    }
    MemoryFile file(text);
    ASSERT_TRUE(file.index.reach(30, nullptr));
    EXPECT_FALSE(file.index.complete());
    EXPECT_LT(file.index.line_count(), 100000u);
    EXPECT_GT(file.index.line_count(), 30u);
}

TEST(TexvuLinesTest, AStoppedScanKeepsWhatItFoundAndGoesOnLater)
{
    std::string text;
    for (int i = 0; i < 100000; ++i) {
        text += std::to_string(i) + "\n";
    }
    MemoryFile file(text);
    // The stop function says yes from the first time it is asked, yet some lines must be found by
    // then. So each call makes progress, and a scan that is stopped again and again still moves
    // forward.
    EXPECT_FALSE(file.index.reach_end([] { return true; }));
    EXPECT_FALSE(file.index.complete());
    uint64_t found = file.index.line_count();
    EXPECT_GT(found, 0u);
    // The later call has to go on from where the first one stopped. Counting a stretch twice or
    // skipping one would show in the total.
    EXPECT_TRUE(file.index.reach_end(nullptr));
    EXPECT_EQ(file.index.line_count(), 100000u);
}

// The directory said more bytes than the file holds (it shrank, or a read
// failed): the lines end where the bytes do.
TEST(TexvuLinesTest, AFileShorterThanItsSizeEndsWhereItsBytesDo)
{
    std::string bytes = "one\ntwo\nthree";
    LineIndex index(
            [&bytes](uint64_t offset, char* buffer, size_t length) {
                // Does the same as the reader of MemoryFile, but the size given to the index is
                // 1000000 while the string holds 13 bytes. The string is captured by reference and
                // so has to outlive the index.
                size_t n = offset >= bytes.size() ? 0 : std::min(length, bytes.size() - offset);
                bytes.copy(buffer, n, offset);
                return static_cast<long>(n);
            },
            1000000);
    EXPECT_TRUE(index.reach_end(nullptr));
    EXPECT_EQ(index.line_count(), 3u);
    // The size is corrected to what was really read. Left at the stated size, a place given as a
    // percentage of the bytes would point far past the text.
    EXPECT_EQ(index.size(), bytes.size());
    std::string line;
    ASSERT_TRUE(index.line(2, line));
    EXPECT_EQ(line, "three");
}

// ---- The program, through tavik.

class TexvuRunTest : public SiblingRunTest {
protected:
    // !TEXVU.EXE on SHOW `dos_path` with `keys`; its exit status.
    int texvu(const std::string& dos_path, const std::string& keys, const std::string& extra = "")
    {
        return run_program("!TEXVU.EXE", "SHOW '" + dos_path + "'", keys, extra);
    }
    // Lines "line 001" to "line N", 9 bytes each.
    static std::string numbered(int n)
    {
        std::string text;
        char line[16];
        for (int i = 1; i <= n; ++i) {
            snprintf(line, sizeof line, "line %03d\n", i);
            text += line;
        }
        return text;
    }
};

// Row 3 is the first text row; 22 rows of text below the header and the
// status line, a page moving by 21.
TEST_F(TexvuRunTest, TheKeysMoveOverTheFile)
{
    struct Row {
        const char* name;
        const char* keys;
        const char* top;
        const char* status;
    };
    const Row rows[] = {
            {"the first page", "", "line 001", "Lines 1-22 of 23+"},
            {"down and up", "<DOWN><DOWN><DOWN><UP>", "line 003", "Lines 3-24 "},
            {"up at the top stays", "<UP>", "line 001", "Lines 1-22"},
            {"page down", "<PGDN>", "line 022", "Lines 22-43"},
            {"page down and up", "<PGDN><PGDN><PGUP>", "line 022", "Lines 22-43"},
            {"space pages too", " ", "line 022", "Lines 22-43"},
            {"end", "<END>", "line 079", "Lines 79-100 of 100"},
            {"down at the end stays", "<END><DOWN><PGDN>", "line 079", "Lines 79-100 of 100"},
            {"home after end", "<END><HOME>", "line 001", "Lines 1-22 of 100"},
            {"a line number", ":50<ENTER>", "line 050", "Lines 50-71"},
            {"a line number by G", "G7<ENTER>", "line 007", "Lines 7-28"},
            {"a line past the end", ":500<ENTER>", "line 079", "of 100"},
            {"a percentage of the bytes", ":50%<ENTER>", "line 051", "Lines 51-72"},
            {"100%", ":100%<ENTER>", "line 079", "of 100"},
            {"search forward", "/ne 07<ENTER>", "line 070", "Lines 70-91"},
            {"search without regard to case", "/LINE 042<ENTER>", "line 042", "Lines 42-63"},
            {"search again", "/ne 07<ENTER>n", "line 071", "Lines 71-92"},
            {"search again the other way", "/ne 07<ENTER>nnN", "line 071", "Lines 71-92"},
            {"search backward", "<END>?ne 05<ENTER>", "line 059", "Lines 59-80"},
            {"search backward again", "<END>?ne 05<ENTER>n", "line 058", "Lines 58-79"},
    };
    put("T.TXT", numbered(100));
    for (const Row& row : rows) {
        EXPECT_EQ(texvu("C:\\T.TXT", std::string(row.keys) + "<ESC>"), 0) << row.name;
        std::vector<std::string> screen = lines("screen.txt");
        ASSERT_GE(screen.size(), 25u) << row.name;
        // The match or the chosen line is expected at the very top of the page, not just somewhere
        // on it. Index 2 is the third screen row, below the header and the status line.
        EXPECT_EQ(screen[2], row.top) << row.name;
        EXPECT_NE(screen[1].find("C:\\T.TXT"), std::string::npos) << row.name << ": " << screen[1];
        EXPECT_NE(screen[1].find(row.status), std::string::npos) << row.name << ": " << screen[1];
        EXPECT_NE(screen[24].find("/Find"), std::string::npos) << row.name;
    }
}

// Line numbers of six digits and a long path: the path gives way and the
// row keeps the lines, the column and the percentage.
TEST_F(TexvuRunTest, TheStatusRowFitsAndKeepsThePlaceWhole)
{
    std::filesystem::create_directories(dir + "/c/DOCS/REPORTS/Y2024/QUARTER1");
    // A file of bare line feeds makes six-digit numbers at one byte a line. The last page begins
    // at 100022 - 22 + 1 = 100001, and the expected row below is exactly 80 columns long, so one
    // more character of the path would push out the percentage.
    put("DOCS/REPORTS/Y2024/QUARTER1/NUMBERS.TXT", std::string(100022, '\n'));
    EXPECT_EQ(texvu("C:\\DOCS\\REPORTS\\Y2024\\QUARTER1\\NUMBERS.TXT", "<END><ESC>"), 0);
    EXPECT_EQ(lines("screen.txt").at(1),
              " ...REPORTS\\Y2024\\QUARTER1\\NUMBERS.TXT Lines 100001-100022 of 100022 Col 1  100%");
}

TEST_F(TexvuRunTest, EveryWayOutEndsWithStatusZeroAndTheLinkAsItWas)
{
    put("T.TXT", numbered(5));
    // The keys run on one file after another without a reset in between, so each pass also shows
    // that the pass before left nothing behind on the sheet.
    for (const char* key : {"<ESC>", "<F7>", "<F8>", "q"}) {
        EXPECT_EQ(texvu("C:\\T.TXT", key), 0) << key;
        EXPECT_EQ(lines("sheet.txt")[0], "SHOW C:\\T.TXT") << key;
        EXPECT_NE(file("state.txt").find("sheet_row=1\nfirst_line=1\n"), std::string::npos) << key;
    }
}

TEST_F(TexvuRunTest, AMissSaysSoOnTheBottomRowAndKeepsThePage)
{
    put("T.TXT", numbered(100));
    // There is no key to leave with, so the run ends with status 3 while the viewer waits, and the
    // screen still holds the message. With Esc at the end the message might be gone before it
    // could be read.
    EXPECT_EQ(texvu("C:\\T.TXT", "<PGDN>/zzz<ENTER>"), 3);
    std::vector<std::string> screen = lines("screen.txt");
    EXPECT_EQ(screen[2], "line 022");
    EXPECT_EQ(screen[24], " Not found below");
    // This run has made no search of its own, so n has no text to repeat and must say so instead
    // of looking for an empty one.
    EXPECT_EQ(texvu("C:\\T.TXT", "n"), 3);
    EXPECT_EQ(lines("screen.txt")[24], " Nothing searched yet: / or ? asks for a text");
}

TEST_F(TexvuRunTest, MatchesAreHighlightedAndLongLinesScrollSideways)
{
    // The match begins after 100 dashes, beyond the 80 columns of the screen, so the page has to
    // shift sideways. It shifts by 92, which leaves 8 dashes in front of the match and makes the
    // first column shown 93.
    put("T.TXT", "short\n" + std::string(100, '-') + "Needle" + std::string(20, '-') + "\nneedle\n");
    EXPECT_EQ(texvu("C:\\T.TXT", "/NEEDLE<ENTER><ESC>"), 0);
    std::vector<std::string> screen = lines("screen.txt");
    EXPECT_EQ(screen[2], std::string(8, '-') + "Needle" + std::string(20, '-')) << "shifted to show the match";
    EXPECT_NE(screen[1].find("Col 93"), std::string::npos) << screen[1];
    std::string row = lines("attrs.txt")[2];
    // Two hex digits make a cell, so the match at cell 8 starts at digit 16. The colour itself is
    // not fixed here; it must merely differ from the plain text, and the later checks compare with
    // this value.
    std::string match = row.substr(8 * 2, 2);
    EXPECT_NE(match, row.substr(0, 2)) << "the match stands out";
    EXPECT_EQ(row.substr(8 * 2, 12), match + match + match + match + match + match);
    // Cell 14 is the first one after the six letters, and it has to be back to the plain colour.
    EXPECT_EQ(row.substr(14 * 2, 2), row.substr(0, 2)) << "and only the match";

    put("TWO.TXT", "a needle b\nNEEDLE\n");
    EXPECT_EQ(texvu("C:\\TWO.TXT", "/needle<ENTER><ESC>"), 0);
    std::vector<std::string> attrs = lines("attrs.txt");
    // The search stops at the first line, but the second line's match is marked as well, and in
    // spite of its capitals. In the first line the match begins at cell 2; in the second it ends
    // at cell 5, so cell 6 is plain.
    EXPECT_EQ(attrs[2].substr(2 * 2, 2), match) << "every match on the page";
    EXPECT_EQ(attrs[3].substr(0, 2), match);
    EXPECT_NE(attrs[3].substr(6 * 2, 2), match);

    EXPECT_EQ(texvu("C:\\T.TXT", "<RIGHT><RIGHT><ESC>"), 0);
    screen = lines("screen.txt");
    // Two steps right move the view by 16 columns. The five letters of the first line are then out
    // of sight, and 84 of the 100 dashes are left, of which 80 fit.
    EXPECT_EQ(screen[2], "");
    EXPECT_EQ(screen[3], std::string(84, '-').substr(0, 80));
    // One more step left than right: the view stops at the first column instead of going below it.
    EXPECT_EQ(texvu("C:\\T.TXT", "<RIGHT><RIGHT><LEFT><LEFT><LEFT><ESC>"), 0);
    EXPECT_EQ(lines("screen.txt")[2], "short");
}

TEST_F(TexvuRunTest, PlusLoadsTheLinesFromTheTopOnBelowTheActivatedLine)
{
    put("T.TXT", numbered(30) + std::string(300, 'w') + "\n");
    EXPECT_EQ(texvu("C:\\T.TXT", "<DOWN><DOWN>+<ESC>"), 0);
    std::vector<std::string> sheet = lines("sheet.txt");
    ASSERT_GE(sheet.size(), 31u);
    EXPECT_EQ(sheet[0], "SHOW C:\\T.TXT");
    EXPECT_EQ(sheet[1], "line 003");
    EXPECT_EQ(sheet[28], "line 030");
    // tavik's sheet lines hold 254 characters of text.
    EXPECT_EQ(sheet[29], std::string(254, 'w')) << "cut at the sheet's line length";
    EXPECT_EQ(lines("screen.txt")[24].find("Not enough"), std::string::npos);
}

TEST_F(TexvuRunTest, PlusWithoutRoomForEveryLineSaysSoAndEnds)
{
    put("T.TXT", numbered(10));
    std::ofstream(dir + "/sheet.in") << "SHOW C:\\T.TXT\n\n\n\nin the way\n";
    EXPECT_EQ(texvu("C:\\T.TXT", "+x", "--sheet sheet.in"), 0);
    std::vector<std::string> sheet = lines("sheet.txt");
    EXPECT_EQ(sheet[1], "line 001");
    EXPECT_EQ(sheet[3], "line 003");
    EXPECT_EQ(sheet[4], "in the way");
    // The message is looked for over the whole screen, as the test does not fix the row on which
    // it appears.
    bool said = false;
    for (const std::string& row : lines("screen.txt")) {
        said = said || row == "Not enough empty lines!";
    }
    EXPECT_TRUE(said);
}

// A path that is no readable file: the message on the bottom row, a key,
// status 1, and the link, the sheet and the directory as they were.
TEST_F(TexvuRunTest, BadPathsAreRefusedWithAClearMessage)
{
    struct Row {
        const char* name;
        const char* path;
        const char* message;
    };
    std::filesystem::create_directory(dir + "/c/SUB");
    // Opening a FIFO to read blocks until somebody writes, and nobody does here, so the viewer has
    // to refuse it by its type. The ASSERT matters: without the FIFO its row would fail with a
    // misleading not found.
    ASSERT_EQ(mkfifo((dir + "/c/PIPE.TXT").c_str(), 0644), 0);
    const Row rows[] = {
            {"missing", "C:\\NONE.TXT", " File C:\\NONE.TXT not found! Press any key!"},
            {"a missing directory on the way", "C:\\NO\\T.TXT", " File C:\\NO\\T.TXT not found! Press any key!"},
            {"a directory", "C:\\SUB", " C:\\SUB is a directory, not a file! Press any key!"},
            {"a FIFO", "C:\\PIPE.TXT", " C:\\PIPE.TXT is no file to read (a pipe, a device, no access)! Press any key!"},
            {"no drive", "Q:\\T.TXT", " File Q:\\T.TXT not found! Press any key!"},
    };
    // A normal run supplies the state that a refused one has to leave behind too.
    put("GOOD.TXT", "good\n");
    ASSERT_EQ(texvu("C:\\GOOD.TXT", "<ESC>"), 0);
    const std::string good_state = file("state.txt");
    for (const Row& row : rows) {
        // The first run has no key and stops at the message with status 3, so that the screen can
        // be read. The second gives the key and ends with status 1, and the checks below it look
        // at what that run left.
        EXPECT_EQ(texvu(row.path, ""), 3) << row.name;
        EXPECT_EQ(lines("screen.txt")[24], row.message) << row.name;
        EXPECT_EQ(texvu(row.path, "x"), 1) << row.name;
        EXPECT_EQ(file("state.txt"), good_state) << row.name;
        EXPECT_EQ(lines("sheet.txt")[0], std::string("SHOW ") + row.path) << row.name;
        EXPECT_EQ(file("stderr.txt"), "") << row.name;
    }
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir + "/c")) {
        ++entries;
    }
    // The three are SUB, PIPE.TXT and GOOD.TXT, made above. A path that was created while looking
    // for it, such as NO, would raise the count.
    EXPECT_EQ(entries, 3) << "nothing made or removed";
}

TEST_F(TexvuRunTest, ALineWithoutAShowCommandIsRefused)
{
    // The word begins with SHOW but is longer, so it has to be refused: the command must match as
    // a whole word.
    std::ofstream(dir + "/sheet.in") << "SHOWN C:\\T.TXT\n";
    // The command line is put together here because the texvu helper writes a correct SHOW command
    // itself. It ends in the keys option so that each run can append its own value; the two quotes
    // below are an empty argument to the shell. The program name is in single quotes to keep the
    // shell from reading the exclamation mark.
    std::string command = "cd " + dir + " && " FH_BIN_DIR "/tavik --state-dir " + dir +
                          "/state --screen-out screen.txt --sheet sheet.in --program '!TEXVU.EXE' --keys ";
    // system() returns a wait status and not the exit code, so it has to go through WEXITSTATUS
    // before it can be compared.
    EXPECT_EQ(WEXITSTATUS(system((command + "x").c_str())), 1);
    EXPECT_EQ(WEXITSTATUS(system((command + "''").c_str())), 3);
    EXPECT_EQ(lines("screen.txt")[24], " The activated line holds no SHOW command with a path! Press any key!");
}

TEST_F(TexvuRunTest, TavikStartsOnlyAProgramOfItsProgramDirectory)
{
    struct Row {
        const char* name;
        const char* program;
        const char* message;
    };
    // The last two rows name a program by a path instead of a plain name. They get the same
    // message as a name that does not exist, so anything with a path is treated as not there.
    const Row rows[] = {
            {"not there", "NOPE.EXE", "tavik: no program NOPE.EXE in the program directory"},
            {"a way out of the directory", "../bin/fh", "tavik: no program ../bin/fh in the program directory"},
            {"a host path", "/bin/sh", "tavik: no program /bin/sh in the program directory"},
    };
    for (const Row& row : rows) {
        std::string command = "cd " + dir + " && " FH_BIN_DIR "/tavik --state-dir " + dir +
                              "/state --keys x --program '" + row.program + "' SHOW 'C:\\X' 2>stderr.txt";
        // Status 2 is tavik's own refusal, apart from the 0, 1 and 3 of a program that was
        // started. The message is tested as a prefix, which leaves room for a line end or more
        // text after it.
        EXPECT_EQ(WEXITSTATUS(system(command.c_str())), 2) << row.name;
        EXPECT_EQ(file("stderr.txt").rfind(row.message, 0), 0u) << row.name << ": " << file("stderr.txt");
    }
}

TEST_F(TexvuRunTest, EmptyAndBinaryFilesAreShownSafely)
{
    put("EMPTY.TXT", "");
    // Jumping to the end and searching both have to cope with a file that has no lines at all, and
    // the viewer must still leave with status 0.
    EXPECT_EQ(texvu("C:\\EMPTY.TXT", "<END>/x<ENTER><ESC><ESC>"), 0);
    std::vector<std::string> screen = lines("screen.txt");
    EXPECT_EQ(screen[2], "");
    EXPECT_NE(screen[1].find("empty file"), std::string::npos) << screen[1];

    // The length of 14 is given because the data holds a NUL. The line feed splits it into two
    // lines, the second being the single byte 9B without a line feed.
    put("PROG.EXE", std::string("MZ\0\x01\x1b[2J\x07\tx\r\n\x9b", 14));
    EXPECT_EQ(texvu("C:\\PROG.EXE", "<ESC>"), 0);
    // Every byte is its picture on the screen (U+2190 for ESC, U+2022 for BEL,
    // U+25CB for the tab, U+266A for CR, CP437's U+00A2 for 9B).
    EXPECT_EQ(lines("screen.txt")[2], "MZ.\u263A\u2190[2J\u2022\u25CBx\u266A");
    EXPECT_EQ(lines("screen.txt")[3], "\u00A2");
    EXPECT_EQ(file("stdout.txt"), "") << "nothing goes to the terminal headless";
}

// Work over many lines stops at Esc with what it found; q after it is left
// for the viewer, which then ends.
TEST_F(TexvuRunTest, EndAndASearchOverALargeFileStopAtEsc)
{
    std::string text;
    for (int i = 0; i < 400000; ++i) {
        text += "row " + std::to_string(i) + "\n";
    }
    put("BIG.TXT", text);
    // The Esc is used up by stopping the scan and does not leave the viewer as well, so the keys
    // run out with the page still open and the status is 3.
    EXPECT_EQ(texvu("C:\\BIG.TXT", "<END><ESC>"), 3);
    std::vector<std::string> screen = lines("screen.txt");
    // The plus marks the count as unfinished: the lines found before the stop are kept and shown,
    // but the file goes on after them.
    EXPECT_NE(screen[1].find("+"), std::string::npos) << screen[1];
    EXPECT_EQ(screen[24], " Stopped: the lines after these are not yet counted");

    EXPECT_EQ(texvu("C:\\BIG.TXT", "/zzz<ENTER><ESC>"), 3);
    EXPECT_EQ(lines("screen.txt")[24], " Search stopped");

    // Unlike Esc, q does not interrupt the scan. It waits until the count is complete and then
    // ends the viewer, which gives status 0 and the exact total.
    EXPECT_EQ(texvu("C:\\BIG.TXT", "<END>q"), 0);
    screen = lines("screen.txt");
    // Index 23 is the last of the 22 text rows, so the file's last line stands at the bottom of
    // the page. The rows are numbered from 0, which makes it 399999 while the count says 400000.
    EXPECT_EQ(screen[23], "row 399999");
    EXPECT_NE(screen[1].find("of 400000 "), std::string::npos) << screen[1];
}

} // namespace
} // namespace fh
