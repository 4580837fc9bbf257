/*
 * Tests printing at the cursor: where text wraps, scrolls or is cut, and how a waiting key
 * interrupts it. The tests place the cursor, print, and read back rows and cursor. The last three
 * set interruptible and script the keys, since what print_text does then depends on the key that
 * waits.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/keyboard.h"
#include "console/printing.h"
#include "console/screen.h"
#include "frame/host_link.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

class PrintingTest : public ArenaTest {
protected:
    int bottom()
    {
        return window_rows + 2;
    }
};

TEST_F(PrintingTest, ANewlineOnTheBottomLineScrollsFromScrollTop)
{
    write_at("HEADER", 6, 32, 1, 1);
    write_at("R2", 2, 32, 2, 1);
    write_at("R3", 2, 32, 3, 1);
    write_at("LAST", 4, 32, bottom(), 1);
    set_cursor(bottom(), 1);
    // Row 1 lies above the scrolled area and keeps its text. R3 moves up over R2, and LAST moves
    // up one row to make room.
    print_text("\nPress any key!");
    EXPECT_EQ(row_text(1), "HEADER");
    EXPECT_EQ(row_text(2), "R3");
    EXPECT_EQ(row_text(bottom() - 1), "LAST");
    EXPECT_EQ(row_text(bottom()), "Press any key!");
}

TEST_F(PrintingTest, TextLongerThanTheRowContinuesOnTheNext)
{
    // Columns 75 to 80 hold six characters, so GHIJ goes on in row 6 and the cursor ends in column
    // 5.
    set_cursor(5, 75);
    print_text("ABCDEFGHIJ");
    EXPECT_EQ(row_text(5), std::string(74, ' ') + "ABCDEF");
    EXPECT_EQ(row_text(6), "GHIJ");
    int row = 0, column = 0;
    get_cursor(row, column);
    EXPECT_EQ(row, 6);
    EXPECT_EQ(column, 5);
}

TEST_F(PrintingTest, TextPassingTheBottomRowsEdgeIsCutAndNothingScrolls)
{
    write_at("HEADER", 6, 32, 1, 1);
    write_at("above", 5, 32, bottom() - 1, 1);
    set_cursor(bottom(), 75);
    print_text("ABCDEFGHIJ");
    // The cursor was left in column 81, beyond the edge, so this second text is dropped whole
    // instead of wrapping or scrolling.
    print_text("KL");
    EXPECT_EQ(row_text(1), "HEADER");
    EXPECT_EQ(row_text(bottom() - 1), "above");
    EXPECT_EQ(row_text(bottom()), std::string(74, ' ') + "ABCDEF");
    int row = 0, column = 0;
    get_cursor(row, column);
    EXPECT_EQ(row, bottom());
    EXPECT_EQ(column, 81);
}

TEST_F(PrintingTest, ARowFilledExactlyLeavesTheCursorBeyondTheEdge)
{
    set_cursor(4, 1);
    // Eighty characters fill the row without moving the cursor down; only the next character does
    // that, so y opens row 5.
    print_text(std::string(80, 'x').c_str());
    print_text("y");
    EXPECT_EQ(row_text(5), "y");
}

TEST_F(PrintingTest, AtMost255CharactersArePrinted)
{
    set_cursor(2, 1);
    // Of the 300 characters 255 remain: rows 2 to 4 take 240 and row 5 the last 15.
    print_text(std::string(300, 'm').c_str());
    EXPECT_EQ(row_text(5), std::string(15, 'm'));
    EXPECT_EQ(row_text(6), "");
}

TEST_F(PrintingTest, PrintAndWaitPutsTheTextOnANewRowAndTheQuestionBelow)
{
    set_cursor(3, 10);
    set_keys("x");
    print_and_wait("Usage: %s", "FH <filespec>");
    EXPECT_EQ(row_text(4), "Usage: FH <filespec>");
    EXPECT_EQ(row_text(5), "Press any key!");
}

TEST_F(PrintingTest, AWaitingKeyOtherThanSpaceIsKeptForTheNextRead)
{
    interruptible = 1;
    set_keys("<F7>");
    set_cursor(2, 1);
    print_text("line");
    EXPECT_EQ(read_key(""), KEY_F7);
}

TEST_F(PrintingTest, SpaceAsksWhetherToContinue)
{
    interruptible = 1;
    // The blank brings up the question, y answers it, and z must be left unread.
    set_keys(" yz");
    set_cursor(2, 1);
    print_text("line");
    EXPECT_EQ(row_text(3), "Continue operation (Y/N)? Y");
    EXPECT_EQ(read_key(""), 'z');
}

TEST_F(PrintingTest, AnswerNEndsTheModuleAtOnce)
{
    interruptible = 1;
    set_keys(" n");
    set_cursor(2, 1);
    // The exit happens in a child process, so the test run itself goes on.
    EXPECT_EXIT(print_text("line"), ::testing::ExitedWithCode(1), "");
}

} // namespace
} // namespace fh
