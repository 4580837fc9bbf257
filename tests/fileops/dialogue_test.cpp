#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "browser/command_loop.h"
#include "console/keyboard.h"
#include "browser/cursor.h"
#include "fileops/copy_move.h"
#include "fileops/delete.h"
#include "fileops/find_files.h"
#include "fileops/rename.h"
#include "fileops/selection_list.h"
#include "filelist/file_table.h"
#include "frame/host_link.h"
#include "platform/console_input.h"
#include "platform/devices.h"
#include "platform/host_calls.h"
#include "tests/support/list_fixture.h"

namespace fh {
namespace {

// One dialogue: a list of C:\D, what stands in the way, the keys, the
// command, and what the user is asked or told, in order.
struct Dialogue {
    const char* what;
    std::vector<std::string> files;             // in C:\D; "SUB/" a directory
    int row;                                    // the cursor's list row
    std::vector<int> marked;                    // list rows
    std::vector<std::string> hidden, read_only; // of the files
    std::vector<std::string> in_out;            // files already in C:\OUT
    long fault;                                 // the host call that fails with EIO, or 0
    const char* keys;
    int (*run)();
    std::vector<std::string> seen; // the bottom row as each answer is awaited
    int result;
};

// The dialogues of the file commands, as the user sees them: the bottom
// row as it stands when each question or message starts waiting for its
// answer, with the hint and the answer it offers.
class DialogueTest : public CommandListTest {
protected:
    void SetUp() override
    {
        CommandListTest::SetUp();
        setenv((std::string(DEVICE_ENV_PREFIX) + "LPT1").c_str(), (temp_dir + "/LPT1.TXT").c_str(), 1);
    }
    void TearDown() override
    {
        CommandListTest::TearDown();
        where_mode = false;
        noting = nullptr;
    }
    // Plays `notation`, noting the bottom row before its first key and
    // before each key that follows an ENTER (which ends every answer, and
    // is the key these tests give each message). Each key is typed when the
    // module waits for one: a look at the keyboard between two steps of
    // work finds none.
    void keys(const std::string& notation)
    {
        set_keys(notation);
        script = script_key_source();
        noting = this;
        answered = true;
        console_use({typed_when_waited_for, read_noting});
        seen.clear();
    }
    // A fresh C:\D and C:\OUT as the dialogue wants them, then its keys.
    void play(const Dialogue& d)
    {
        for (const char* dir : {"/D", "/OUT"}) {
            std::filesystem::remove_all(temp_dir + dir);
            std::filesystem::create_directory(temp_dir + dir);
        }
        list(d.files, d.row);
        for (const std::string& f : d.hidden) {
            hide("D/" + f);
        }
        for (const std::string& f : d.read_only) {
            chmod((temp_dir + "/D/" + f).c_str(), 0444);
        }
        for (const std::string& f : d.in_out) {
            std::ofstream(temp_dir + "/OUT/" + f) << "old";
        }
        list({}, d.row); // read again with the attributes set
        mark(d.marked);
        host_calls_fail(d.fault, EIO);
        host_calls_refuse("", 0);
        keys(d.keys);
    }
    void hide(const std::string& path)
    {
        ASSERT_EQ(setxattr((temp_dir + "/" + path).c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
    }
    std::vector<std::string> seen;

private:
    static bool typed_when_waited_for(int idle_ms)
    {
        return idle_ms > 0 && script.waiting(idle_ms);
    }
    static int read_noting()
    {
        int byte = script.read();
        if (byte >= 0 && answered) {
            // An answer field still empty ends in blanks and its end mark.
            std::string row = noting->row_text(bottom_row());
            size_t mark = row.size() >= 2 && row.back() == '*' && row[row.size() - 2] == ' ' ? row.size() - 1 : row.size();
            noting->seen.push_back(row.substr(0, row.find_last_not_of(' ', mark - 1) + 1));
        }
        answered = byte == KEY_ENTER;
        return byte;
    }
    static inline DialogueTest* noting = nullptr;
    static inline KeySource script{};
    static inline bool answered = true;
};

int copy()
{
    return copy_or_move(CopyMode::COPY);
}
int move()
{
    return move_files();
}
// A move to another file system: a copy, then the delete.
int move_copying()
{
    host_calls_refuse("renameat2", EXDEV);
    return move_files();
}
int rename()
{
    rename_entry();
    return 0;
}
int attributes()
{
    set_attributes();
    return 0;
}

// Each question, hint, offered answer and message of copy, move, delete,
// rename, attributes, F4 and Where, on its trigger. (The system command's
// screen is the end-to-end and tmux tests' part.)
TEST_F(DialogueTest, EveryQuestionAndMessageOnItsTrigger)
{
    const Dialogue rows[] = {
        {"copy of the current file", {"A.TXT", "B.TXT"}, 1, {}, {}, {}, {}, 0,
         "C:\\OUT<ENTER>", copy, {" Copy C:\\D\\A.TXT to ?"}, 0},
        {"one marked file", {"A.TXT", "B.TXT"}, 1, {2}, {}, {}, {}, 0,
         "C:\\OUT<ENTER>", copy, {" Copy 1 marked file to ?"}, 0},
        {"an answer is the next question's default", {"A.TXT", "B.TXT", "C.TXT"}, 1, {1, 2, 3}, {}, {},
         {"B.TXT", "C.TXT"}, 0, "C:\\OUT<ENTER>N<ENTER><ENTER>", copy,
         {" Copy 3 marked files to ?", " File C:\\OUT\\B.TXT exists. Overwrite ? Y* (Yes/No/All/Quit)",
          " File C:\\OUT\\C.TXT exists. Overwrite ? N* (Yes/No/All/Quit)"},
         0},
        {"a move into the list's own directory", {"A.TXT"}, 1, {}, {}, {}, {}, 0, "C:\\D<ENTER><ENTER>", move,
         {" Move C:\\D\\A.TXT to ?", " Files can not be moved to the same directory! Press any key!"}, 0},
        {"a drive that is not there", {"A.TXT"}, 1, {}, {}, {}, {}, 0, "q:\\x<ENTER><ENTER>", copy,
         {" Copy C:\\D\\A.TXT to ?", " Bad path or device not ready! (q:\\x) Press any key!"}, -1},
        {"a directory level that cannot be made", {"A.TXT"}, 1, {}, {}, {}, {}, 0,
         "C:\\D\\A.TXT\\NEW<ENTER><ENTER>", copy,
         {" Copy C:\\D\\A.TXT to ?", " Bad directory name (C:\\D\\A.TXT)! Press any key!"}, -1},
        {"a hidden file", {"A.TXT", "H.TXT"}, 2, {}, {"H.TXT"}, {}, {}, 0, "C:\\OUT<ENTER><ENTER>", copy,
         {" Copy C:\\D\\H.TXT to ?", " Attributes prevent copying of file C:\\D\\H.TXT. Press any key!"}, -1},
        {"a hidden file among the marked, in a move", {"A.TXT", "H.TXT"}, 1, {1, 2}, {"H.TXT"}, {}, {}, 0,
         "C:\\OUT<ENTER><ENTER><ENTER><ENTER>", move,
         {" Move 2 marked files to ?", " Attributes prevent moving of file C:\\D\\H.TXT. Continue ? Y* (Yes/No)",
          " 1 file could not be moved! Press any key!"},
         1},
        {"a file onto itself", {"A.TXT"}, 1, {}, {}, {}, {}, 0, "a.txt<ENTER><ENTER>", copy,
         {" Copy C:\\D\\A.TXT to ?", " File can not copied onto itself (C:\\D\\A.TXT)! Press any key!"}, -1},
        {"marked files onto themselves", {"A.TXT", "B.TXT"}, 1, {1, 2}, {}, {}, {}, 0,
         "*.BAK<ENTER><ENTER><ENTER>", copy,
         {" Copy 2 marked files to ?", " File can not copied onto itself (C:\\D\\A.TXT)! Continue ? Y* (Yes/No)",
          " File can not copied onto itself (C:\\D\\B.TXT)! Continue ? Y* (Yes/No)"},
         1},
        {"a pattern for one file", {"A.TXT"}, 1, {}, {}, {}, {}, 0, "*.BAK<ENTER>", copy,
         {" Copy C:\\D\\A.TXT to ?"}, 1},
        {"a pattern asked about as itself once its extension exists", {"A.TXT", "OLD.BAK"}, 1, {}, {}, {},
         {}, 0, "*.BAK<ENTER>N<ENTER>", copy,
         {" Copy C:\\D\\A.TXT to ?", " File C:\\D\\*.BAK exists. Overwrite ? Y* (Yes/No/All/Quit)"}, 1},
        {"a printer asks nothing more", {"A.TXT"}, 1, {}, {}, {}, {}, 0, "lpt1<ENTER>", copy,
         {" Copy C:\\D\\A.TXT to ?"}, 0},
        {"a move to a device", {"A.TXT"}, 1, {}, {}, {}, {}, 0, "prn<ENTER><ENTER>", move,
         {" Move C:\\D\\A.TXT to ?", " Files can not be moved to a device! Press any key!"}, 0},
        {"a copy to the console", {"A.TXT"}, 1, {}, {}, {}, {}, 0, "con:<ENTER><ENTER>", copy,
         {" Copy C:\\D\\A.TXT to ?", " Files can not be copied to the console! Press any key!"}, -1},
        {"a device name as a directory on the way", {"A.TXT"}, 1, {}, {}, {}, {}, 0,
         "C:\\OUT\\AUX\\NEW<ENTER><ENTER>", copy,
         {" Copy C:\\D\\A.TXT to ?", " Bad directory name (C:\\OUT\\AUX)! Press any key!"}, -1},
        {"a move that copies asks before it deletes", {"A.TXT", "B.TXT"}, 1, {1, 2}, {}, {}, {}, 0,
         "C:\\OUT<ENTER><ENTER>", move_copying,
         {" Move 2 marked files to ?", " Are you sure you want to delete 2 marked files ? Y* (Yes/No)"}, 1},
        {"a move by rename deletes nothing and asks nothing", {"A.TXT", "B.TXT"}, 1, {1, 2}, {}, {}, {}, 0,
         "C:\\OUT<ENTER>", move, {" Move 2 marked files to ?"}, 1},
        {"delete of the current file", {"A.TXT"}, 1, {}, {}, {}, {}, 0, "<ENTER>", delete_files,
         {" Are you sure you want to delete C:\\D\\A.TXT ? Y* (Yes/No)"}, 1},
        {"a directory that is not empty", {"SUB/", "SUB/X"}, 1, {}, {}, {}, {}, 0, "<ENTER><ENTER>",
         delete_files,
         {" Are you sure you want to remove directory C:\\D\\SUB ? Y* (Yes/No)",
          " Can not remove directory C:\\D\\SUB: not empty! Press any key!"},
         0},
        {"read-only and hidden among the marked", {"A.TXT", "B.TXT", "H.TXT"}, 1, {1, 2, 3}, {"H.TXT"},
         {"B.TXT"}, {}, 0, "<ENTER><ENTER><ENTER>", delete_files,
         {" Are you sure you want to delete 3 marked files ? Y* (Yes/No)",
          " File C:\\D\\B.TXT is marked as readonly! Press any key!",
          " Warning! File C:\\D\\H.TXT has System/Hidden attributes. Delete ? N* (Yes/No)"},
         1},
        {"a file the system will not delete", {"A.TXT"}, 1, {}, {}, {}, {}, 1, "<ENTER><ENTER>", delete_files,
         {" Are you sure you want to delete C:\\D\\A.TXT ? Y* (Yes/No)", " Can not delete file C:\\D\\A.TXT: write fault! Press any key!"},
         0},
        {"rename onto a name in use", {"A.TXT", "B.TXT"}, 1, {}, {}, {}, {}, 0, "<C-END>b.txt<ENTER><ENTER>",
         rename, {" Rename file to ? A.TXT", " Can not rename A.TXT to B.TXT: the name is taken! Press any key!"}, 0},
        {"rename to no DOS name", {"A.TXT"}, 1, {}, {}, {}, {}, 0, "<C-END>a+b<ENTER><ENTER>", rename,
         {" Rename file to ? A.TXT", " Can not rename A.TXT to A+B: not a DOS name! Press any key!"}, 0},
        {"rename the system refuses", {"A.TXT"}, 1, {}, {}, {}, {}, 1, "<C-END>b.txt<ENTER><ENTER>", rename,
         {" Rename file to ? A.TXT", " Can not rename A.TXT to B.TXT: write fault! Press any key!"}, 0},
        {"rename of a directory", {"SUB/"}, 1, {}, {}, {}, {}, 0, "<ENTER>", rename,
         {" Rename directory to ? SUB"}, 0},
        {"attributes offer the letters set", {"A.TXT"}, 1, {}, {}, {"A.TXT"}, {}, 0, "<ENTER>", attributes,
         {" Attributes for A.TXT ? A  R* (A=Archive,S=System,H=Hidden,R=Readonly)"}, 0},
        {"attributes the file system refuses", {"A.TXT"}, 1, {}, {}, {}, {}, 1, "<C-END>R<ENTER><ENTER>",
         attributes,
         {" Attributes for A.TXT ? A   * (A=Archive,S=System,H=Hidden,R=Readonly)",
          " Can not change the attributes of A.TXT: write fault! Press any key!"},
         0},
        {"where finds nothing", {"A.TXT"}, 1, {}, {}, {}, {}, 0, "report<ENTER><ENTER>", find_files,
         {" File(s) to find ?", " No files found (REPORT.)! Press any key!"}, FIND_RESULTS_READY},
        {"F4 without earlier selections", {"A.TXT"}, 1, {}, {}, {}, {}, 0, "<ENTER>", choose_selection,
         {" Select directory by number :"}, 1},
    };
    for (const Dialogue& row : rows) {
        SCOPED_TRACE(row.what);
        play(row);
        EXPECT_EQ(row.run(), row.result);
        EXPECT_EQ(seen, row.seen);
    }
}

TEST_F(DialogueTest, AFileLargerThanTheFreeSpaceIsRefusedBeforeAnyCopy)
{
    list({"BIG.DAT"}, 1);
    if (truncate((temp_dir + "/D/BIG.DAT").c_str(), 15LL << 40) != 0) {
        GTEST_SKIP() << "this file system holds no sparse file of 15 TiB";
    }
    list({}, 1);
    keys("C:\\OUT<ENTER><ENTER>");
    EXPECT_EQ(copy(), -1);
    EXPECT_EQ(seen, (std::vector<std::string>{" Copy C:\\D\\BIG.DAT to ?",
                                              " Not enough space on drive C:! Press any key!"}));
    EXPECT_FALSE(exists("OUT/BIG.DAT"));
}

} // namespace
} // namespace fh
