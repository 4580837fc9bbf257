#include "fileops/copy_move.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "browser/cursor.h"
#include "filelist/file_table.h"
#include "filelist/sorting.h"
#include "frame/host_link.h"
#include "platform/devices.h"
#include "platform/host_calls.h"
#include "tests/support/list_fixture.h"

namespace fh {
namespace {

// Copies go through the real command interpreter, COMMAND.COM beside tavik.
class CopyMoveTest : public CommandListTest {
protected:
    std::string file_text(const std::string& name) const override
    {
        return "content of " + name;
    }
    void mark_files()
    {
        std::vector<int> files;
        for (int i = 0; i < entry_count; ++i) {
            if (!is_directory(file_table[i])) {
                files.push_back(i);
            }
        }
        mark(files);
    }
};

TEST_F(CopyMoveTest, ACopyToADirectoryThatIsNotThereMakesIt)
{
    list({"A.TXT"}, 1);
    set_keys("C:\\OUT\\NEW\\SUB<ENTER>");
    EXPECT_EQ(copy_or_move(CopyMode::COPY), 0);
    EXPECT_EQ(content("OUT/NEW/SUB/A.TXT"), "content of A.TXT");
}

TEST_F(CopyMoveTest, ACopyUnderAnotherNameInTheSameDirectoryAsksForARead)
{
    list({"A.TXT"}, 1);
    set_keys("B.TXT<ENTER>");
    EXPECT_EQ(copy_or_move(CopyMode::COPY), 1);
    EXPECT_EQ(content("D/B.TXT"), "content of A.TXT");
}

TEST_F(CopyMoveTest, AMoveDeletesOnlyWhatWasCopied)
{
    list({"A.TXT", "B.TXT", "C.TXT"}, 1);
    std::ofstream(temp_dir + "/OUT/B.TXT") << "protected target";
    chmod((temp_dir + "/OUT/B.TXT").c_str(), 0444);
    mark_files();
    // Overwrite B? Yes; the copy fails on the read-only target; then the
    // report of the file not moved, and the delete question for the two others.
    set_keys("C:\\OUT<ENTER>Y<ENTER>x<ENTER>");
    EXPECT_NE(move_files(), 0);
    EXPECT_FALSE(exists("D/A.TXT"));
    EXPECT_FALSE(exists("D/C.TXT"));
    EXPECT_EQ(content("D/B.TXT"), "content of B.TXT");
    EXPECT_EQ(content("OUT/B.TXT"), "protected target");
    EXPECT_EQ(content("OUT/A.TXT"), "content of A.TXT");
    EXPECT_EQ(marked_count, 1);
}

// Esc typed while marked files are copied stops after the file in
// progress; a move then deletes only the files it copied before the stop.
TEST_F(CopyMoveTest, EscBetweenMarkedFilesStopsAfterTheFileInProgress)
{
    for (CopyMode mode : {CopyMode::COPY, CopyMode::MOVE}) {
        SCOPED_TRACE(mode == CopyMode::COPY ? "copy" : "move");
        list({"A.TXT", "B.TXT", "C.TXT"}, 1);
        mark_files();
        // The stop's message waits for a key; then a move asks to delete A alone.
        set_keys("C:\\OUT<ENTER><ESC>");
        EXPECT_EXIT(
                {
                    show_screen_at_exit();
                    copy_or_move(mode);
                },
                ::testing::ExitedWithCode(3),
                mode == CopyMode::COPY ? " Copy stopped by the user: 1 of 3 files copied! Press any key!"
                                       : " Move stopped by the user: 1 of 3 files copied! Press any key!");
        // The move renamed A.TXT away: it comes back for the second run.
        if (mode == CopyMode::MOVE) {
            rename((temp_dir + "/OUT/A.TXT").c_str(), (temp_dir + "/D/A.TXT").c_str());
        }
        unlink((temp_dir + "/OUT/A.TXT").c_str());
        set_keys("C:\\OUT<ENTER><ESC>x<ENTER>");
        if (mode == CopyMode::COPY) {
            EXPECT_EQ(copy_or_move(mode), 0);
        } else {
            move_files();
        }
        EXPECT_EQ(content("OUT/A.TXT"), "content of A.TXT");
        EXPECT_FALSE(exists("OUT/B.TXT"));
        EXPECT_FALSE(exists("OUT/C.TXT"));
        EXPECT_EQ(exists("D/A.TXT"), mode == CopyMode::COPY);
        EXPECT_EQ(content("D/B.TXT"), "content of B.TXT");
        EXPECT_EQ(content("D/C.TXT"), "content of C.TXT");
        unlink((temp_dir + "/OUT/A.TXT").c_str());
    }
}

// A file put in the place of the one listed (a new file renamed over it)
// is not moved, by a rename or by a copy: the entry is no longer the file.
TEST_F(CopyMoveTest, AMoveOfASourceReplacedSinceItWasListedIsRefused)
{
    for (bool across : {false, true}) {
        SCOPED_TRACE(across ? "across file systems" : "within one");
        list({"A.TXT"}, 1);
        std::ofstream(temp_dir + "/D/NEW.TMP") << "written since";
        ASSERT_EQ(rename((temp_dir + "/D/NEW.TMP").c_str(), (temp_dir + "/D/A.TXT").c_str()), 0);
        host_calls_refuse(across ? "renameat2" : "", EXDEV);
        set_keys("C:\\OUT<ENTER>");
        EXPECT_EXIT(
                {
                    show_screen_at_exit();
                    move_files();
                },
                ::testing::ExitedWithCode(3),
                " C:\\\\D\\\\A.TXT is no longer the file listed! Press any key!");
        EXPECT_EQ(content("D/A.TXT"), "written since");
        EXPECT_FALSE(exists("OUT/A.TXT"));
    }
}

TEST_F(CopyMoveTest, AMoveOntoAFullDiskLosesNothing)
{
    list({"A.TXT", "B.TXT"}, 1);
    mark_files();
    host_calls_refuse("renameat2", EXDEV); // another file system: the move copies
    setenv("FH_FAULT", "2:28", 1); // the interpreter's second host call: the data, ENOSPC
    set_keys("C:\\OUT<ENTER>x");
    EXPECT_EQ(move_files(), 0);
    EXPECT_EQ(content("D/A.TXT"), "content of A.TXT");
    EXPECT_EQ(content("D/B.TXT"), "content of B.TXT");
    EXPECT_FALSE(exists("OUT/A.TXT"));
    EXPECT_FALSE(exists("OUT/B.TXT"));
    EXPECT_EQ(marked_count, 2);
}

TEST_F(CopyMoveTest, TwoNamesOfOneFileAreCaughtBeforeAnythingIsWritten)
{
    list({"A.TXT"}, 1);
    ASSERT_EQ(symlink((temp_dir + "/D/A.TXT").c_str(), (temp_dir + "/OUT/LINK.TXT").c_str()), 0);
    set_keys("C:\\OUT\\LINK.TXT<ENTER>x");
    EXPECT_EQ(copy_or_move(CopyMode::COPY), -1);
    EXPECT_EQ(content("D/A.TXT"), "content of A.TXT");
}

// A device name is the device wherever it stands; it is never made a
// directory or a file.
TEST_F(CopyMoveTest, ACopyToADeviceGoesToTheDevice)
{
    setenv((std::string(DEVICE_ENV_PREFIX) + "LPT1").c_str(), (temp_dir + "/LPT1.OUT").c_str(), 1);
    setenv((std::string(DEVICE_ENV_PREFIX) + "COM1").c_str(), (temp_dir + "/COM1.OUT").c_str(), 1);
    struct Row {
        const char* destination;
        const char* printed; // LPT1.OUT
        const char* sent;    // COM1.OUT
        const char* not_made;
    };
    const Row rows[] = {
        {"lpt1", "content of A.TXT", nullptr, "D/LPT1"},
        {"prn", "content of A.TXT", nullptr, "D/PRN"},
        {"C:\\OUT\\PRN.TXT", "content of A.TXT", nullptr, "OUT/PRN.TXT"},
        {"aux:", nullptr, "content of A.TXT", "D/AUX"},
        {"nul", nullptr, nullptr, "D/NUL"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.destination);
        unlink((temp_dir + "/LPT1.OUT").c_str());
        unlink((temp_dir + "/COM1.OUT").c_str());
        list({"A.TXT"}, 1);
        set_keys(std::string(row.destination) + "<ENTER>x"); // x for a message, were there one
        EXPECT_EQ(copy_or_move(CopyMode::COPY), 0);
        EXPECT_EQ(exists("LPT1.OUT") ? content("LPT1.OUT") : "", row.printed ? row.printed : "");
        EXPECT_EQ(exists("COM1.OUT") ? content("COM1.OUT") : "", row.sent ? row.sent : "");
        EXPECT_FALSE(exists(row.not_made));
        EXPECT_EQ(content("D/A.TXT"), "content of A.TXT");
    }
    unsetenv((std::string(DEVICE_ENV_PREFIX) + "LPT1").c_str());
    unsetenv((std::string(DEVICE_ENV_PREFIX) + "COM1").c_str());
}

TEST_F(CopyMoveTest, TheOverwriteAnswersNAllAndQuit)
{
    struct Row {
        const char* keys;
        std::vector<bool> copied; // A, B, C
    };
    const Row rows[] = {
        {"C:\\OUT<ENTER>N<ENTER>", {true, false, true}},
        {"C:\\OUT<ENTER>A<ENTER>", {true, true, true}},
        {"C:\\OUT<ENTER>Q<ENTER>", {true, false, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys);
        list({"A.TXT", "B.TXT", "C.TXT"}, 1);
        for (const char* f : {"OUT/A.TXT", "OUT/C.TXT"}) {
            unlink((temp_dir + "/" + f).c_str());
        }
        std::ofstream(temp_dir + "/OUT/B.TXT") << "old";
        mark_files();
        set_keys(row.keys);
        copy_or_move(CopyMode::COPY);
        EXPECT_EQ(exists("OUT/A.TXT"), row.copied[0]);
        EXPECT_EQ(content("OUT/B.TXT") != "old", row.copied[1]);
        EXPECT_EQ(exists("OUT/C.TXT"), row.copied[2]);
    }
}

} // namespace
} // namespace fh
