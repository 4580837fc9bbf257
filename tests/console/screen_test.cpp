/*
 * Checks what the console output code leaves in screen memory. Text goes in through write_at or
 * the credit line painter and is read back as raw bytes, row text or cell attributes. The tests
 * steer the code by globals such as screen_write_mode and screen_off, so a test sets these before
 * it writes.
 */
#include <gtest/gtest.h>

#include "console/screen.h"
#include "frame/host_link.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

class ScreenTest : public ArenaTest {};

TEST_F(ScreenTest, CellsAreCharacterThenTheColourTablesAttribute)
{
    for (int mode : {0, 3, 4}) { // 4 and up: the synchronised path
        SCOPED_TRACE(mode);
        screen_write_mode = mode;
        // Rows and columns count from 1 and a cell takes two bytes, so row 2, column 1 is byte (2
        // - 1) * 160 + 0 = 160, and B follows at 162.
        write_at("AB", 2, 200, 2, 1);
        EXPECT_EQ(screen_memory[160], 'A');
        EXPECT_EQ(screen_memory[161], colour_table[200]);
        EXPECT_EQ(screen_memory[162], 'B');
    }
}

TEST_F(ScreenTest, ControlBytesAreStoredAsCharacters)
{
    write_at("\x01\n\x1b", 3, 32, 1, 1);
    EXPECT_EQ(row_text(1), "\x01\n\x1b");
}

TEST_F(ScreenTest, WithTheScreenOffOnlyTheCursorMoves)
{
    screen_off = 1;
    write_at("X", 1, 32, 1, 1);
    scroll_up(0, 1, 1, 25, 80, 0x70);
    set_cursor(7, 9);
    int row = 0, column = 0;
    get_cursor(row, column);
    EXPECT_EQ(row_text(1), "");
    EXPECT_EQ(cell_attr(5, 5), 0x07);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(column, 9);
}

TEST_F(ScreenTest, ScrollingARectangleByItsHeightBlanksIt)
{
    for (int r = 3; r <= 7; ++r) {
        write_at("XXXXXXX", 7, 32, r, 1);
    }
    // The rectangle is rows 3 to 7 and columns 2 to 6. Five lines is its whole height, so no X
    // inside survives, while columns 1 and 7 keep theirs.
    scroll_up(5, 3, 2, 7, 6, 0x1E);
    EXPECT_EQ(row_text(3), "X     X");
    EXPECT_EQ(cell_attr(7, 6), 0x1E);
    EXPECT_EQ(cell_attr(7, 7), colour_table[32]);
}

TEST_F(ScreenTest, WritingPastTheLastRowStoresNothingBeyondTheScreen)
{
    uint8_t* after = screen_memory + (window_rows + 2) * 160;
    after[0] = 'Z';
    // Columns 78 to 80 take ABC; D would be the first to land on after[0].
    write_at("ABCDEFGH", 8, 32, window_rows + 2, 78);
    EXPECT_EQ(after[0], 'Z');
    EXPECT_EQ(row_text(window_rows + 2), std::string(77, ' ') + "ABC");
}

TEST(IsBlank, StopsAtANulAndAtTheFirstOtherCharacter)
{
    EXPECT_EQ(is_blank("     ", 10), 1);
    EXPECT_EQ(is_blank("", 0), 1);
    EXPECT_EQ(is_blank("A    ", 5), 0);
    // The A lies beyond the given length of 2 and must not count.
    EXPECT_EQ(is_blank("  A", 2), 1);
}

TEST_F(ScreenTest, CreditLineColoursFollowTheDayHourMinuteAndWeekday)
{
    // The 3rd at 10:20 picks codes 39, 55 and 77 of the colour list.
    struct Row {
        const char* when;
        int first, second, third;
    };
    const Row rows[] = {
        {"2024-12-03 10:20:00", 39, 55, 77}, // Tuesday
        {"2025-03-03 10:20:00", 77, 55, 39}, // Monday: the first and third change places
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.when);
        set_clock(row.when);
        paint_credit_line();
        int r = sheet_row + 1;
        // The text fills columns 43 to 79 in pieces of two columns, the three colours taking
        // turns. Column 79 starts piece (79 - 43) / 2 + 1 = 19, which is the first colour's turn
        // again.
        EXPECT_EQ(row_text(r), std::string(42, ' ') + "Folderhop: file manager for TAVIK 61B");
        EXPECT_EQ(cell_attr(r, 43), colour_table[row.first]);
        EXPECT_EQ(cell_attr(r, 44), colour_table[row.first]);
        EXPECT_EQ(cell_attr(r, 45), colour_table[row.second]);
        EXPECT_EQ(cell_attr(r, 47), colour_table[row.third]);
        EXPECT_EQ(cell_attr(r, 49), colour_table[row.first]);
        EXPECT_EQ(cell_attr(r, 79), colour_table[row.first]); // piece 19
    }
}

} // namespace
} // namespace fh
