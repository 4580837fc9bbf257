/*
 * Checks the title screen through what it leaves on the simulated screen and in the key script.
 * One test sets the clock, draws, and then uses find to locate the title and credit line, whose
 * place may vary, before comparing their colours with the time. The other two look at the keys: a
 * later pass must leave a waiting key alone, while the first pass must use up exactly one before
 * the browse loop starts.
 */
#include <gtest/gtest.h>

#include <string>

#include "browser/command_loop.h"
#include "browser/history.h"
#include "browser/title_screen.h"
#include "console/keyboard.h"
#include "filelist/file_table.h"
#include "filelist/sorting.h"
#include "frame/host_link.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

constexpr char CREDIT_START[] = "Folderhop:";

class TitleScreenTest : public ArenaTest {
protected:
    struct Place {
        int row = 0, column = 0;
    };
    // The title " Folderhop " and the credit line, found on rows 2 to R + 2.
    void find(Place& title, Place& credit)
    {
        // Text positions count from 0 and screen columns from 1, so the credit's column is its
        // index plus one. The title's is the bare index: with the F at index 5, column 6, its
        // leading blank is in column 5.
        for (int row = 2; row <= window_rows + 2; ++row) {
            std::string text = row_text(row);
            size_t at = text.find(CREDIT_START);
            if (at != std::string::npos) {
                EXPECT_EQ(credit.row, 0) << "a second credit line";
                credit = {row, static_cast<int>(at) + 1};
                // The credit begins with the title's own word, so it is blanked before the title
                // is searched for. Blanks of equal length keep later columns in place; sizeof
                // counts the closing null, hence the minus one.
                text.replace(at, sizeof CREDIT_START - 1, std::string(sizeof CREDIT_START - 1, ' '));
            }
            at = text.find("Folderhop");
            if (at != std::string::npos) {
                EXPECT_EQ(title.row, 0) << "a second title";
                title = {row, static_cast<int>(at)}; // the title begins with a blank
            }
        }
    }
};

TEST_F(TitleScreenTest, TheTitleStandsAboveTheCreditLineInColoursOfTheClock)
{
    struct Row {
        const char* clock;
        int title_colour;  // the table's entry |seconds - minutes|
        int credit_colour; // the table's entry seconds
    };
    // At 10:07:30 the difference is |30 - 7| = 23 and the seconds are 30, so 75 is expected for
    // entry 23 and 94 for entry 30. 17:21:44 also differs by 23 and expects 75 again.
    const Row rows[] = {
        {"2026-01-05 00:00:00", 39, 39},   {"2026-01-05 10:07:30", 75, 94},
        {"2026-01-05 12:59:59", 39, 239},  {"2026-01-05 23:45:17", 90, 64},
        {"2026-01-05 08:30:01", 91, 41},   {"2026-01-05 14:13:52", 129, 143},
        {"2026-01-05 09:58:03", 235, 43},  {"2026-01-05 17:21:44", 75, 134},
        {"2026-01-05 03:02:10", 52, 56},   {"2026-01-05 21:37:23", 61, 75},
        {"2026-01-05 06:11:11", 39, 58},   {"2026-01-05 19:49:36", 60, 109},
        {"2026-01-05 07:01:08", 47, 52},   {"2026-01-05 07:01:41", 130, 131},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.clock);
        set_clock(row.clock);
        title_screen(false); // no key is given: a later pass must not wait for one
        Place title, credit;
        find(title, credit);
        // Row 0 means that find saw nothing, so the test stops here before a cell is looked up
        // with it.
        ASSERT_NE(title.row, 0);
        ASSERT_NE(credit.row, 0);
        EXPECT_GE(title.row, 3);
        EXPECT_LT(title.row, credit.row);
        EXPECT_LE(credit.row, window_rows + 2);
        EXPECT_NE(title.column, credit.column);
        EXPECT_GE(title.column, 1);
        EXPECT_LE(title.column, 40);
        EXPECT_GE(credit.column, 1);
        EXPECT_LE(credit.column, 40);
        EXPECT_EQ(cell_attr(title.row, title.column + 1), colour_table[row.title_colour]);
        EXPECT_EQ(cell_attr(credit.row, credit.column), colour_table[row.credit_colour]);
        EXPECT_EQ(cell_attr(2, 80), colour_table[224]);
    }
}

TEST_F(TitleScreenTest, ALaterPassTakesNoKey)
{
    set_keys("a");
    title_screen(false);
    EXPECT_EQ(read_key(""), 'a');
}

TEST_F(TitleScreenTest, AKeyEndsTheFirstPassAndNeverReachesTheBrowseLoop)
{
    struct Row {
        const char* name;
        const char* keys;
    };
    // The first key of each script belongs to the title screen. The F7 behind it must still be
    // there to end browse_loop with KEEP_PATH.
    const Row rows[] = {
        {"a letter", "x<F7>"},
        {"Enter", "<ENTER><F7>"},
        {"an extended key that would end the list", "<F8><F7>"},
    };
    init_settings();
    history_head = history_tail = new_selection_node();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set_keys(row.keys);
        title_screen(true);
        EXPECT_EQ(row_text(1).find("Press ENTER!"), std::string::npos); // the header is back
        entry_count = 0;
        EXPECT_EQ(browse_loop(), BrowseOutcome::KEEP_PATH);
    }
    release_history();
}

} // namespace
} // namespace fh
