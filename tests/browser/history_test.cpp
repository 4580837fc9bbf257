/*
 * Checks the history list in memory and its copy in DIRLIST.FH: what is written, what reads back,
 * what happens when writing fails, and how nodes are unlinked. Tests append selections with add(),
 * save, and compare either the file's text or the list loaded again. Saving and loading share the
 * global list, so a round trip calls fresh_history() between the two; otherwise the old nodes
 * would still be there to be compared. The files() snapshots show that saving leaves nothing
 * behind but the list.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "browser/history.h"
#include "frame/host_link.h"
#include "platform/host_calls.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

// Holds copies of a node's four texts, so that they can still be compared after the nodes are
// released. The order of the fields is the order of the initialisers in the tests.
struct Selection {
    std::string filespec, last_file, sort, grouping;
    bool operator==(const Selection&) const = default;
};

// Lets a failed comparison print the selections as text.
std::ostream& operator<<(std::ostream& out, const Selection& s)
{
    return out << "{" << s.filespec << "|" << s.last_file << "|" << s.sort << "|" << s.grouping
               << "}";
}

std::string pad(const std::string& text, size_t width)
{
    // Text longer than the width stays whole; without the test the unsigned subtraction would wrap
    // to a huge count.
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// edisk is E:\, which the fixture mounts on its temporary directory.
class HistoryTest : public ArenaTest {
protected:
    void SetUp() override
    {
        ArenaTest::SetUp();
        fresh_history();
        list_file = temp_dir + "/DIRLIST.FH";
    }
    void TearDown() override
    {
        // Ends a failure a test had asked for, even when that test stopped early.
        host_calls_fail(0, 0);
        release_history();
    }
    void fresh_history()
    {
        // The old nodes are released before the head is replaced, as they are reached through it.
        release_history();
        history_head = new_selection_node();
        // The head carries the start-up selection. It is not written to the list file: the
        // expected texts below have no line for it.
        snprintf(history_head->filespec, sizeof history_head->filespec, "C:\\START\\*.*");
        history_tail = history_head;
    }
    void add(const Selection& s)
    {
        ASSERT_EQ(append_selection(s.filespec.c_str(), s.last_file.c_str(), s.sort.c_str(),
                                   s.grouping.c_str()),
                  1);
    }
    std::vector<Selection> selections()
    {
        std::vector<Selection> out;
        for (SelectionNode* n = history_head->next; n != nullptr; n = n->next) {
            out.push_back({n->filespec, n->last_file, n->sort, n->grouping});
        }
        return out;
    }
    // A path that cannot be read gives an empty string, so a missing file fails the comparison
    // instead of the reading.
    std::string read(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void write(const std::string& path, const std::string& text)
    {
        std::ofstream(path) << text;
    }
    // Every entry of the temporary directory with its content (a
    // directory's is empty) and whether it can be written.
    std::map<std::string, std::string> files()
    {
        // A map sorts by name, so two snapshots compare equal whatever order the directory is read
        // in.
        std::map<std::string, std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(temp_dir)) {
            std::string name = entry.path().filename().string();
            // The mode bit is looked at instead of trying to write, because an account with full
            // rights could write to a read-only file too.
            bool writable = (entry.status().permissions() & std::filesystem::perms::owner_write) !=
                            std::filesystem::perms::none;
            out[name] = (writable ? "" : "read-only: ") + read(entry.path().string());
        }
        return out;
    }

    std::string list_file;
};

TEST_F(HistoryTest, TheFileHoldsTheTitleTheHeadsAndOneLinePerSelection)
{
    add({"C:\\DATA\\*.EDT", "SALES.EDT", "-SIZE", "EDT QDA"});
    add({"C:\\EMPTY\\*.*", "", "", ""});
    // Taken before saving; with the list added it is exactly what may be there afterwards.
    std::map<std::string, std::string> files_before = files();
    save_directory_list();
    std::string want = "/ Directory list file for FH \n";
    // The \"/ \" takes two of the 64 columns of the first field, so its head is padded to 62 and
    // the others stand above their columns.
    want += "/ " + pad("Filespec", 62) + " " + pad("Last file", 13) + " " + pad("SORT=", 6) +
            " GROUPING=\n";
    want += pad("C:\\DATA\\*.EDT", 64) + " " + pad("SALES.EDT", 13) + " " + pad("-SIZE", 6) +
            " EDT QDA\n";
    // An empty field is written as -, since blanks divide the fields and a gap would be lost on
    // reading.
    want += pad("C:\\EMPTY\\*.*", 64) + " " + pad("-", 13) + " " + pad("-", 6) + " -\n";
    EXPECT_EQ(read(list_file), want);
    files_before["DIRLIST.FH"] = want;
    EXPECT_EQ(files(), files_before) << "a temporary file is left";
}

// Saves one selection, starts an empty list and loads it again. The grouping is the last field, so
// its blanks and commas can be kept as they are, and an empty text comes back empty although the
// file holds a -. The percent signs show that texts are not taken for formats.
TEST_F(HistoryTest, EverySelectionReadsBackAsItWasWritten)
{
    const std::string long_spec = "C:\\" + std::string(56, 'D') + "\\*.*"; // 63 characters
    struct Row {
        const char* name;
        Selection s;
    };
    const Row rows[] = {
        {"a sort and a grouping with a blank", {"C:\\DATA\\*.EDT", "SALES.EDT", "-SIZE", "EDT QDA"}},
        {"no sort and no grouping", {"C:\\DATA\\*.*", "A.TXT", "", ""}},
        {"a list that was empty", {"C:\\EMPTY\\*.*", "", "NAME", "EDT"}},
        {"an empty list without sort and grouping", {"C:\\EMPTY\\*.*", "", "", ""}},
        {"a grouping of commas and blanks", {"C:\\*.*", "..", "DATE", "EDT, QDA,MAT  SPX"}},
        {"percent signs are text", {"C:\\P%S\\*.*", "%S%N.TXT", "%D", "%S %N"}},
        {"every field at its longest", {long_spec, "ABCDEFGH.TXT", "-TYPE", std::string(31, 'G')}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_LE(row.s.filespec.size(), 63u);
        fresh_history();
        add(row.s);
        save_directory_list();
        fresh_history();
        load_directory_list();
        EXPECT_EQ(selections(), std::vector<Selection>{row.s});
    }
}

// Of D0 to D99 the six oldest are left out, so the file begins with D6: 100 - 6 = 94.
TEST_F(HistoryTest, OnlyTheNinetyFourNewestSelectionsAreKept)
{
    for (int i = 0; i < 100; ++i) {
        add({"C:\\D" + std::to_string(i) + "\\*.*", "F" + std::to_string(i), "", ""});
    }
    save_directory_list();
    std::istringstream text(read(list_file));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    // Two heading lines and the selections; fatal, because lines[2] is read next.
    ASSERT_EQ(lines.size(), 2u + 94u);
    // The tenth character is the blank after the 9-character name, so a longer name would not
    // pass.
    EXPECT_EQ(lines[2].substr(0, 10), pad("C:\\D6\\*.*", 10));
    EXPECT_EQ(lines.back().substr(0, 10), pad("C:\\D99\\*.*", 10));
    fresh_history();
    load_directory_list();
    std::vector<Selection> read_back = selections();
    ASSERT_EQ(read_back.size(), 94u);
    EXPECT_EQ(read_back.front().last_file, "F6");
    EXPECT_EQ(read_back.back().last_file, "F99");
}

// Fields are divided by runs of blanks, and a line with fewer than four is skipped. Overlong
// fields are cut to 63, 12, 5 and 31 characters, and the rest is dropped instead of running into
// the next field: 3 + 60 characters of the filespec stay. The last line counts without its
// newline.
TEST_F(HistoryTest, ReadingSkipsCommentsAndShortLinesAndKeepsAnUnendedLastLine)
{
    write(list_file, "/ Directory list file for FH \n"
                     "/ Filespec    Last file   SORT=   GROUPING=\n"
                     "C:\\A\\*.*   A.EDT   NAME   EDT\n"
                     "/ a remark between the selections\n"
                     "\n"
                     "C:\\SHORT\\*.* ONLY.TXT NAME\n"
                     "C:\\DASH\\*.*  -  -  -\n"
                     "C:\\" + std::string(70, 'X') + " LONGERTHAN12.TXT -NAMES " +
                             std::string(40, 'G') + "\n"
                     "/\n"
                     "C:\\B\\*.* B.QDA -DATE QDA MAT");
    load_directory_list();
    EXPECT_EQ(selections(), (std::vector<Selection>{
                                    {"C:\\A\\*.*", "A.EDT", "NAME", "EDT"},
                                    {"C:\\DASH\\*.*", "", "", ""},
                                    {"C:\\" + std::string(60, 'X'), "LONGERTHAN12", "-NAME",
                                     std::string(31, 'G')},
                                    {"C:\\B\\*.*", "B.QDA", "-DATE", "QDA MAT"},
                            }));
}

// A carriage return left in place would end up in the grouping, and the final - of the second line
// would no longer read as empty.
TEST_F(HistoryTest, AFileBroughtFromDosWithCarriageReturnsReadsTheSame)
{
    write(list_file, "/ Directory list file for FH \r\n"
                     "C:\\A\\*.* A.EDT NAME EDT QDA\r\n"
                     "C:\\B\\*.* - - -\r\n");
    load_directory_list();
    EXPECT_EQ(selections(), (std::vector<Selection>{
                                    {"C:\\A\\*.*", "A.EDT", "NAME", "EDT QDA"},
                                    {"C:\\B\\*.*", "", "", ""},
                            }));
}

TEST_F(HistoryTest, NoFileMeansNoSelectionsAndNoMessage)
{
    load_directory_list(); // a message would wait for a key the script does not have
    EXPECT_TRUE(selections().empty());
    EXPECT_EQ(history_tail, history_head);
}

TEST_F(HistoryTest, AFileThatCannotBeWrittenIsReportedAndTheOldOneStays)
{
    const std::string old_list = "/ Directory list file for FH \nC:\\OLD\\*.* A.TXT - -\n";
    struct Row {
        const char* name;
        const char* edisk;
        // Brings about the failure; a plain function pointer is enough because the lambdas capture
        // nothing.
        void (*prepare)(const std::string& list);
        // The dots stand for the backslashes of the path, which would need escaping in a pattern.
        const char* message; // a pattern
    };
    const Row rows[] = {
        // The second host call writes the list, the first having made the
        // file it is staged in.
        {"a full disk", "E:\\", [](const std::string&) { host_calls_fail(2, ENOSPC); },
         " Could not write directory list file E:.DIRLIST\\.FH! Press any key!"},
        {"a list made read-only", "E:\\",
         [](const std::string& list) { chmod(list.c_str(), 0444); },
         " Could not write directory list file E:.DIRLIST\\.FH! Press any key!"},
        {"a directory of the list's name", "E:\\",
         [](const std::string& list) {
             unlink(list.c_str());
             mkdir(list.c_str(), 0755);
         },
         " Could not write directory list file E:.DIRLIST\\.FH! Press any key!"},
        {"a missing directory", "E:\\NOWHERE\\", [](const std::string&) {},
         " Could not write directory list file E:.NOWHERE.DIRLIST\\.FH! Press any key!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // edisk is given at the start of a run, so each row starts one with its own.
        HostOptions o;
        o.params = {{"edisk", row.edisk}};
        start(o);
        fresh_history();
        add({"C:\\NEW\\*.*", "B.TXT", "", ""});
        write(list_file, old_list);
        row.prepare(list_file);
        // Taken after prepare, which may itself change the mode or put a directory in the file's
        // place.
        const std::map<std::string, std::string> before = files();
        // Runs in a process of its own, where the message is still on the screen when the process
        // ends. In this process the key below takes the message away, so its text could not be
        // read after the call.
        EXPECT_EXIT(
                {
                    show_screen_at_exit();
                    save_directory_list();
                },
                ::testing::ExitedWithCode(3), row.message);
        row.prepare(list_file); // the fault is the death test's own
        // The one key that the message waits for.
        set_keys("x");
        save_directory_list();
        host_calls_fail(0, 0);
        EXPECT_EQ(row_text(window_rows + 2), "");
        EXPECT_EQ(files(), before) << "the old list is changed or a temporary file is left";
        // Undoes prepare for the next row: the list becomes writable again, or its directory is
        // removed. On a plain file rmdir fails and leaves it alone.
        chmod(list_file.c_str(), 0644);
        rmdir(list_file.c_str());
    }
}

// From A, B, C the middle and then the tail are removed and D is added. D can only join A if the
// tail moved back when C went, and the walk from the tail over prev gives D, A only if the links
// backwards were mended as well.
TEST_F(HistoryTest, UnlinkingKeepsTheListJoinedAndTheTailInPlace)
{
    add({"C:\\A\\*.*", "A", "", ""});
    add({"C:\\B\\*.*", "B", "", ""});
    add({"C:\\C\\*.*", "C", "", ""});
    unlink_selection(history_head->next->next); // B, in the middle
    unlink_selection(history_tail);             // C, the tail
    add({"C:\\D\\*.*", "D", "", ""});
    std::vector<std::string> backwards;
    for (SelectionNode* n = history_tail; n != history_head; n = n->prev) {
        backwards.emplace_back(n->last_file);
    }
    EXPECT_EQ(backwards, (std::vector<std::string>{"D", "A"}));
    unlink_selection(history_head); // the start-up selection is never removed
    EXPECT_EQ(selections().size(), 2u);
}

} // namespace
} // namespace fh
