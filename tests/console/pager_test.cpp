#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "console/pager.h"
#include "console/screen.h"
#include "frame/host_link.h"
#include "tests/support/arena_fixture.h"
#include "viewers/help.h"

namespace fh {
namespace {

class PagerTest : public ArenaTest {
protected:
    // A sheet whose activated line is on window row `row`.
    void activate_row(int row)
    {
        HostOptions o;
        o.line = 10;
        o.first_line = 10 - row + 1;
        start(o);
    }
    std::string remarks()
    {
        std::ifstream in(temp_dir + "/TAVIK.REM");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(PagerTest, OutputStartsBelowTheActivatedLineOnACleanArea)
{
    activate_row(3);
    for (int r = 1; r <= window_rows + 2; ++r) {
        write_at("XXXX", 4, 32, r, 1);
    }
    pager_begin();
    EXPECT_EQ(row_text(4), "XXXX"); // the activated line's row stays
    for (int r = 5; r <= window_rows + 2; ++r) {
        EXPECT_EQ(row_text(r), "") << "row " << r;
    }
    EXPECT_EQ(cell_attr(5, 1), colour_table[52]);
    pager_line("first");
    pager_line("second");
    EXPECT_EQ(row_text(5), "first");
    EXPECT_EQ(row_text(6), "second");
    EXPECT_EQ(remarks(), "first\nsecond\n");
}

TEST_F(PagerTest, PlusLoadsTheLinesIntoTheEmptyLinesBelow)
{
    set_keys("+");
    pager_begin();
    for (const char* line : {"one", "two", "three"}) {
        pager_line(line);
    }
    put_sheet(6, "below the last loaded line and its empty follower");
    pager_end();
    EXPECT_EQ(sheet_text(2), "one");
    EXPECT_EQ(sheet_text(4), "three");
    EXPECT_EQ(sheet_text(5), "");
    EXPECT_EQ(remarks(), ""); // emptied again for the next use
}

TEST_F(PagerTest, OnlyALoadThatLeavesLinesOutSaysSoAndEndsTheModule)
{
    constexpr int WENT_ON = 9; // the exit status of a child whose module went on
    struct Row {
        const char* what;
        int below_end;  // the activated line's distance from line_count
        int occupied;   // the sheet line in the way after the activated one, 0 for none
        int lines;
        bool all_placed;
    };
    const Row rows[] = {
        {"exactly enough empty lines", 0, 4, 3, true},
        {"one empty line too few", 0, 3, 3, false},
        {"the sheet ends right after the last line", 4, 0, 3, true},
        {"the sheet ends first", 4, 0, 4, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        int activated = row.below_end > 0 ? line_count - row.below_end : 1;
        HostOptions o;
        o.line = o.first_line = activated;
        start(o);
        set_keys("+x");
        pager_begin();
        for (int i = 1; i <= row.lines; ++i) {
            pager_line(("line " + std::to_string(i)).c_str());
        }
        if (row.occupied > 0) {
            put_sheet(activated + row.occupied, "occupied");
        }
        // Both ways run in a child: a load that wrongly ends the module must
        // not end the test run with it.
        std::string last = "line " + std::to_string(row.lines);
        std::string expected = row.all_placed ? "went on after " + last : "Not enough empty lines!";
        EXPECT_EXIT(
                {
                    show_screen_at_exit();
                    pager_end();
                    fprintf(stderr, "went on after %s\n", sheet_text(activated + row.lines).c_str());
                    exit(WENT_ON);
                },
                ::testing::ExitedWithCode(row.all_placed ? WENT_ON : 0), expected);
    }
}

TEST_F(PagerTest, EnterEndsTheModuleAtOnce)
{
    set_keys("<ENTER>");
    pager_begin();
    EXPECT_EXIT(pager_end(), ::testing::ExitedWithCode(0), "");
}

TEST_F(PagerTest, WithoutARemarksFileTheLinesShowAndLoadingSaysWhy)
{
    HostOptions o;
    o.temp_dir = temp_dir + "/gone";
    start(o);
    set_keys("+");
    pager_begin();
    pager_line("still shown");
    EXPECT_EQ(row_text(3), "still shown");
    // The message is on screen while the module waits for the key that the
    // script no longer has: the run ends there and the screen tells.
    EXPECT_EXIT(
            {
                show_screen_at_exit();
                pager_end();
            },
            ::testing::ExitedWithCode(3),
            "Cannot keep the lines in T:.TAVIK.REM \\(.+\\)!");
}

TEST_F(PagerTest, HelpShowsTheKeyListBelowTheActivatedLine)
{
    set_keys("-");
    show_help();
    EXPECT_EQ(remarks(), "");
    set_keys("+");
    show_help();
    EXPECT_EQ(sheet_text(3), " Browse by arrow keys, PgDn, PgUp, HOME and END. Also N=Next, P=Prev and");
    EXPECT_EQ(sheet_text(22), "     F7 to return back to TAVIK 61B EDITOR and to select the current path");
    EXPECT_EQ(sheet_text(24), "");
}

} // namespace
} // namespace fh
