#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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
    put_sheet(6, "in the way, but after the last loaded line and its empty follower");
    pager_end();
    EXPECT_EQ(sheet_text(2), "one");
    EXPECT_EQ(sheet_text(4), "three");
    EXPECT_EQ(sheet_text(5), "");
    EXPECT_EQ(remarks(), ""); // emptied again for the next use
}

TEST_F(PagerTest, LoadingNeedsOneEmptyLineMoreThanItLoads)
{
    set_keys("+x");
    pager_begin();
    for (const char* line : {"one", "two", "three"}) {
        pager_line(line);
    }
    put_sheet(5, "occupied");
    EXPECT_EXIT(pager_end(), ::testing::ExitedWithCode(0), "");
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
