/*
 * Checks how a 25-row screen is fitted to a terminal of another size. The first test compares the
 * view that tty_view computes with a table of sizes and cursor positions; the second passes such
 * views to tty_view_row to learn which screen row a terminal row shows.
 */
#include <gtest/gtest.h>

#include "platform/render_tty.h"

namespace fh {
namespace {

constexpr int SCREEN_ROWS = 25;

TEST(TtyView, TheLastRowAndTheCursorStayOnASmallerTerminal)
{
    struct Row {
        const char* name;
        int lines, columns, cursor_row, cursor_column;
        bool cursor_shown;
        TtyView view; // too_small, rows, top, last, columns, left
    };
    // With 10 lines, one shows row 24 and nine are left for the upper part. Cursor row 15 then
    // gives top 15 - 8 = 7, row 23 gives 15, and row 8 still fits with top 0. Columns follow the
    // cursor likewise: 60 - 39 = 21. A hidden cursor moves nothing.
    const Row rows[] = {
        {"as large as the screen", 25, 80, 24, 10, true, {false, 25, 0, 24, 80, 0}},
        {"larger than the screen", 40, 120, 5, 5, true, {false, 25, 0, 24, 80, 0}},
        {"fewer rows, no cursor", 10, 80, 15, 0, false, {false, 10, 0, 24, 80, 0}},
        {"fewer rows, cursor on the last row", 10, 80, 24, 30, true, {false, 10, 0, 24, 80, 0}},
        {"fewer rows, cursor among the top rows", 10, 80, 8, 0, true, {false, 10, 0, 24, 80, 0}},
        {"fewer rows, cursor further down", 10, 80, 15, 0, true, {false, 10, 7, 24, 80, 0}},
        {"fewer rows, cursor above the last row", 10, 80, 23, 0, true, {false, 10, 15, 24, 80, 0}},
        {"fewer columns, cursor right of them", 25, 40, 24, 60, true, {false, 25, 0, 24, 40, 21}},
        {"fewer columns, cursor in the last column", 25, 40, 0, 79, true, {false, 25, 0, 24, 40, 40}},
        {"fewer columns, no cursor", 25, 40, 0, 79, false, {false, 25, 0, 24, 40, 0}},
        {"the smallest that shows the screen", 2, 20, 10, 10, true, {false, 2, 10, 24, 20, 0}},
        {"one row", 1, 80, 0, 0, true, {true, 0, 0, 0, 0, 0}},
        {"too narrow", 25, 19, 0, 0, true, {true, 0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TtyView v = tty_view(SCREEN_ROWS, row.lines, row.columns, row.cursor_row, row.cursor_column,
                             row.cursor_shown);
        EXPECT_EQ(v.too_small, row.view.too_small);
        EXPECT_EQ(v.rows, row.view.rows);
        EXPECT_EQ(v.top, row.view.top);
        EXPECT_EQ(v.last, row.view.last);
        EXPECT_EQ(v.columns, row.view.columns);
        EXPECT_EQ(v.left, row.view.left);
    }
}

TEST(TtyView, TerminalRowsShowTheUpperPartThenTheLastRow)
{
    TtyView v = tty_view(SCREEN_ROWS, 10, 80, 15, 0, true);
    const int expected[] = {7, 8, 9, 10, 11, 12, 13, 14, 15, 24, -1};
    for (int line = 0; line < 11; ++line) {
        EXPECT_EQ(tty_view_row(v, line), expected[line]) << "terminal row " << line;
    }
    EXPECT_EQ(tty_view_row(v, -1), -1);
    // In a view that is too small the numbers are all zero, so terminal row 0 must give -1 and not
    // screen row 0.
    EXPECT_EQ(tty_view_row(tty_view(SCREEN_ROWS, 1, 80, 0, 0, true), 0), -1);
}

} // namespace
} // namespace fh
