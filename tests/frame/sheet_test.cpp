/*
 * Checks the text helpers around the sheet: splitting and upcasing in place, reading and writing
 * single lines, and finding system parameters. A sheet line has line_length bytes, with the
 * control column at byte 0 and the text from column 1 on, so line_length - 1 characters of text
 * fit. The sheet tests work on the arena of the fixture and look at the result through sheet_text
 * or the rows of the screen.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/screen.h"
#include "frame/host_link.h"
#include "frame/sheet.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

std::vector<std::string> split(const char* input, int max)
{
    char text[256];
    // split_words writes NULs into its text and returns pointers into it, so it gets a copy, and
    // the words become strings before that copy is gone. `max` must not exceed the 24 places of
    // `words`.
    snprintf(text, sizeof text, "%s", input);
    char* words[24];
    int count = split_words(text, words, max);
    return {words, words + count};
}

TEST(SplitWords, BlanksAndCommasSeparateWithoutEmptyWords)
{
    struct Row {
        const char* text;
        int max;
        std::vector<std::string> words;
    };
    const Row rows[] = {
        {"X,,Y  Z", 24, {"X", "Y", "Z"}},
        {"  FH C:\\A ", 24, {"FH", "C:\\A"}},
        {"X Y Z", 2, {"X", "Y"}},
        {"", 24, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(split(row.text, row.max), row.words);
    }
}

TEST(SplitWords, StopsAtTheMaximumLeavingTheRestAlone)
{
    char text[] = "X Y Z";
    char* words[2];
    EXPECT_EQ(split_words(text, words, 2), 2);
    // Z at index 4 is untouched, while the NUL at index 3 ends Y.
    EXPECT_STREQ(text + 4, "Z");
    EXPECT_EQ(text[3], '\0');
}

TEST(UpcaseName, UpperCasesLettersAndTheNordicVowelsOnly)
{
    // 0x86, 0x84 and 0x94 become 0x8F, 0x8E and 0x99, while 0x81, 0x82 and 0x8F stay as they are.
    char text[] = "abz\x86\x84\x94\x81\x82\x8f";
    upcase_name(text);
    EXPECT_STREQ(text, "ABZ\x8f\x8e\x99\x81\x82\x8f");
}

class SheetTest : public ArenaTest {};

TEST_F(SheetTest, CommandWordsStopAtSlashAndStartAfterByte254)
{
    struct Row {
        const char* line;
        int count;
        const char* second;
    };
    // The literal is broken after \xfe because a hex escape takes in each hex digit that follows,
    // and F is one.
    const Row rows[] = {
        {"FH DATA / X", 2, "DATA"},
        {"junk \xfe" "FH X", 2, "X"},
        {"FH", 1, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        put_sheet(1, row.line);
        host_link_open(arena.link_text.c_str());
        EXPECT_EQ(command_word_count, row.count);
        EXPECT_STREQ(command_words[0], "FH");
        if (row.second) {
            EXPECT_STREQ(command_words[1], row.second);
        }
    }
}

TEST_F(SheetTest, ReadingStopsAtANulAndPadsWithNuls)
{
    put_sheet(2, "AB");
    // Overwrites the B, so that only the blank of the control column and the A come before the
    // NUL.
    sheet[line_length + 2] = '\0'; // line 2, text column 2
    char buffer[256];
    memset(buffer, 'x', sizeof buffer);
    read_sheet_line(buffer, 2);
    EXPECT_STREQ(buffer, " A");
    EXPECT_EQ(buffer[line_length], '\0');
    EXPECT_EQ(buffer[line_length - 1], '\0');
}

TEST_F(SheetTest, WritingNeverPassesTheLineEnd)
{
    std::string text(300, 'W');
    write_sheet_line(text.c_str(), 3, 1);
    EXPECT_EQ(sheet_text(3), std::string(line_length - 1, 'W'));
    EXPECT_EQ(sheet_text(4), "");
}

TEST_F(SheetTest, WritingOutsideTheSheetReportsAndWritesNothing)
{
    // The nearest line numbers outside on either side; the last line inside is written after the
    // loop.
    for (int line : {0, sheet_lines + extra_lines + 1}) {
        SCOPED_TRACE(line);
        set_keys("x");
        // The message then appears on the rows below the cursor, 2 and 3.
        set_cursor(1, 1);
        write_sheet_line("TEXT", line, 1);
        EXPECT_EQ(row_text(2), "Line number error! (" + std::to_string(line) + ")");
        EXPECT_EQ(row_text(3), "Press any key!");
    }
    write_sheet_line("LAST", sheet_lines + extra_lines, 1);
    EXPECT_EQ(sheet_text(sheet_lines + extra_lines), "LAST");
}

TEST_F(SheetTest, SystemParametersMatchAnywhereAndKeepTheCarriageReturn)
{
    strcpy(system_parameters, "xedisk=X:\\\nedisk=E:\\\nalarm=12:00\r\n");
    char value[256] = "untouched";
    EXPECT_EQ(find_system_parameter("edisk", value), 1);
    EXPECT_STREQ(value, "X:\\"); // xedisk=... stands first in the text
    EXPECT_EQ(find_system_parameter("alarm", value), 1);
    EXPECT_STREQ(value, "12:00\r");
    strcpy(value, "untouched");
    EXPECT_EQ(find_system_parameter("missing", value), 0);
    EXPECT_STREQ(value, "untouched");
}

} // namespace
} // namespace fh
