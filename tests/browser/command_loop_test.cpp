/*
 * Drives browse_loop with scripted keys over real files in a temporary directory and checks the
 * outcome, the painted screen, the file table and the history list it leaves. A test normally
 * fills the table with open(), may append history nodes for the loop to find, and then calls
 * browse() with keys that end in one that leaves the loop. Many scripts end with F8 because the
 * node it appends names the entry under the cursor, which makes the cursor visible from outside.
 * The table, the history and the page index are globals, so begin() and end() set them up and
 * clear them, and forget() empties the history between the rows of a test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "browser/browse_screen.h"
#include "browser/command_loop.h"
#include "browser/cursor.h"
#include "browser/history.h"
#include "console/keyboard.h"
#include "filelist/file_table.h"
#include "filelist/sorting.h"
#include "frame/host_link.h"
#include "frame/sheet_options.h"
#include "platform/bios.h"
#include "platform/console_input.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

// A key source over the script that lets every key keep the module waiting
// long enough for a header refresh, and notes the bottom row at that moment:
// the status line the user sees while the key is awaited.
struct StatusRecorder {
    // The scripted source that gets each poll and read once the recorder has done its own part.
    KeySource script{};
    // Polls still to be answered with "no key" before the script is asked.
    int idle_polls = 0;
    // Set when the row for the awaited key is stored, so that further polls for the same key add
    // no second entry.
    bool noted = false;
    std::vector<std::string> bottom_rows;
};
// The two functions below have no parameter through which a recorder could be handed in, so they
// share this one; the test resets it for each row.
StatusRecorder recorder;

std::string bottom_row()
{
    std::string text;
    // A row takes 160 bytes, 80 cells of a character and an attribute. With 23 window rows the
    // offset is 24 * 160, the 25th row of the screen.
    const uint8_t* cells = video_cells() + (window_rows + 1) * 160;
    for (int c = 0; c < 80; ++c) {
        // Even bytes hold the characters; the attributes between them are skipped.
        text += static_cast<char>(cells[c * 2]);
    }
    return text;
}

// Holds a key back for the number of polls set, then stores the bottom row once and lets the
// script answer. The row is taken at the last moment before the key can be seen, when the loop has
// finished painting for it.
bool recorder_waiting(int idle_ms)
{
    if (recorder.idle_polls > 0) {
        --recorder.idle_polls;
        return false;
    }
    if (!recorder.noted) {
        recorder.noted = true;
        recorder.bottom_rows.push_back(bottom_row());
    }
    return recorder.script.waiting(idle_ms);
}

// Rearms the countdown before handing out a key, so that the next key is held back as well. The
// first key has no read before it, which is why the test sets idle_polls itself.
int recorder_read()
{
    recorder.idle_polls = KEYBOARD_HEADER_POLLS;
    recorder.noted = false;
    return recorder.script.read();
}

class CommandLoopTest : public ArenaTest {
protected:
    void SetUp() override
    {
        ArenaTest::SetUp();
        begin({});
        mkdir((temp_dir + "/DATA").c_str(), 0755);
    }
    void TearDown() override
    {
        end();
    }
    // A run's start with `sheet` lines after the activated line.
    void begin(std::vector<std::string> sheet)
    {
        HostOptions o;
        o.program_dir = FH_BIN_DIR; // COMMAND.COM, for the copies
        o.sheet = {"FH"};
        o.sheet.insert(o.sheet.end(), sheet.begin(), sheet.end());
        start(o);
        collect_specifications(1);
        upcase_specifications(spec_count);
        init_settings();
        // The head stands for no recorded selection: left() and forget() begin behind it, and a
        // tail equal to the head means an empty history.
        history_head = new_selection_node();
        history_tail = history_head;
        // page_index points into this vector, so the vector must not be resized while the loop
        // runs.
        slots.assign(static_cast<size_t>(window_rows), nullptr);
        page_index = slots.data();
    }
    void end()
    {
        // Only a table that holds records is freed; the empty-list test leaves a null one.
        if (file_table != nullptr && table_records > 0) {
            free_file_table();
        }
        file_table = nullptr;
        entry_count = table_records = 0;
        release_history();
        page_index = nullptr;
        // Without this, a test that ends on Where results would hand the mode on to the next one.
        where_mode = false;
    }
    void make(const std::string& path, size_t size = 1)
    {
        // The temporary stream closes at the end of the statement, so the file has its full size
        // on disk when make() returns.
        std::ofstream(temp_dir + "/" + path) << std::string(size, 'x');
    }
    void make_numbered(int count)
    {
        for (int i = 1; i <= count; ++i) {
            char name[16];
            // Two digits keep name order and number order the same; from 101 files on the names
            // would repeat, E01 again for 101.
            snprintf(name, sizeof name, "DATA/E%02d.TXT", i % 100);
            make(name);
        }
    }
    // The main loop's part: select, read, sort and group.
    void open(const char* filespec)
    {
        // Lets a test call open() once per row without keeping the table of the row before.
        if (file_table != nullptr) {
            free_file_table();
        }
        // A fatal assertion in a helper leaves only the helper, so after a failure here the test
        // still goes on to its next statement.
        ASSERT_EQ(select_filespec(filespec), 1);
        ASSERT_GT(load_directory(), 0);
        // The table is sorted before it is grouped, so that the entries within a group can keep
        // the sort's order.
        sort_file_table();
        group_file_table();
    }
    // The script needs a key that makes browse_loop return, since nothing else here ends the loop.
    BrowseOutcome browse(const std::string& keys)
    {
        set_keys(keys);
        return browse_loop();
    }
    // The last file of each selection left, oldest first; checks the links
    // both ways on the walk.
    std::vector<std::string> left()
    {
        std::vector<std::string> out;
        SelectionNode* prev = history_head;
        for (SelectionNode* n = history_head->next; n != nullptr; prev = n, n = n->next) {
            EXPECT_EQ(n->prev, prev);
            out.emplace_back(n->last_file);
        }
        // With no nodes prev is still the head, so this also checks that an empty history has its
        // tail on the head.
        EXPECT_EQ(history_tail, prev);
        return out;
    }
    // Removes nodes from the new end backwards. It depends on unlink_selection moving history_tail
    // to the node before; otherwise the loop would not end.
    void forget()
    {
        while (history_tail != history_head) {
            unlink_selection(history_tail);
        }
    }
    // The list row (0-based) painted in the cursor's colour, -1 for none or several.
    int cursor_on_screen()
    {
        // -1 means no row yet and -2 more than one; once -2 is reached further matches keep it,
        // and both come back as -1.
        int found = -1;
        for (int k = 0; k < window_rows - 1; ++k) {
            // List row k is screen row k + 3, below the header rows. One column inside the name is
            // enough to tell the cursor's colour.
            if (cell_attr(k + 3, 5) == colour_table[95]) {
                found = found == -1 ? k : -2;
            }
        }
        return found < 0 ? -1 : found;
    }
    // The name shown on list row k.
    std::string listed(int k)
    {
        // With k at -1, from a cursor that was not found, this reads the totals on screen row 2,
        // so the caller's comparison with a file name fails.
        std::string text = row_text(k + 3);
        // The name begins in the second column and ends at the next blank: " E01.TXT " has that
        // blank at 8, which gives 7 characters.
        return text.substr(1, text.find(' ', 1) - 1);
    }

    std::vector<FileEntry*> slots;
};

// The page is found by steps of 21 lines, one less than the 22 list rows, so the tops are at
// positions 0, 21 and 42. E42 fits the second page's bottom row (42 - 21 = 21) and stays there,
// while E43 needs the third page and stands on row 43 - 42 = 1.
TEST_F(CommandLoopTest, ARevisitedDirectoryPutsTheCursorOnThePageWherePagingMeetsIt)
{
    // The tops and rows in the table hold for this window height only.
    ASSERT_EQ(window_rows, 23);
    make_numbered(49);
    struct Row {
        const char* name;
        const char* last_file; // En stands at list position n, ".." at 0
        const char* want_top;
        int want_row;
    };
    const Row rows[] = {
        {"the first page's bottom row", "E21.TXT", "..", 21},
        {"the second page's second row", "E22.TXT", "E21.TXT", 1},
        {"the second page's bottom row", "E42.TXT", "E21.TXT", 21},
        {"the third page's second row", "E43.TXT", "E42.TXT", 1},
        {"the last entry", "E49.TXT", "E42.TXT", 7},
        {"an entry of the first page", "E05.TXT", "..", 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        snprintf(sort_spec, sizeof sort_spec, "NAME");
        open("C:\\DATA");
        // This is the node browse_loop looks up at its start; it is appended after open() and
        // before browse().
        ASSERT_EQ(append_selection("C:\\DATA\\*.*", row.last_file, "NAME", ""), 1);
        EXPECT_EQ(browse("<F8>"), BrowseOutcome::RESTORE_PATH);
        EXPECT_EQ(listed(0), row.want_top);
        EXPECT_EQ(cursor_on_screen(), row.want_row);
        EXPECT_EQ(listed(row.want_row), row.last_file);
        EXPECT_EQ(left(), std::vector<std::string>{row.last_file}); // the F8 node alone
        forget();
    }
}

// After D or M the list is compacted and the cursor goes where the
// operation chose; F8 then records the entry under the cursor.
TEST_F(CommandLoopTest, AfterAFileCommandTheCursorAndTheListAreWhereTheyShouldBe)
{
    // The scripts mark with + and confirm with ENTER. In "<DOWN>++<UP>D" the marks fall on E01 and
    // E02, the cursor has moved on to E03 and UP puts it back on the marked E02; both go and E03
    // takes the cursor. In "<END><UP>++D" E04 and E05 are marked, nothing follows them, and the
    // cursor falls back to E03.
    struct Row {
        const char* name;
        const char* keys;
        std::vector<std::string> want_files;
        const char* want_cursor;
    };
    // The list: "..", E01.TXT ... E05.TXT.
    const Row rows[] = {
        {"a file in the middle: the next one", "<DOWN><DOWN><DOWN>D<ENTER>",
         {"E01.TXT", "E02.TXT", "E04.TXT", "E05.TXT"}, "E04.TXT"},
        {"the last file: the one before", "<END>D<ENTER>", {"E01.TXT", "E02.TXT", "E03.TXT", "E04.TXT"}, "E04.TXT"},
        {"on a marked file: the next unmarked after it", "<DOWN>++<UP>D<ENTER>",
         {"E03.TXT", "E04.TXT", "E05.TXT"}, "E03.TXT"},
        {"on the last, marked: the nearest unmarked before it", "<END><UP>++D<ENTER>",
         {"E01.TXT", "E02.TXT", "E03.TXT"}, "E03.TXT"},
        {"a move of marked files: the unmarked current one stays", "<DOWN>++MC:\\OUT<ENTER><ENTER>",
         {"E03.TXT", "E04.TXT", "E05.TXT"}, "E03.TXT"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row deletes or moves files, so both directories are removed and the five files made
        // anew.
        std::filesystem::remove_all(temp_dir + "/DATA");
        std::filesystem::remove_all(temp_dir + "/OUT");
        mkdir((temp_dir + "/DATA").c_str(), 0755);
        make_numbered(5);
        snprintf(sort_spec, sizeof sort_spec, "NAME");
        open("C:\\DATA");
        EXPECT_EQ(browse(std::string(row.keys) + "<F8>"), BrowseOutcome::RESTORE_PATH);
        std::vector<std::string> files;
        // Directories lead the table and \"..\" counts as one, so the files start at dir_count.
        for (int i = dir_count; i < entry_count; ++i) {
            files.emplace_back(file_table[i].name);
        }
        EXPECT_EQ(files, row.want_files);
        // The recorded file and the painted cursor are checked apart: one comes from the table,
        // the other from the screen, and after the table is compacted they could disagree.
        EXPECT_STREQ(history_tail->last_file, row.want_cursor);
        EXPECT_EQ(listed(cursor_on_screen()), row.want_cursor);
        forget();
    }
}

TEST_F(CommandLoopTest, TheHistoryLookUpUsesOnlyTheNewestNodeOfTheDirectory)
{
    mkdir((temp_dir + "/DATA/SUB").c_str(), 0755);
    // The sizes 3, 1 and 2 make the order by size B, C, A and by falling size A, C, B, so neither
    // can be mistaken for the order by name.
    make("DATA/A.EDT", 3);
    make("DATA/B.QDA", 1);
    make("DATA/C.TXT", 2);
    struct Node {
        const char* filespec;
        const char* last_file;
        const char* sort;
        const char* grouping;
    };
    struct Row {
        const char* name;
        // Oldest first, in the order they are appended; the look up begins with the last.
        std::vector<Node> nodes;
        const char* want_cursor;
        const char* want_sort;
        const char* want_grouping;
        std::vector<std::string> want_left;  // before the F8 node
        std::vector<std::string> want_files; // the files' order; the directories lead
    };
    // With -SIZE alone the files stand A, C, B; the grouping QDA draws B.QDA to the front and
    // leaves A, C behind it. When the newest node of C:\DATA names a file that is gone, the look
    // up stops there: no node is removed, and sort and grouping stay as they were. C:\DATA\SUB
    // does not count as C:\DATA although its path begins the same.
    const Row rows[] = {
        {"the node brings back the cursor, the sort and the grouping and goes",
         {{"C:\\DATA\\*.*", "A.EDT", "-SIZE", "QDA"}},
         "A.EDT", "-SIZE", "QDA", {}, {"B.QDA", "A.EDT", "C.TXT"}},
        {"a file that is gone leaves the node and the cursor on the first row",
         {{"C:\\DATA\\*.*", "GONE.TXT", "-SIZE", "QDA"}},
         "..", "NAME", "", {"GONE.TXT"}, {"A.EDT", "B.QDA", "C.TXT"}},
        {"an older node of the directory is not looked at",
         {{"C:\\DATA\\*.*", "A.EDT", "-SIZE", ""}, {"C:\\DATA\\*.*", "GONE.TXT", "", ""}},
         "..", "NAME", "", {"A.EDT", "GONE.TXT"}, {}},
        {"nodes of other directories are passed over",
         {{"C:\\DATA\\*.*", "C.TXT", "SIZE", ""},
          {"C:\\DATA\\SUB\\*.*", "A.EDT", "", ""},
          {"C:\\OTHER\\*.*", "B.QDA", "", ""}},
         "C.TXT", "SIZE", "", {"A.EDT", "B.QDA"}, {"B.QDA", "C.TXT", "A.EDT"}},
        {"a pattern in the same directory counts",
         {{"C:\\DATA\\*.EDT", "B.QDA", "NAME", "TXT"}},
         "B.QDA", "NAME", "TXT", {}, {"C.TXT", "A.EDT", "B.QDA"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A node found in the row before may have changed both settings, so each row starts from
        // NAME and no grouping.
        snprintf(sort_spec, sizeof sort_spec, "NAME");
        grouping_spec[0] = '\0';
        open("C:\\DATA");
        for (const Node& n : row.nodes) {
            ASSERT_EQ(append_selection(n.filespec, n.last_file, n.sort, n.grouping), 1);
        }
        EXPECT_EQ(browse("<F8>"), BrowseOutcome::RESTORE_PATH);
        // F8 appends its node at the end, behind whatever the look up left.
        std::vector<std::string> want = row.want_left;
        want.emplace_back(row.want_cursor);
        EXPECT_EQ(left(), want);
        EXPECT_STREQ(history_tail->last_file, row.want_cursor);
        EXPECT_STREQ(history_tail->sort, row.want_sort);
        EXPECT_STREQ(history_tail->grouping, row.want_grouping);
        EXPECT_EQ(listed(cursor_on_screen()), row.want_cursor);
        // An empty want_files means that the row makes no claim about the order.
        if (!row.want_files.empty()) {
            std::vector<std::string> files;
            for (int i = dir_count; i < entry_count; ++i) {
                files.emplace_back(file_table[i].name);
            }
            EXPECT_EQ(files, row.want_files);
        }
        forget();
    }
}

TEST_F(CommandLoopTest, TheStatusLineAdvancesWithEachKeyButNotWithPrefixsOwn)
{
    for (int i = 1; i <= 3; ++i) {
        make("DATA/F" + std::to_string(i) + ".TXT");
    }
    struct Row {
        const char* name;
        const char* keys;
        std::vector<int> want; // the status line shown for each key
    };
    const Row rows[] = {
        {"plain keys", "abcd<F8>", {1, 2, 3, 1, 2}},
        {"PREFIX", "<F2>xy<F8>", {1, 4, 2, 3}},
        {"PREFIX and its DOWN", "a<F2><DOWN><F8>", {1, 2, 4, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        open("C:\\DATA");
        // The script is set first, then the recorder takes its source and is put in front of it.
        // browse() would set the keys too late for that order.
        set_keys(row.keys);
        recorder = {};
        recorder.script = script_key_source();
        recorder.idle_polls = KEYBOARD_HEADER_POLLS;
        console_use({recorder_waiting, recorder_read});
        EXPECT_EQ(browse_loop(), BrowseOutcome::RESTORE_PATH);
        std::vector<int> seen;
        for (const std::string& text : recorder.bottom_rows) {
            // 0 stays when the row matches none of the four lines, which no expected list
            // contains.
            int number = 0;
            for (int n = 1; n <= 4; ++n) {
                if (text == status_line(n)) {
                    number = n;
                }
            }
            seen.push_back(number);
        }
        EXPECT_EQ(seen, row.want);
    }
}

// The key after F2 is read and thrown away, so L opens no prompt and PGDN turns no page. In the
// last row the second F2 is the dropped key and DOWN is a plain one that reaches E01; had that F2
// started a new PREFIX, DOWN would have gone to the bottom row, E21.
TEST_F(CommandLoopTest, PrefixDropsAnyKeyButItsOwn)
{
    // More entries than the 22 list rows, so that a PGDN that got through would change the page.
    make_numbered(30);
    struct Row {
        const char* name;
        const char* keys;
        const char* want_cursor;
    };
    const Row rows[] = {
        {"a command letter", "<F2>L<F8>", ".."},
        {"a sort letter", "<F2>S<F8>", ".."},
        {"a paging key", "<F2><PGDN><F8>", ".."},
        {"PREFIX itself", "<F2><F2><DOWN><F8>", "E01.TXT"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        snprintf(sort_spec, sizeof sort_spec, "NAME");
        open("C:\\DATA");
        EXPECT_EQ(browse(row.keys), BrowseOutcome::RESTORE_PATH);
        EXPECT_STREQ(history_tail->last_file, row.want_cursor);
        EXPECT_EQ(listed(0), "..");
        EXPECT_EQ(marked_count, 0);
        forget();
    }
}

// With no entry under the cursor, F7 and F8 have no file to record and append nothing, while L
// still leaves one node. In "<F2><F8>" the F8 has to reach the loop: if PREFIX took it, no key
// would be left to leave with.
TEST_F(CommandLoopTest, AnEmptyListTakesOnlyTheKeysThatNeedNoEntry)
{
    mkdir((temp_dir + "/SUB").c_str(), 0755);
    struct Row {
        const char* name;
        const char* keys;
        BrowseOutcome want;
        size_t want_nodes;
    };
    const Row rows[] = {
        {"entry keys do nothing, F7 leaves without a node",
         "<DOWN><UP><PGDN><PGUP><HOME><END>+*-NnPp<RIGHT><LEFT><ENTER><ESC>SsGg<F7>",
         BrowseOutcome::KEEP_PATH, 0},
        {"F8 leaves without a node", "<F8>", BrowseOutcome::RESTORE_PATH, 0},
        {"PREFIX reads no second key", "<F2><F8>", BrowseOutcome::RESTORE_PATH, 0},
        {"L loads another selection", "L\\SUB<ENTER>", BrowseOutcome::RELOAD, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        file_table = nullptr;
        entry_count = table_records = dir_count = 0;
        EXPECT_EQ(browse(row.keys), row.want);
        EXPECT_EQ(left().size(), row.want_nodes);
        // After L the loop is left for another directory, so the totals are checked only for the
        // keys that stay with the empty list.
        if (row.want != BrowseOutcome::RELOAD) {
            EXPECT_EQ(row_text(2), " 0 files, 0 bytes.");
        }
        forget();
    }
}

// The list is \"..\", SUB, A.EDT, B.QDA, so no key, one DOWN, two DOWNs and END reach the four
// kinds of entry. The code is the kind's letter, an @ and the name, written only with TUTSTACK=1;
// the history node is appended in every row.
TEST_F(CommandLoopTest, LeavingRecordsTheSelectionAndTheTutstackCode)
{
    struct Row {
        const char* name;
        const char* sheet_line; // under the activated line
        const char* keys;
        BrowseOutcome want;
        const char* want_last;
        const char* want_code; // in tutstack_buffer
    };
    const Row rows[] = {
        {"a directory gives D@", "TUTSTACK=1", "<DOWN><F7>", BrowseOutcome::KEEP_PATH, "SUB",
         "D@SUB"},
        {"the parent gives D@ too", "TUTSTACK=1", "<F8>", BrowseOutcome::RESTORE_PATH, "..", "D@.."},
        {"a sheet gives E@", "TUTSTACK=1", "<DOWN><DOWN><F8>", BrowseOutcome::RESTORE_PATH,
         "A.EDT", "E@A.EDT"},
        {"any other file gives F@", "TUTSTACK=1", "<END><F7>", BrowseOutcome::KEEP_PATH, "B.QDA",
         "F@B.QDA"},
        {"TUTSTACK=0 writes no code", "TUTSTACK=0", "<END><F7>", BrowseOutcome::KEEP_PATH, "B.QDA",
         "untouched"},
        {"no TUTSTACK writes no code", "", "<END><F7>", BrowseOutcome::KEEP_PATH, "B.QDA",
         "untouched"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The sheet line is given at the start of a run, so each row ends the run and begins a new
        // one.
        end();
        begin({row.sheet_line});
        // From the second row on the directory may exist already; mkdir then fails and its result
        // is not needed.
        mkdir((temp_dir + "/DATA/SUB").c_str(), 0755);
        make("DATA/A.EDT");
        make("DATA/B.QDA");
        // Set after begin(), whose init_settings could otherwise replace them.
        snprintf(sort_spec, sizeof sort_spec, "NAME");
        snprintf(grouping_spec, sizeof grouping_spec, "EDT, QDA");
        // A marker that has to survive the rows that write no code.
        snprintf(tutstack_buffer, 80, "untouched");
        open("C:\\DATA");
        EXPECT_EQ(browse(row.keys), row.want);
        EXPECT_STREQ(tutstack_buffer, row.want_code);
        // Fatal, because without exactly one node the checks below would read the wrong one or the
        // head.
        ASSERT_EQ(left(), std::vector<std::string>{row.want_last});
        EXPECT_STREQ(history_tail->filespec, "C:\\DATA\\*.*");
        EXPECT_STREQ(history_tail->sort, "NAME");
        EXPECT_STREQ(history_tail->grouping, "EDT, QDA");
    }
}

TEST_F(CommandLoopTest, DownOnTheBottomRowScrollsThePageByOneLine)
{
    make_numbered(30);
    snprintf(sort_spec, sizeof sort_spec, "NAME");
    open("C:\\DATA");
    std::string keys;
    // 21 DOWNs take the cursor from \"..\" to the bottom row; the 22nd has no row left and moves
    // the top to position 1, which leaves E22 on row 21.
    for (int i = 0; i < 22; ++i) {
        keys += "<DOWN>";
    }
    EXPECT_EQ(browse(keys + "<F8>"), BrowseOutcome::RESTORE_PATH);
    EXPECT_EQ(listed(0), "E01.TXT");
    EXPECT_EQ(cursor_on_screen(), 21);
    EXPECT_EQ(listed(21), "E22.TXT");
}

// Where results of C:\DATA: B.TXT of C:\DATA\SUB, then A.TXT of C:\DATA,
// the cursor on B.TXT.
class WhereLoopTest : public CommandLoopTest {
protected:
    void SetUp() override
    {
        CommandLoopTest::SetUp();
        mkdir((temp_dir + "/DATA/SUB").c_str(), 0755);
        make("DATA/A.TXT");
    }
    // Leaves the loop with the results ready in the table; the next browse() runs over them.
    void search()
    {
        // Made again on each call, since a row may have deleted or moved it.
        make("DATA/SUB/B.TXT");
        open("C:\\DATA");
        ASSERT_EQ(browse("WC:\\DATA\\*.TXT<ENTER>"), BrowseOutcome::WHERE_READY);
    }
};

// Before the key the list holds one match in each of two directories. Once B.TXT is gone SUB holds
// none, so the totals must drop to one file and one directory, not just one file.
TEST_F(WhereLoopTest, TheDirectoriesCountedAreThoseThatStillHoldAMatch)
{
    struct Row {
        const char* name;
        const char* keys;
    };
    const Row rows[] = {
        {"a delete of the directory's only match", "D<ENTER>"},
        {"a move of it", "MC:\\OUT<ENTER><ENTER>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        search();
        EXPECT_EQ(browse(std::string(row.keys) + "<F7>"), BrowseOutcome::KEEP_PATH);
        EXPECT_EQ(row_text(2), " 1 file from 1 directory, 1 byte.");
    }
}

// A node names one directory and a file in it; Where results come from many.
TEST_F(WhereLoopTest, LeavingWhereResultsRecordsNoSelection)
{
    // L is among them because it does record a node when it leaves an ordinary list. There is no
    // forget() between search() and the check, so the W that started the search must not have left
    // a node either.
    const char* const rows[] = {"<F7>", "<F8>", "LC:\\DATA<ENTER>"};
    for (const char* keys : rows) {
        SCOPED_TRACE(keys);
        search();
        EXPECT_NE(browse(keys), BrowseOutcome::WHERE_READY);
        EXPECT_EQ(left(), std::vector<std::string>{});
        forget();
    }
}

} // namespace
} // namespace fh
