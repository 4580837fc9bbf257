#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/prompt.h"
#include "console/screen.h"
#include "frame/host_link.h"
#include "platform/render.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

int bells = 0;

void count_bell()
{
    ++bells;
}

void no_flush(bool) {}

void no_op() {}

class PromptTest : public ArenaTest {
protected:
    int bottom() const
    {
        return window_rows + 2;
    }
    // Asks on the bottom row as the module's callers do.
    std::string ask(const std::string& proposal, int width, const std::string& keys)
    {
        set_keys(keys);
        render_use({no_flush, no_op, no_op, count_bell});
        bells = 0;
        write_at(blank_line, 80, 32, bottom(), 1);
        set_cursor(bottom(), 1);
        current_colour = 49;
        char answer[300];
        snprintf(answer, sizeof answer, "%s", proposal.c_str());
        prompt_line(PROMPT, answer, width);
        return answer;
    }
    static constexpr char PROMPT[] = " Name? ";
    static constexpr int FIELD = sizeof PROMPT; // the column of the first field cell
};

TEST_F(PromptTest, EditingKeysChangeTheFieldInOverwriteMode)
{
    struct Row {
        const char* name;
        const char* proposal;
        int width;
        const char* keys;
        const char* answer;
        const char* shown; // the bottom row afterwards; null where it holds control glyphs
        int position;      // of the cursor at the end, 1 for the first cell
        int bells;
    };
    const Row rows[] = {
        {"Enter at once keeps the proposal", "ABC", 8, "<ENTER>", "ABC", " Name? ABC     *", 1, 0},
        {"a longer proposal is cut to the field", "ABCDEFGHIJ", 8, "<ENTER>", "ABCDEFGH",
         " Name? ABCDEFGH*", 1, 0},
        {"a proposal cut at a blank loses the blank", "ABCDEFG HIJ", 8, "<ENTER>", "ABCDEFG",
         " Name? ABCDEFG *", 1, 0},
        {"Del at the first cell pulls the rest left", "ABC", 8, "<DEL><ENTER>", "BC",
         " Name? BC      *", 1, 0},
        {"Del in the middle", "ABCD", 8, "<RIGHT><DEL><ENTER>", "ACD", " Name? ACD     *", 2, 0},
        {"Del at the last cell blanks it", "ABC", 3, "<RIGHT><RIGHT><DEL><ENTER>", "AB",
         " Name? AB *", 3, 0},
        {"Ins opens a blank at the position", "ABC", 8, "<RIGHT><INS>X<ENTER>", "AXBC",
         " Name? AXBC    *", 3, 0},
        {"Ins with the last cell taken rings and changes nothing", "ABCDEFGH", 8,
         "<INS>X<ENTER>", "XBCDEFGH", " Name? XBCDEFGH*", 2, 1},
        {"typed characters overwrite", "ABC", 8, "XY<ENTER>", "XYC", " Name? XYC     *", 3, 0},
        {"typing past the last cell keeps overwriting it", "", 3, "ABCDE<ENTER>", "ABE",
         " Name? ABE*", 3, 0},
        {"Backspace only moves left", "ABC", 8, "<RIGHT><RIGHT><BS>X<ENTER>", "AXC",
         " Name? AXC     *", 3, 0},
        {"Left stops at the first cell", "ABC", 8, "<LEFT><BS>X<ENTER>", "XBC", " Name? XBC     *",
         2, 0},
        {"Right stops at the last cell", "ABC", 3, "<RIGHT><RIGHT><RIGHT><RIGHT>X<ENTER>", "ABX",
         " Name? ABX*", 3, 0},
        {"Home goes back to the first cell", "ABC", 8, "<RIGHT><RIGHT><HOME>X<ENTER>", "XBC",
         " Name? XBC     *", 2, 0},
        {"Ctrl-End from the first cell empties the field", "ABC", 8, "<C-END><ENTER>", "",
         " Name?         *", 1, 0},
        {"Ctrl-End in the middle keeps what stands before", "ABCD", 8,
         "<RIGHT><RIGHT><C-END><ENTER>", "AB", " Name? AB      *", 3, 0},
        {"inner blanks stay, trailing ones go", "A B   ", 8, "<ENTER>", "A B", " Name? A B     *", 1,
         0},
        {"Esc is stored as the byte 128", "", 8, "<ESC><ENTER>", "\x80", nullptr, 2, 0},
        {"other keys are stored as their codes", "", 8, "<F1><END><TAB><PGUP><F2><UP><DOWN><ENTER>",
         "\x90\xba\t\x02\x01\x1e\x1f", nullptr, 8, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ask(row.proposal, row.width, row.keys), row.answer);
        if (row.shown != nullptr) {
            EXPECT_EQ(row_text(bottom()), row.shown);
        }
        int cursor_row = 0, cursor_column = 0;
        get_cursor(cursor_row, cursor_column);
        EXPECT_EQ(cursor_row, bottom());
        EXPECT_EQ(cursor_column, FIELD + row.position - 1);
        EXPECT_EQ(bells, row.bells);
        EXPECT_EQ(cell_attr(bottom(), FIELD), colour_table[49]);
    }
}

TEST_F(PromptTest, AQuestionThatFillsTheRowStaysOnIt)
{
    // The load question: 17 characters, 62 cells and the star make 80.
    write_at("above", 5, 32, bottom() - 1, 1);
    set_keys("AB<ENTER>");
    set_cursor(bottom(), 1);
    char answer[65] = "";
    prompt_line(" Files to load ? ", answer, 62);
    EXPECT_STREQ(answer, "AB");
    EXPECT_EQ(row_text(bottom()), " Files to load ? AB" + std::string(60, ' ') + "*");
    EXPECT_EQ(row_text(bottom() - 1), "above");
}

} // namespace
} // namespace fh
