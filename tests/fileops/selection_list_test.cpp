#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "browser/history.h"
#include "console/keyboard.h"
#include "fileops/selection_list.h"
#include "filelist/file_table.h"
#include "filelist/sorting.h"
#include "frame/host_link.h"
#include "platform/console_input.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

// F4 over a history of `count` earlier selections C:\S01\*.* ... (the
// newest last), in a window of 20 list rows, from an empty list of C:\*.*.
class SelectionListTest : public ArenaTest {
protected:
    void SetUp() override
    {
        ArenaTest::SetUp();
        HostOptions o;
        o.rows = 21;
        start(o);
        init_settings();
        // The first node is a placeholder that stands for no selection; counting starts at the
        // node after it, and an empty history has head and tail on the same node.
        history_head = new_selection_node();
        history_tail = history_head;
        snprintf(current_filespec, sizeof current_filespec, "C:\\*.*");
    }
    void TearDown() override
    {
        release_history();
    }
    void remember(int count)
    {
        for (int i = 1; i <= count; ++i) {
            ASSERT_EQ(append_selection(filespec(i).c_str(), "", "", ""), 1);
        }
    }
    static std::string filespec(int i)
    {
        char text[16];
        snprintf(text, sizeof text, "C:\\S%02d\\*.*", i);
        return text;
    }
    // Plays `notation` and notes the screen rows as they stand at its first key.
    void keys_noting_screen(const std::string& notation)
    {
        set_keys(notation);
        script = script_key_source();
        noting = this;
        console_use({script.waiting, read_noting});
    }
    int history_length() const
    {
        int n = 0;
        for (SelectionNode* s = history_head->next; s != nullptr; s = s->next) {
            ++n;
        }
        return n;
    }

    std::vector<std::string> screen;

private:
    static int read_noting()
    {
        if (noting != nullptr) {
            // Screen rows count from 1 but the vector from 0, so screen[n] holds row n + 1.
            for (int row = 1; row <= bottom_row(); ++row) {
                noting->screen.push_back(noting->row_text(row));
            }
            // Cleared after the first key so that later reads leave the noted screen alone.
            noting = nullptr;
        }
        return script.read();
    }
    static inline SelectionListTest* noting = nullptr;
    static inline KeySource script{};
};

TEST_F(SelectionListTest, TwoColumnsOfTheNewestAreListedAndOnlyTheyCanBeChosen)
{
    remember(45);
    keys_noting_screen("<ENTER>");
    EXPECT_EQ(choose_selection(), 1);
    ASSERT_EQ(screen.size(), 23u);
    EXPECT_EQ(screen[1], " List of directory and file selections:");
    auto column = [this](int row, int first) {
        std::string text = screen[static_cast<size_t>(row)].substr(static_cast<size_t>(first), 40);
        // Trims the padding on the right; for a blank column npos + 1 wraps to 0 and the result is
        // empty.
        return text.erase(text.find_last_not_of(' ') + 1);
    };
    // Number n shows S(46 - n): 1 is S45, 20 is S26, 21 starts the second column with S25, and 40
    // is S06. Two columns of 20 leave no room for the five oldest.
    EXPECT_EQ(column(2, 0), "   1  C:\\S45\\*.*");
    EXPECT_EQ(column(21, 0), "  20  C:\\S26\\*.*");
    EXPECT_EQ(column(2, 40), "  21  C:\\S25\\*.*");
    EXPECT_EQ(column(21, 40), "  40  C:\\S06\\*.*"); // S05 ... S01 are cut
    EXPECT_EQ(screen[22], " Select directory by number :   *");
    struct Row {
        const char* answer;
        int result;
        const char* filespec; // current afterwards
    };
    // The valid answer stands last because it changes the current selection, which the refused
    // answers before it must leave at C:\*.*.
    const Row rows[] = {
        {"0", 1, "C:\\*.*"},  {"-1", 1, "C:\\*.*"}, {"x", 1, "C:\\*.*"},
        {"41", 1, "C:\\*.*"}, {"", 1, "C:\\*.*"},   {"40", 0, "C:\\S06\\*.*"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        set_keys(std::string(row.answer) + "<ENTER>");
        EXPECT_EQ(choose_selection(), row.result);
        EXPECT_STREQ(current_filespec, row.filespec);
    }
    // 45 remembered plus the one just left; the five refused answers added nothing.
    EXPECT_EQ(history_length(), 46); // the selection left joined the history
    EXPECT_STREQ(history_tail->filespec, "C:\\*.*");
    // A selection whose drive is gone is refused after its message.
    ASSERT_EQ(append_selection("Q:\\GONE\\*.*", "", "", ""), 1);
    // The newest selection is number 1, so this picks the one on Q:, and the second ENTER answers
    // the message.
    set_keys("1<ENTER><ENTER>");
    EXPECT_EQ(choose_selection(), 1);
    EXPECT_STREQ(current_filespec, "C:\\S06\\*.*");
}

// Every key comes only after the module has waited as long as a header
// refresh takes.
struct SlowKeys {
    KeySource script{};
    int idle_polls = 0;
    std::function<void()> at_read; // looks at the screen as each key is read
};
SlowKeys slow;

class SystemCommandTest : public ArenaTest {
protected:
    void SetUp() override
    {
        ArenaTest::SetUp();
        HostOptions o;
        o.program_dir = FH_BIN_DIR; // COMMAND.COM
        start(o);
    }
    void keys_each_after_a_header_refresh(const std::string& notation)
    {
        set_keys(notation);
        slow.script = script_key_source();
        console_use({waiting, read});
    }

private:
    static bool waiting(int idle_ms)
    {
        if (slow.idle_polls > 0) {
            --slow.idle_polls;
            return false;
        }
        return slow.script.waiting(idle_ms);
    }
    static int read()
    {
        slow.idle_polls = KEYBOARD_HEADER_POLLS;
        if (slow.at_read) {
            slow.at_read();
        }
        return slow.script.read();
    }
};

TEST_F(SystemCommandTest, ThePressAnyKeyWaitLeavesTheCommandsFirstLineInSight)
{
    keys_each_after_a_header_refresh("ECHO first line<ENTER>x");
    std::string first_row, third_row; // as the key that ends the wait is read
    slow.at_read = [&] {
        first_row = row_text(1);
        third_row = row_text(3);
    };
    run_system_command();
    slow.at_read = nullptr;
    EXPECT_EQ(first_row.substr(0, 10), "first line");
    EXPECT_EQ(third_row.substr(0, 14), "Press any key!");
    // Then the list's screen is back, its header first.
    EXPECT_EQ(row_text(1).substr(0, 19), "     1  1 TAVIK 61B");
}

} // namespace
} // namespace fh
