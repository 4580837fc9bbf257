#include "fileops/copy_move.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "browser/cursor.h"
#include "filelist/file_table.h"
#include "filelist/sorting.h"
#include "frame/host_link.h"
#include "platform/devices.h"
#include "platform/dos_files.h"
#include "platform/bios.h"
#include "platform/host_calls.h"
#include "platform/render.h"
#include "tests/support/list_fixture.h"

namespace fh {
namespace {

// Copies go through the real command interpreter, run in the module's process.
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
    // Another program at work while the module copies: `act` runs once,
    // just before the first host call at which `when` holds.
    static void meanwhile(const std::function<bool(const char* call)>& when,
                          const std::function<void()>& act)
    {
        auto done = std::make_shared<bool>(false);
        host_calls_watch([=](const char* call) {
            if (!*done && when(call)) {
                *done = true;
                act();
            }
        });
    }
    void TearDown() override
    {
        host_calls_watch({});
        CommandListTest::TearDown();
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
    // The result is 1 here but 0 for a copy into another directory: B.TXT has appeared in the
    // listed directory itself, so the list is out of date.
    EXPECT_EQ(copy_or_move(CopyMode::COPY), 1);
    EXPECT_EQ(content("D/B.TXT"), "content of A.TXT");
}

TEST_F(CopyMoveTest, AMoveDeletesOnlyWhatWasCopied)
{
    list({"A.TXT", "B.TXT", "C.TXT"}, 1);
    // This text differs from what file_text() gives, so the check below can tell an untouched
    // target from an overwritten one.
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
    // Of three marks, the one on B.TXT is left, the file whose copy failed.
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
    host_calls_fail(2, ENOSPC); // each COPY line's second host call: the data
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
    // Both paths now lead to one host file. Opening the target for writing would empty the source
    // before it was read, so comparing the names is not enough.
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
        // A null here or in sent means that nothing may arrive at that device.
        const char* printed; // LPT1.OUT
        const char* sent;    // COM1.OUT
        const char* not_made;
    };
    // prn is expected at LPT1 and aux at COM1. A directory in front or an extension behind does
    // not turn the name into a file: C:\OUT\PRN.TXT still prints.
    const Row rows[] = {
        {"lpt1", "content of A.TXT", nullptr, "D/LPT1"},
        {"prn", "content of A.TXT", nullptr, "D/PRN"},
        {"C:\\OUT\\PRN.TXT", "content of A.TXT", nullptr, "OUT/PRN.TXT"},
        {"aux:", nullptr, "content of A.TXT", "D/AUX"},
        {"nul", nullptr, nullptr, "D/NUL"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.destination);
        // Output of the row before would otherwise pass for this row's, as with nul, which must
        // leave both files absent.
        unlink((temp_dir + "/LPT1.OUT").c_str());
        unlink((temp_dir + "/COM1.OUT").c_str());
        list({"A.TXT"}, 1);
        set_keys(std::string(row.destination) + "<ENTER>x"); // x for a message, were there one
        EXPECT_EQ(copy_or_move(CopyMode::COPY), 0);
        // An absent file counts as empty text, which matches a null in the row.
        EXPECT_EQ(exists("LPT1.OUT") ? content("LPT1.OUT") : "", row.printed ? row.printed : "");
        EXPECT_EQ(exists("COM1.OUT") ? content("COM1.OUT") : "", row.sent ? row.sent : "");
        EXPECT_FALSE(exists(row.not_made));
        EXPECT_EQ(content("D/A.TXT"), "content of A.TXT");
    }
    // The environment belongs to the whole process, so later tests would still find the devices
    // redirected.
    unsetenv((std::string(DEVICE_ENV_PREFIX) + "LPT1").c_str());
    unsetenv((std::string(DEVICE_ENV_PREFIX) + "COM1").c_str());
}

TEST_F(CopyMoveTest, TheOverwriteAnswersNAllAndQuit)
{
    struct Row {
        const char* keys;
        std::vector<bool> copied; // A, B, C
    };
    // B.TXT alone exists in OUT, so the question comes once, after A.TXT has been copied. N skips
    // B and goes on to C; Q ends the copying but leaves A's copy in place.
    const Row rows[] = {
        {"C:\\OUT<ENTER>N<ENTER>", {true, false, true}},
        {"C:\\OUT<ENTER>A<ENTER>", {true, true, true}},
        {"C:\\OUT<ENTER>Q<ENTER>", {true, false, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys);
        list({"A.TXT", "B.TXT", "C.TXT"}, 1);
        // Copies from the row before are removed, so that B.TXT stays the one file asked about and
        // what is found afterwards is this row's work.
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

namespace fh {
namespace {

// COPY runs in the module's own process: the module's current drive and
// directory, its standard output and its signal handling stay as they were.
TEST_F(CopyMoveTest, ACopyLeavesTheModulesOwnStateAsItWas)
{
    list({"A.TXT", "B.TXT"}, 1);
    mark_files();
    auto state_now = [] {
        struct stat out {};
        fstat(1, &out);
        struct sigaction interrupt {};
        sigaction(SIGINT, nullptr, &interrupt);
        int drive = dos_current_drive();
        return std::to_string(drive) + dos_current_dir(drive) + " " + std::to_string(out.st_dev) + ":" +
               std::to_string(out.st_ino) + " " +
               std::to_string(reinterpret_cast<uintptr_t>(interrupt.sa_handler)) + " " +
               std::to_string(ferror(stdout));
    };
    std::string before = state_now();
    set_keys("C:\\OUT<ENTER>");
    EXPECT_EQ(copy_or_move(CopyMode::COPY), 0);
    EXPECT_EQ(content("OUT/B.TXT"), "content of B.TXT");
    EXPECT_EQ(state_now(), before);
}

// The counter's last value is drawn as the operation ends, not at the
// list's next repaint: each file's count used to reach the terminal only at
// the look for a stop key before the next file, so the last never did.
std::string flushed_screen; // the characters of every cell at the last flush

TEST_F(CopyMoveTest, TheLastCountIsDrawnWhenTheOperationEnds)
{
    list({"A.TXT", "B.TXT", "C.TXT"}, 1);
    mark_files();
    set_keys("C:\\OUT<ENTER>");
    render_use({[](bool) {
                    flushed_screen.clear();
                    for (int cell = 0; cell < video_rows() * 80; ++cell) {
                        flushed_screen += static_cast<char>(video_cells()[cell * 2]);
                    }
                },
                [] {}, [] {}, [] {}});
    EXPECT_EQ(copy_or_move(CopyMode::COPY), 0);
    render_use(headless_renderer());
    EXPECT_NE(flushed_screen.find("Copying...3"), std::string::npos) << flushed_screen;
}

// What another program does to the files between two of the module's own
// host calls in a copy or a move of the marked A, B and C: the copy goes on
// with the next file and says what it could not do, and a move deletes no
// source that is not whole at its target as it stands.
TEST_F(CopyMoveTest, WhatAnotherProgramDoesMeanwhileCostsNoSource)
{
    auto after_a = [this](const char*) { return exists("OUT/A.TXT"); };
    auto pull_out_d = [this] {
        ASSERT_EQ(rename((temp_dir + "/OUT").c_str(), (temp_dir + "/OUT.gone").c_str()), 0);
    };
    // While B is read: it is copied to the size it had.
    auto reading_b = [this](const char* call) {
        return exists("OUT/A.TXT") && !exists("OUT/B.TXT") &&
               (strcmp(call, "read") == 0 || strcmp(call, "copy_file_range") == 0);
    };
    auto after_b = [this](const char*) { return exists("OUT/B.TXT"); };
    auto write_to_b = [this] { std::ofstream(temp_dir + "/D/B.TXT", std::ios::app) << " and more"; };
    struct Row {
        const char* what;
        CopyMode mode;
        std::function<bool(const char* call)> when;
        std::function<void()> act;
        const char* keys;                 // up to the message
        const char* message;              // on the bottom row when the keys end
        const char* rest;                 // from the message on
        std::vector<std::string> sources; // in C:\D afterwards
        std::vector<std::string> copies;  // in the destination afterwards
    };
    const Row rows[] = {
        {"copy, drive D: gone after the first file", CopyMode::COPY, after_a, pull_out_d, "D:\\<ENTER>",
         " 2 files could not be copied: device not ready! Press any key!", "x", {"A.TXT", "B.TXT", "C.TXT"}, {"A.TXT"}},
        {"move, drive D: gone after the first file", CopyMode::MOVE, after_a, pull_out_d, "D:\\<ENTER>",
         " 2 files could not be moved: device not ready! Press any key!", "x<ENTER>", {"B.TXT", "C.TXT"}, {"A.TXT"}},
        {"copy of a source written to while it is read", CopyMode::COPY, reading_b, write_to_b, "C:\\OUT<ENTER>",
         " 1 file changed while copied: copied as read! Press any key!", "x", {"A.TXT", "B.TXT", "C.TXT"},
         {"A.TXT", "B.TXT", "C.TXT"}},
        {"move of a source written to while it is read", CopyMode::MOVE, reading_b, write_to_b, "C:\\OUT<ENTER>",
         " 1 file could not be moved: changed while copied! Press any key!", "x<ENTER>", {"B.TXT"}, {"A.TXT", "B.TXT", "C.TXT"}},
        {"move of a source written to once its copy is in place", CopyMode::MOVE, after_b, write_to_b, "C:\\OUT<ENTER><ENTER>",
         " File C:\\D\\B.TXT changed after it was copied: it stays! Press any key!", "x", {"B.TXT"},
         {"A.TXT", "B.TXT", "C.TXT"}},
    };
    HostOptions o;
    o.program_dir = FH_BIN_DIR;
    o.drives = {{'C', temp_dir}, {'D', temp_dir + "/OUT"}};
    start(o);
    auto run = [](const Row& row) { return row.mode == CopyMode::COPY ? copy_or_move(row.mode) : move_files(); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (bool to_the_end : {false, true}) {
            std::filesystem::remove_all(temp_dir + "/D");
            std::filesystem::remove_all(temp_dir + "/OUT");
            std::filesystem::remove_all(temp_dir + "/OUT.gone");
            mkdir((temp_dir + "/OUT").c_str(), 0755);
            list({"A.TXT", "B.TXT", "C.TXT"}, 1);
            mark_files();
            // The moves are the ones that copy: to another file system.
            host_calls_refuse(row.mode == CopyMode::MOVE ? "renameat2" : "", EXDEV);
            meanwhile(row.when, row.act);
            if (!to_the_end) {
                // The keys end at the message, which the screen shows.
                set_keys(row.keys);
                EXPECT_EXIT(
                        {
                            show_screen_at_exit();
                            run(row);
                        },
                        ::testing::ExitedWithCode(3),
                        std::regex_replace(row.message, std::regex(R"([\\.?!()])"), R"(\$&)"));
                continue;
            }
            // After the message, yes to deleting what was copied whole.
            set_keys(std::string(row.keys) + row.rest);
            run(row);
            host_calls_watch({});
            std::string to = exists("OUT.gone") ? "OUT.gone/" : "OUT/";
            for (const std::string name : {"A.TXT", "B.TXT", "C.TXT"}) {
                bool kept = std::ranges::count(row.sources, name) > 0;
                bool copied = std::ranges::count(row.copies, name) > 0;
                EXPECT_EQ(exists("D/" + name), kept) << name;
                EXPECT_EQ(exists(to + name), copied) << name;
                if (copied) {
                    EXPECT_EQ(content(to + name), "content of " + name); // as it was read
                }
            }
        }
    }
}

} // namespace
} // namespace fh
