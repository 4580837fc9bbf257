/*
 * Tests the one-line prompt: editing in its field, which keys count as characters, and how a
 * question too long for the row is shortened. Most cases go through ask, which prepares the bottom
 * row and the key script, runs prompt_line, and leaves its result in answered and the bell count
 * in bells. The tables then compare answer, row, cursor and bells. The path shortening is also
 * tested directly through fit_question.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/keyboard.h"
#include "console/prompt.h"
#include "console/screen.h"
#include "frame/host_link.h"
#include "platform/render.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

// Global because the render callbacks are plain functions; ask sets it back to 0 for each prompt.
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
    std::string ask(const std::string& proposal, int width, const std::string& keys,
                    Field field = Field::TEXT, const char* question = PROMPT, const char* hint = "")
    {
        // The script must be complete before the prompt runs, as prompt_line reads its keys from
        // it. Keys behind the one that ends the prompt stay for the caller to check.
        set_keys(keys);
        // Only the bell matters here, so the other three callbacks do nothing.
        render_use({no_flush, no_op, no_op, count_bell});
        bells = 0;
        // Clears what the previous table row left, so that the bottom row shows this prompt alone.
        write_at(blank_line, 80, 32, bottom(), 1);
        set_cursor(bottom(), 1);
        // The colour is set to an index known to the tests, which look for colour_table[49] in the
        // field and in the hint.
        current_colour = 49;
        // The buffer works both ways: it carries the proposal in and the answer out. Its 300 bytes
        // have room even for the widest field asked for, 200 cells.
        char answer[300];
        snprintf(answer, sizeof answer, "%s", proposal.c_str());
        answered = prompt_line(question, answer, width, field, hint);
        return answer;
    }
    void expect_cursor_at(int column)
    {
        int cursor_row = 0, cursor_column = 0;
        get_cursor(cursor_row, cursor_column);
        EXPECT_EQ(cursor_row, bottom());
        EXPECT_EQ(cursor_column, column);
    }
    static constexpr char PROMPT[] = " Name? ";
    // The seven characters of the question plus the closing null make 8, which is also the first
    // column after the question.
    static constexpr int FIELD = sizeof PROMPT; // the column of the first field cell
    bool answered = false;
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
    // The star marks the end of the field: with 8 cells from column 8 it stands in column 16.
    // Typing overwrites, so inserting takes two steps: in ABC, Right goes to cell 2, Ins makes it
    // A BC, and X fills the blank, giving AXBC with the cursor in cell 3.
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
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ask(row.proposal, row.width, row.keys), row.answer);
        EXPECT_TRUE(answered);
        if (row.shown != nullptr) {
            EXPECT_EQ(row_text(bottom()), row.shown);
        }
        // Position 1 is the column FIELD itself, hence the minus one.
        expect_cursor_at(FIELD + row.position - 1);
        EXPECT_EQ(bells, row.bells);
        EXPECT_EQ(cell_attr(bottom(), FIELD), colour_table[49]);
    }
}

TEST_F(PromptTest, KeysThatAreNotCharactersNeverEnterATextField)
{
    // Every key with a code of its own but no editing action in the field.
    const std::string keys = "<F1><F2><F3><F4><F5><F6><F7><F8><A-F3><A-F4><A-F5><A-F6><A-F7><A-F9><A-F10>"
                             "<END><TAB><BTAB><PGUP><PGDN><UP><DOWN><C-A><C-Z>";
    // The number of keys in the string above, each of which must ring once. It has to change along
    // with that string.
    constexpr int KEYS = 24;
    struct Row {
        const char* name;
        Field field;
        const char* proposal;
        std::string keys;
        const char* answer;
        bool answered;
        int position; // of the cursor at the end, 1 for the first cell
        int bells;
        int next; // the key left for the caller, or 0
    };
    // In a text field Esc ends the prompt with an empty answer and false, leaving the following
    // key unread. In a KEY_CODES field it is stored as a character and only Enter ends the input.
    // The 24 keys are typed between A and B: the answer AB and the cursor in cell 3 show that none
    // of them entered the field or moved the cursor.
    const Row rows[] = {
        {"Esc gives the question up at once", Field::TEXT, "", "<ESC>X", "", false, 1, 0, 'X'},
        {"Esc drops both the proposal and what was typed", Field::TEXT, "ABC", "XY<ESC><ENTER>", "", false,
         3, 0, KEY_ENTER},
        {"the other keys ring and change nothing", Field::TEXT, "", "A" + keys + "B<ENTER>", "AB", true, 3,
         KEYS, 0},
        {"CP437 letters above 127 are typed", Field::TEXT, "", "<#132><#142><#148><#129><#184><ENTER>",
         "\x84\x8e\x94\x81\xb8", true, 6, 0, 0},
        {"a setting stores Esc as the byte 128", Field::KEY_CODES, "", "<ESC><ENTER>", "\x80", true, 2, 0, 0},
        {"a setting stores the other keys as their codes", Field::KEY_CODES, "",
         "<F1><END><TAB><PGUP><F2><UP><DOWN><ENTER>", "\x90\xba\t\x02\x01\x1e\x1f", true, 8, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ask(row.proposal, 8, row.keys, row.field), row.answer);
        EXPECT_EQ(answered, row.answered);
        expect_cursor_at(FIELD + row.position - 1);
        EXPECT_EQ(bells, row.bells);
        // Zero means nothing is left in the script, so no key may be read then.
        if (row.next != 0) {
            EXPECT_EQ(read_key(""), row.next);
        }
    }
}

TEST_F(PromptTest, AQuestionTooLongForTheRowIsFittedToIt)
{
    const std::string deep = "C:\\DATA\\PROJECTS\\2024\\REPORTS\\QUARTER1\\SUMMARY.TXT";
    struct Row {
        const char* name;
        std::string question;
        int width;
        const char* hint;
        std::string shown; // the bottom row, the proposal Y in the field
        int field;         // the column of the first field cell
    };
    // Question, field, star and the hint with its blank share 80 columns. With a field of 10 and
    // no hint, 80 - 10 - 1 leaves 69 for the question: a blank and 68 Qs, so the field starts in
    // column 70. A field of 200 shrinks to 79 cells and the star, which leaves no column for the
    // question or the hint.
    const Row rows[] = {
        {"a long path loses its middle levels", " Are you sure you want to delete " + deep + " ? ", 1,
         "(Yes/No)", " Are you sure you want to delete C:\\DATA\\...\\QUARTER1\\SUMMARY.TXT ? Y* (Yes/No)", 69},
        {"a question without a path loses its end", " " + std::string(100, 'Q') + " ? ", 10, "",
         " " + std::string(68, 'Q') + "Y         *", 70},
        {"a wide field takes room from the path, the hint keeps its place", " Move " + deep + " to ? ", 30,
         "(hint)", " Move C:\\DATA\\...\\SUMMARY.TXT to ? Y" + std::string(29, ' ') + "* (hint)", 36},
        {"a field wider than the row is narrowed to it, the hint and question give way", " Which ? ", 200,
         "(hint)",
         "Y" + std::string(78, ' ') + "*", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // These two rows would move or be overwritten if the prompt scrolled or ran over the edge.
        write_at("HEADER", 6, 32, 1, 1);
        write_at("above", 5, 32, bottom() - 1, 1);
        EXPECT_EQ(ask("Y", row.width, "<ENTER>", Field::TEXT, row.question.c_str(), row.hint), "Y");
        EXPECT_EQ(row_text(1), "HEADER");
        EXPECT_EQ(row_text(bottom() - 1), "above");
        EXPECT_EQ(row_text(bottom()), row.shown);
        expect_cursor_at(row.field);
        // The last opening bracket is where the hint starts; rows whose hint gave way or was never
        // there are skipped. Adding one turns the index into a column.
        if (size_t hint_at = row.shown.rfind('('); hint_at != std::string::npos) {
            EXPECT_EQ(cell_attr(bottom(), static_cast<int>(hint_at) + 1), colour_table[49]);
        }
    }
}

TEST_F(PromptTest, FittingAQuestionShortensItsLongestPathFirst)
{
    struct Row {
        const char* name;
        std::string question;
        size_t room;
        std::string fitted;
    };
    // Whole levels go first, from the middle: in the second row the question has 43 characters,
    // dropping BBBB and CCCC for three dots brings it to exactly 37. Without levels to drop,
    // characters go: a room of 20 less the dots leaves 17, the first 8 and the last 9 of the path.
    // If even that cannot help, the end of the question is cut.
    const Row rows[] = {
        {"a question that fits is kept", " Copy C:\\A\\B.TXT to ? ", 22, " Copy C:\\A\\B.TXT to ? "},
        {"the drive, its first level and the last levels stay", " Copy C:\\AAAA\\BBBB\\CCCC\\LAST\\NAME.TXT to ? ",
         37, " Copy C:\\AAAA\\...\\LAST\\NAME.TXT to ? "},
        {"a first level too long to keep goes too", "C:\\" + std::string(30, 'L') + "\\B\\NAME.TXT", 20,
         "C:\\...\\B\\NAME.TXT"},
        {"a path without levels to spare loses characters from its middle",
         "C:\\" + std::string(40, 'A') + ".TXT", 20, "C:\\AAAAA...AAAAA.TXT"},
        {"of two paths the longer is shortened", " C:\\A\\B.TXT onto C:\\LONG\\LONGER\\LONGEST\\X.TXT ? ", 40,
         " C:\\A\\B.TXT onto C:\\LONG\\...\\X.TXT ? "},
        {"a path too short to give the room leaves the end cut", " Delete C:\\A.TXT now or never ? ", 12,
         " Delete C:\\A"},
        {"no room at all", " Q ? ", 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fit_question(row.question, row.room), row.fitted);
    }
}

TEST_F(PromptTest, AQuestionThatFillsTheRowStaysOnIt)
{
    // The load question: 17 characters, 62 cells and the star make 80.
    write_at("above", 5, 32, bottom() - 1, 1);
    set_keys("AB<ENTER>");
    set_cursor(bottom(), 1);
    // Holds the 62 cells and the closing null; the empty string means there is no proposal.
    char answer[65] = "";
    prompt_line(" Files to load ? ", answer, 62, Field::TEXT);
    EXPECT_STREQ(answer, "AB");
    // The two letters and 60 blanks fill the 62 cells, so the star lands in column 80. Writing
    // there must not scroll, which the row above would show.
    EXPECT_EQ(row_text(bottom()), " Files to load ? AB" + std::string(60, ' ') + "*");
    EXPECT_EQ(row_text(bottom() - 1), "above");
}

} // namespace
} // namespace fh
