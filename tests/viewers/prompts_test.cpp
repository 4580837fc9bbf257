/*
 * Plays typed keys into the browse loop and checks what the load, sort and grouping questions
 * leave behind. open() loads C:\DATA into the global file table, browse() queues keys and runs
 * browse_loop until it returns an outcome, and left() and files() then read the history and the
 * order of the table. F8 at the end of a key string yields RESTORE_PATH, an accepted load answer
 * RELOAD. Rows of a test share one fixture, so open() releases the previous table and forget()
 * empties the history between them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "browser/browse_screen.h"
#include "browser/command_loop.h"
#include "browser/cursor.h"
#include "browser/history.h"
#include "console/screen.h"
#include "filelist/file_table.h"
#include "filelist/sorting.h"
#include "frame/host_link.h"
#include "viewers/prompts.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

using Left = std::pair<std::string, std::string>; // filespec and last file of a node

// C:\DATA holds A.EDT (3 bytes), B.QDA (1) and C.TXT (2); C:\TEMP holds X.TXT.
class PromptsTest : public ArenaTest {
protected:
    void SetUp() override
    {
        ArenaTest::SetUp();
        init_settings();
        // The first node is a permanent head that holds no selection: left() starts behind it and
        // forget() stops at it.
        history_head = new_selection_node();
        history_tail = history_head;
        slots.assign(static_cast<size_t>(window_rows), nullptr);
        // page_index borrows the storage of slots, so the vector must not be resized while it is
        // in use.
        page_index = slots.data();
        mkdir((temp_dir + "/DATA").c_str(), 0755);
        mkdir((temp_dir + "/TEMP").c_str(), 0755);
        make("DATA/A.EDT", 3);
        make("DATA/B.QDA", 1);
        make("DATA/C.TXT", 2);
        make("TEMP/X.TXT", 1);
    }
    void TearDown() override
    {
        close();
        release_history();
        page_index = nullptr;
        where_mode = false;
    }
    void make(const std::string& path, size_t size)
    {
        std::ofstream(temp_dir + "/" + path) << std::string(size, 'x');
    }
    void open(const char* sort, const char* grouping)
    {
        close();
        snprintf(sort_spec, sizeof sort_spec, "%s", sort);
        snprintf(grouping_spec, sizeof grouping_spec, "%s", grouping);
        ASSERT_EQ(select_filespec("C:\\DATA"), 1);
        ASSERT_GT(load_directory(), 0);
        // Grouping works on the sorted table, so within a group the files keep the sort order.
        sort_file_table();
        group_file_table();
    }
    void close()
    {
        // Only a table with records is handed to free_file_table; the list of search results that
        // one test supplies itself must not be.
        if (file_table != nullptr && table_records > 0) {
            free_file_table();
        }
        file_table = nullptr;
        entry_count = table_records = dir_count = 0;
    }
    BrowseOutcome browse(const std::string& keys)
    {
        set_keys(keys);
        return browse_loop();
    }
    std::vector<Left> left()
    {
        std::vector<Left> out;
        for (SelectionNode* n = history_head->next; n != nullptr; n = n->next) {
            out.emplace_back(n->filespec, n->last_file);
        }
        return out;
    }
    void forget()
    {
        // This relies on unlink_selection moving history_tail back to the previous node; otherwise
        // the loop would not end.
        while (history_tail != history_head) {
            unlink_selection(history_tail);
        }
    }
    std::vector<std::string> files()
    {
        std::vector<std::string> out;
        // Directories, among them "..", stand in front of the files and are skipped.
        for (int i = dir_count; i < entry_count; ++i) {
            out.emplace_back(file_table[i].name);
        }
        return out;
    }
    int bottom() const
    {
        return window_rows + 2;
    }

    std::vector<FileEntry*> slots;
};

TEST_F(PromptsTest, LoadLeavesForTheAnswerAndRecordsTheSelectionLeft)
{
    struct Row {
        const char* name;
        const char* keys;
        BrowseOutcome want;
        std::vector<Left> want_left;
        const char* want_data_path;
        const char* want_selection; // current_filespec once the main loop has selected it
        int want_marks;
    };
    // The cursor starts on "..", so one <DOWN> reaches A.EDT. There "+" marks the file and steps
    // on, which is why B.QDA is recorded as the last file with one mark. In the last row, k
    // answers the wait after the message about the unresolved name.
    const Row rows[] = {
        {"an empty answer keeps the list, its marks and its cursor", "<DOWN>+L<ENTER><F8>",
         BrowseOutcome::RESTORE_PATH, {{"C:\\DATA\\*.*", "B.QDA"}}, "C:\\DATA\\", "C:\\DATA\\*.*",
         1},
        {"a directory from the root of the drive", "<DOWN>L\\TEMP<ENTER>", BrowseOutcome::RELOAD,
         {{"C:\\DATA\\*.*", "A.EDT"}}, "C:\\TEMP\\", "C:\\TEMP\\*.*", 0},
        {"a lower-case pattern", "Lc:\\temp\\*.txt<ENTER>", BrowseOutcome::RELOAD,
         {{"C:\\DATA\\*.*", ".."}}, "C:\\TEMP\\", "C:\\TEMP\\*.TXT", 0},
        {"a name relative to the current directory", "L..\\TEMP<ENTER>", BrowseOutcome::RELOAD,
         {{"C:\\DATA\\*.*", ".."}}, "C:\\TEMP\\", "C:\\TEMP\\*.*", 0},
        {"an answer that does not resolve changes nothing", "<DOWN>+LQ:\\X<ENTER>k<F8>",
         BrowseOutcome::RESTORE_PATH, {{"C:\\DATA\\*.*", "B.QDA"}}, "C:\\DATA\\", "C:\\DATA\\*.*",
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        open("NAME", "");
        BrowseOutcome outcome = browse(row.keys);
        EXPECT_EQ(outcome, row.want);
        EXPECT_EQ(left(), row.want_left);
        EXPECT_STREQ(data_path, row.want_data_path);
        EXPECT_EQ(marked_count, row.want_marks);
        // The answer has already moved data_path, but the filespec still has to be selected. This
        // call does the main loop's part, after which the lower-case pattern reads C:\TEMP\*.TXT.
        if (outcome == BrowseOutcome::RELOAD) {
            EXPECT_EQ(select_filespec(current_filespec), 1);
        }
        EXPECT_STREQ(current_filespec, row.want_selection);
        forget();
        // Returns to the root, so the next row starts from the same place whatever this one
        // selected.
        ASSERT_EQ(select_filespec("C:\\"), 1);
    }
}

TEST_F(PromptsTest, LoadFromAnEmptyListRecordsAnEmptyLastFile)
{
    ASSERT_EQ(select_filespec("C:\\DATA"), 1);
    EXPECT_EQ(browse("L\\TEMP<ENTER>"), BrowseOutcome::RELOAD);
    EXPECT_EQ(left(), (std::vector<Left>{{"C:\\DATA\\*.*", ""}}));
}

TEST_F(PromptsTest, LoadInWhereResultsProposesTheResultsDirectoryAndRecordsNothing)
{
    char data_dir[] = "C:\\DATA\\";
    char temp_dir_name[] = "C:\\TEMP\\";
    char summary[] = "x";
    std::vector<FileEntry> results(2, FileEntry{});
    snprintf(results[0].name, sizeof results[0].name, "A.EDT");
    results[0].directory = data_dir;
    snprintf(results[1].name, sizeof results[1].name, "X.TXT");
    results[1].directory = temp_dir_name;
    for (FileEntry& e : results) {
        e.summary = summary;
        e.search_order = 2;
        e.month = e.day = 1;
    }
    // The table belongs to the test's vector. It is taken out of file_table again after browsing,
    // so TearDown finds nothing to free.
    file_table = results.data();
    entry_count = 2;
    where_mode = true;
    // The cursor is on the second result, so an empty answer accepts that entry's own directory,
    // C:\TEMP.
    EXPECT_EQ(browse("<DOWN>L<ENTER>"), BrowseOutcome::RELOAD);
    file_table = nullptr;
    entry_count = 0;
    EXPECT_FALSE(where_mode);
    EXPECT_TRUE(left().empty());
    EXPECT_STREQ(current_filespec, "C:\\TEMP\\*.*");
    EXPECT_STREQ(data_path, "C:\\TEMP\\");
}

TEST_F(PromptsTest, SortAndGroupingAnswersReorderTheListFromItsFirstEntry)
{
    struct Row {
        const char* name;
        const char* sort;
        const char* grouping;
        std::string keys;
        const char* want_sort;
        std::string want_grouping;
        std::vector<std::string> want_files;
    };
    // A, B and C have 3, 1 and 2 bytes, so -SIZE gives A, C, B. SIZEXY is cut to SIZEX by the
    // field and is still taken as SIZE. Under TXT,QDA the named types come first, in that order,
    // and A.EDT follows. Thirty-one E match no file, so the name order stands.
    const Row rows[] = {
        {"a descending sort typed in lower case", "SIZE", "", "<DOWN><DOWN>S-size<ENTER><F8>",
         "-SIZE", "", {"A.EDT", "C.TXT", "B.QDA"}},
        {"the sort field holds five characters", "", "", "S<C-END>SIZEXY<ENTER><F8>", "SIZE", "",
         {"B.QDA", "C.TXT", "A.EDT"}},
        {"an answer without a keyword is reported and dropped", "NAME", "",
         "<DOWN>S<ESC><ENTER>k<F8>", "", "", {"A.EDT", "B.QDA", "C.TXT"}},
        {"an unchanged sort still sorts from the first entry", "NAME", "", "<DOWN><DOWN>S<ENTER><F8>",
         "NAME", "", {"A.EDT", "B.QDA", "C.TXT"}},
        {"a cleared grouping leaves the sort alone", "NAME", "QDA", "<DOWN>G<C-END><ENTER><F8>",
         "NAME", "", {"A.EDT", "B.QDA", "C.TXT"}},
        {"a grouping typed in lower case", "NAME", "", "<DOWN>Gtxt,qda<ENTER><F8>", "NAME",
         "TXT,QDA", {"C.TXT", "B.QDA", "A.EDT"}},
        {"the grouping field holds 31 characters", "NAME", "",
         "G" + std::string(35, 'e') + "<ENTER><F8>", "NAME", std::string(31, 'E'),
         {"A.EDT", "B.QDA", "C.TXT"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        open(row.sort, row.grouping);
        EXPECT_EQ(browse(row.keys), BrowseOutcome::RESTORE_PATH);
        EXPECT_STREQ(sort_spec, row.want_sort);
        EXPECT_EQ(grouping_spec, row.want_grouping);
        EXPECT_EQ(files(), row.want_files);
        // F8 records the entry under the cursor, so ".." here shows that the answer took the
        // cursor back to the top.
        EXPECT_STREQ(history_tail->last_file, "..");
        forget();
    }
}

TEST_F(PromptsTest, TheQuestionsStandOnTheBottomRowAndHideTheTotals)
{
    struct Row {
        const char* name;
        void (*ask)();
        std::string shown;
        int hint_colour; // at column 14, where the hint begins; 0 for none
    };
    // The sort field is five wide: it fills columns 7 to 11 behind " SORT=", the star is in 12 and
    // the hint begins in 14. The grouping field is 31 wide, so seven characters are followed by 24
    // blanks.
    const Row rows[] = {
        {"sort", sort_prompt,
         " SORT=SIZE * (One of: DOS,DATE,TIME,SIZE,NAME,TYPE. Descending: e.g. -DATE.)", 49},
        {"grouping", grouping_prompt, " GROUPING=EDT,QDA" + std::string(31 - 7, ' ') + "*", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        snprintf(sort_spec, sizeof sort_spec, "SIZE");
        snprintf(grouping_spec, sizeof grouping_spec, "EDT,QDA");
        // Gives the question something to hide: the text must be gone from row 2 afterwards, while
        // its colour stays.
        write_at("Totals", 6, 55, 2, 1);
        set_keys("<ENTER>");
        row.ask();
        EXPECT_EQ(row_text(bottom()), row.shown);
        if (row.hint_colour != 0) {
            EXPECT_EQ(cell_attr(bottom(), 14), colour_table[row.hint_colour]);
        }
        EXPECT_EQ(row_text(2), "");
        EXPECT_EQ(cell_attr(2, 1), colour_table[55]);
        EXPECT_STREQ(sort_spec, "SIZE");
        EXPECT_STREQ(grouping_spec, "EDT,QDA");
    }
}

} // namespace
} // namespace fh
