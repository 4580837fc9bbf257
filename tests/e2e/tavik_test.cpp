// The real programs, run through the host with key scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/host_arena.h"
#include "platform/arena.h"
#include "tests/support/temp_dir.h"

namespace fh {
namespace {

class TavikTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = make_temp_dir("fhe2e");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // Runs tavik with `args` (already quoted for the shell); its exit status.
    int tavik(const std::string& args)
    {
        return tavik_in(dir, args);
    }

    // The same, started in the directory `start`; the reports go to the
    // test's directory all the same.
    int tavik_in(const std::string& start, const std::string& args)
    {
        std::string command = "cd '" + start + "' && TZ=UTC " + launcher +
                              FH_BIN_DIR "/tavik --state-dir " + dir + "/state --screen-out " +
                              dir + "/screen.txt --sheet-out " + dir + "/sheet.txt --state-out " +
                              dir + "/state.txt " + args + " 2>" + dir + "/stderr.txt";
        int status = system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string file(const std::string& name)
    {
        std::ifstream in(dir + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> lines(const std::string& name)
    {
        std::vector<std::string> out;
        std::istringstream in(file(name));
        for (std::string line; std::getline(in, line);) {
            out.push_back(line.erase(line.find_last_not_of(' ') + 1));
        }
        return out;
    }
    std::string dir;
    // Put before tavik: a run that would hang without its mend is ended
    // by `timeout`, and its status says so (124).
    std::string launcher;
};

TEST_F(TavikTest, UsageShowsAndNothingIsWrittenBack)
{
    // The question mark is quoted because the shell would otherwise try to match it against file
    // names in the directory.
    EXPECT_EQ(tavik("--keys '<ENTER>' --line 3 --first-line 2 FH '?'"), 1);
    std::vector<std::string> screen = lines("screen.txt");
    ASSERT_GE(screen.size(), 4u);
    EXPECT_EQ(screen[2].substr(42), "Folderhop: file manager for TAVIK 61B");
    EXPECT_EQ(screen[3], "Usage: FH <filespec>");
    EXPECT_EQ(screen[4], "Press any key!");
    EXPECT_NE(file("state.txt").find("sheet_row=2\nfirst_line=2\n"), std::string::npos);
    EXPECT_EQ(lines("sheet.txt")[2], "FH ?");
}

TEST_F(TavikTest, TheHostRootIsListedAsTheRootOfItsDrive)
{
    EXPECT_EQ(tavik("--drive C=/ --keys x FH /"), 3);
    std::vector<std::string> screen = lines("screen.txt");
    ASSERT_FALSE(screen.empty());
    EXPECT_NE(screen[0].find(" C:\\ "), std::string::npos) << screen[0];
}

// Once the list is back, its status line is on the bottom row, not the
// question that was answered or given up.
TEST_F(TavikTest, AQuestionDoesNotStayOnTheBottomRowOnceTheListIsBack)
{
    const char* rows[] = {"L<ESC>", "W<ESC>", "R<ESC>", "A<ESC>", "R<C-END>NEW.TXT<ENTER>",
                          "S<ENTER>", ">echo hello<ENTER>x"};
    for (const char* keys : rows) {
        SCOPED_TRACE(keys);
        std::filesystem::remove_all(dir + "/DATA");
        std::filesystem::create_directories(dir + "/DATA");
        std::ofstream(dir + "/DATA/A.TXT") << "a\n";
        EXPECT_EQ(tavik("--drive C=" + dir + " --keys 'x<DOWN>" + keys + "' FH 'C:\\DATA'"), 3);
        std::vector<std::string> screen = lines("screen.txt");
        ASSERT_FALSE(screen.empty());
        EXPECT_EQ(screen.back().substr(0, 11), "FH: F8=Exit") << screen.back();
    }
}

TEST_F(TavikTest, HelpPagerLoadsItsLinesOnPlusAndEndsOnEnter)
{
    EXPECT_EQ(tavik("--keys '<ENTER>' FH '?\?'"), 0);
    std::vector<std::string> screen = lines("screen.txt");
    EXPECT_EQ(screen[2], "");
    EXPECT_EQ(screen[3], " Browse by arrow keys, PgDn, PgUp, HOME and END. Also N=Next, P=Prev and");
    EXPECT_EQ(screen[22], "     F7 to return back to TAVIK 61B EDITOR and to select the current path");
    EXPECT_EQ(screen[24], "Load lines by '+'  |  Interrupt by ENTER!");

    EXPECT_EQ(tavik("--keys '+' FH '?\?'"), 1);
    std::vector<std::string> sheet = lines("sheet.txt");
    EXPECT_EQ(sheet[0], "FH ??");
    // Loaded text lands one index lower than it stood on the screen: screen row 3 becomes sheet
    // index 2, and row 22 becomes index 21. The activated line at index 0 stays as it was.
    EXPECT_EQ(sheet[2], " Browse by arrow keys, PgDn, PgUp, HOME and END. Also N=Next, P=Prev and");
    EXPECT_EQ(sheet[21], "     F7 to return back to TAVIK 61B EDITOR and to select the current path");
    EXPECT_EQ(sheet[23], "");
}

TEST_F(TavikTest, AModuleRunRestoresTheWindowAndTheActivatedLine)
{
    std::ofstream(dir + "/sheet.in") << "top\n\nFH DATA SORT=NAME\n";
    ASSERT_EQ(system(("mkdir -p " + dir + "/DATA/SUB").c_str()), 0);
    // The x leaves the title screen, <DOWN><ENTER> opens SUB, and <F7> ends the module with SUB as
    // the data path.
    EXPECT_EQ(tavik("--keys 'x<DOWN><ENTER><F7>' --sheet sheet.in --line 3 --first-line 2 --drive C=" +
                    dir),
              1);
    // The file is compared whole, so a field that the module changed and did not put back fails
    // the test, even one this run has no interest in.
    EXPECT_EQ(file("state.txt"),
              "sheet_row=2\nfirst_line=2\nline_count=200\nwindow_rows=23\nsheet_column=1\n"
              "first_column=1\ncolumn_count=254\nwindow_columns=72\ntutor_mode=0\n"
              "tutor_delay=0\ntutor_display=0\ntutor_flag=0\ntutor_position=0\nslot_22=0\n"
              "slot_24=0\nslot_47=0\nslot_48=0\nalarm_count=0\ndata_path=C:\\DATA\\SUB\\\n"
              "activate_buffer=\ntutstack_buffer=\n");
    EXPECT_EQ(lines("sheet.txt")[2], "FH DATA SORT=NAME");
}

TEST_F(TavikTest, AUsedUpScriptEndsTheRunWithStatusThreeAndTheReports)
{
    // With an empty script the first wait for a key ends the run. The screen report is still
    // written and shows what stood there at that moment.
    EXPECT_EQ(tavik("--keys '' FH '?'"), 3);
    // No --line is given here, and the usage text stands one row higher than in the usage test
    // above, at index 2 and not 3.
    EXPECT_EQ(lines("screen.txt")[2], "Usage: FH <filespec>");
}

// A script that runs out while a program started from the list waits for
// a key ends the run there, with that program's screen in the reports.
TEST_F(TavikTest, AScriptThatRunsOutInASiblingEndsTheRunOnItsScreen)
{
    std::filesystem::create_directories(dir + "/C");
    std::ofstream(dir + "/C/NOTES.TXT") << "the first line of the notes\n";
    ASSERT_EQ(system((FH_BIN_DIR "/fhsamples spx " + dir + "/C/PIC.SPX --mode 13 >/dev/null").c_str()), 0);
    struct Case {
        const char* keys;
        const char* shows; // on a row of the screen at the end
    };
    const Case cases[] = {
            {"x<ENTER>", "the first line of the notes"}, // the text viewer
            {"x<DOWN><ENTER>", " C:\\PIC.SPX  320x200 mode 13"}, // the picture viewer
            {"x<F1>", " Browse by arrow keys, PgDn, PgUp"}, // the module's copy with its help
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(tavik(std::string("--drive C=") + dir + "/C --cwd 'C:\\' --keys '" + c.keys + "' FH"),
                  3)
                << file("stderr.txt");
        std::vector<std::string> screen = lines("screen.txt");
        EXPECT_TRUE(std::any_of(screen.begin(), screen.end(),
                                [&](const std::string& row) { return row.find(c.shows) != std::string::npos; }))
                << file("screen.txt");
    }
}

TEST_F(TavikTest, BadHostInputIsRefusedWithAClearMessage)
{
    struct Row {
        const char* name;
        std::string args;
        const char* message;
    };
    std::ofstream(dir + "/long.txt") << "ok\n" << std::string(255, 'x') << "\n";
    // The arguments are strings because one row needs the test's directory, known only at run
    // time. Each message is a fragment that names the cause, so a refusal for another reason does
    // not pass.
    const Row rows[] = {
        {"over-long sheet line", "--sheet long.txt", "long.txt:2: line of 255 characters"},
        {"unknown key name", "--keys '<F13>'", "unknown key name <F13>"},
        {"activated line off the window", "--line 40", "window's 23 rows"},
        {"bad clock", "--clock tomorrow", "--clock needs"},
        {"unknown command", "--keys '' LS", "no module for the command LS"},
        {"unknown tutor mode", "--tutor replay t.tut", "--tutor needs record or play, not \"replay\""},
        {"tutor file on no drive", "--drive C=" + dir + "/state --tutor play /etc/t.tut",
         "the tutor file /etc/t.tut lies on no drive of the run"},
        {"bad tutor position", "--tutor play t.tut --tutor-position 1e3",
         "--tutor-position needs a byte offset"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tavik(row.args), 2);
        EXPECT_NE(file("stderr.txt").find(row.message), std::string::npos) << file("stderr.txt");
    }
}

// Bytes a terminal would obey, from a file, a path or a word, written in
// the shell's printf notation.
std::string printf_word(const char* text)
{
    // The shell's printf turns the escapes into raw bytes: no\nsuch becomes one word with a line
    // feed inside. The outer double quotes stop the shell from splitting the result at blanks. The
    // text sits in single quotes as the format, so it must hold neither a single quote nor a
    // percent sign, and line feeds at its end would be lost.
    return std::string("\"$(printf '") + text + "')\"";
}

// What tavik writes in its messages must never command the terminal: no
// control byte but the line feed ending each message.
std::string control_bytes_in(const std::string& text)
{
    // Offending bytes are collected as decimal numbers, so a failed comparison with "" names them:
    // an Esc in the text gives "27 ".
    std::string found;
    // The byte is taken as unsigned because a signed char holding 0xC3 would be negative, pass the
    // test for less than 0x20 and flag ordinary UTF-8 letters.
    for (unsigned char c : text) {
        if ((c < 0x20 && c != '\n') || c == 0x7f) {
            found += std::to_string(c) + " ";
        }
    }
    return found;
}

TEST_F(TavikTest, BadOptionFilesPathsAndWordsAreRefusedWithMessagesThatCommandNoTerminal)
{
    std::filesystem::create_directories(dir + "/a dir");
    std::ofstream(dir + "/title.txt") << "FH\033]0;owned\a\n";
    std::ofstream(dir + "/colours.txt") << "07 \033[31m\n";
    std::ofstream(dir + "/drives.txt") << "# drives\nC:\\\033[2J\n";
    std::ofstream(dir + "/a file") << "not a directory\n";
    // This is 1048577 bytes, one more than the limit quoted in the expected message, so the test
    // sits right on the boundary.
    std::ofstream(dir + "/big.keys") << std::string((1u << 20) + 1, 'x');
    struct Row {
        const char* name;
        std::string args;
        const char* message; // part of what stderr says
    };
    // In the expected messages \\x1b is four printable characters, the escaped form of one Esc
    // byte. The bytes \302\233 are valid UTF-8 for a control character above 0x7F, which
    // control_bytes_in would let through, so that row relies on its message text. /dev/zero has no
    // end, so reading it before checking its kind would not finish. The last row writes its first
    // dash as \055 because printf would take a leading dash for an option of its own.
    const Row rows[] = {
        {"a sheet naming a title", "--sheet title.txt", "no module for the command FH\\x1b]0;owned\\x07"},
        {"a command word with control bytes", printf_word("FH\\033[31m\\r"), "FH\\x1b[31m\\x0d"},
        {"a word that is not UTF-8", printf_word("FH\\377\\302\\233"), "FH\\xff\\xc2\\x9b"},
        {"a colour table with an escape", "--colour-table colours.txt", "\"\\x1b[31m\" is not"},
        {"a drives file with an escape", "--drives-file drives.txt", "drives.txt:2: expected L=DIR"},
        {"a sheet path with a line feed", "--sheet " + printf_word("no\\nsuch"), "cannot read no\\x0asuch"},
        {"a missing sheet", "--sheet missing.txt", "cannot read missing.txt"},
        {"a missing drives file", "--drives-file missing.txt", "cannot read missing.txt"},
        {"a missing drives file beside a drive", "--drive C=. --drives-file missing.txt",
         "cannot read missing.txt"},
        {"a missing key file", "--keys-file missing.txt", "cannot read missing.txt"},
        {"a sheet that is a directory", "--sheet 'a dir'", "a dir is a directory"},
        {"a colour table that is a directory", "--colour-table 'a dir'", "a dir is a directory"},
        {"a drives file that is a directory", "--drives-file 'a dir'", "a dir is a directory"},
        {"a key file that is a directory", "--keys-file 'a dir'", "a dir is a directory"},
        {"an endless sheet", "--sheet /dev/zero", "/dev/zero is a device"},
        {"an endless colour table", "--colour-table /dev/zero", "/dev/zero is a device"},
        {"an endless drives file", "--drives-file /dev/zero", "/dev/zero is a device"},
        {"an endless key file", "--keys-file /dev/zero", "/dev/zero is a device"},
        {"a key file past its limit", "--keys-file big.keys", "big.keys holds more than 1048576 bytes"},
        {"a drive on a file", "--drive 'C=a file'", "drive C: a file is not a directory"},
        {"a drive under a file", "--drive 'C=a file/sub'", "drive C: a file/sub is not a directory"},
        {"an unknown option with an escape", printf_word("\\055-\\033]0;x\\007"), "unknown option --\\x1b]0;x\\x07"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The empty key script makes a wrongly accepted input end with status 3 at the first key
        // wait, where the test sees it, and not hang on the keyboard.
        EXPECT_EQ(tavik("--keys '' " + row.args), 2);
        std::string said = file("stderr.txt");
        EXPECT_NE(said.find(row.message), std::string::npos) << said;
        EXPECT_EQ(control_bytes_in(said), "") << said;
    }
}

TEST_F(TavikTest, OptionFilesMayComeThroughAPipeAndAMissingDriveDirectoryIsNotReady)
{
    // A pipe has no size to ask for and can be read just once, which a check for directories and
    // devices must still allow. The writer runs in the background, since opening a pipe for
    // writing blocks until a reader comes.
    ASSERT_EQ(mkfifo((dir + "/sheet.fifo").c_str(), 0600), 0);
    // The writer waits for tavik to open the pipe.
    ASSERT_EQ(system(("(printf 'FH ?\\n' > " + dir + "/sheet.fifo &)").c_str()), 0);
    EXPECT_EQ(tavik("--keys '<ENTER>' --sheet sheet.fifo"), 1);
    EXPECT_EQ(lines("screen.txt")[2], "Usage: FH <filespec>");

    // A drive directory that does not exist is accepted at the start, unlike one that turns out to
    // be a file, which ends with status 2. The trouble appears on the module's screen, and the
    // empty script then runs out there. The Esc in the directory's name checks that standard error
    // still carries no control byte.
    EXPECT_EQ(tavik("--keys '' --drive C=" + printf_word("gone\\033") + " FH 'C:\\'"), 3);
    EXPECT_EQ(control_bytes_in(file("stderr.txt")), "") << file("stderr.txt");
    EXPECT_NE(file("screen.txt").find("not ready"), std::string::npos) << file("screen.txt");
}

TEST_F(TavikTest, F7KeepsTheBrowsedDirectoryAndF8RestoresTheStartingOne)
{
    ASSERT_EQ(system(("mkdir -p " + dir + "/DATA/SUB").c_str()), 0);
    struct Row {
        const char* exit_key;
        const char* data_path;
        std::string host_dir;
    };
    const Row rows[] = {
        {"<F7>", "C:\\DATA\\SUB\\", dir + "/DATA/SUB"},
        {"<F8>", "C:\\", dir}, // the path in force when the run started
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.exit_key);
        EXPECT_EQ(tavik(std::string("--cd-file cd.txt --drive C=") + dir + " --keys 'x<DOWN><ENTER>" +
                        row.exit_key + "' FH 'C:\\DATA'"),
                  1);
        EXPECT_NE(file("state.txt").find(std::string("data_path=") + row.data_path + "\n"),
                  std::string::npos);
        EXPECT_EQ(file("cd.txt"), row.host_dir + "\n");
    }
}

// `levels` directories below `top`, each named by its own letter `length`
// times (eight and three with a dot between them for 12, a DOS name of its
// own), holding a file and a directory; the deepest one.
std::string make_deep_tree(const std::string& top, int levels, int length)
{
    std::string path = top;
    for (int i = 0; i < levels; ++i) {
        char letter = static_cast<char>('a' + i);
        path += "/" + (length == 12 ? std::string(8, letter) + "." + std::string(3, letter)
                                    : std::string(static_cast<size_t>(length), letter));
    }
    std::filesystem::create_directories(path + "/sub");
    std::ofstream(path + "/here.txt") << "here\n";
    return path;
}

// The host directory `levels` levels above `path`.
std::string levels_up(std::string path, size_t levels)
{
    for (size_t i = 0; i < levels; ++i) {
        path.erase(path.rfind('/'));
    }
    return path;
}

// True when `row` says " D: is ROOT", a long ROOT by its end.
bool says_drive_is(const std::string& row, char letter, const std::string& root)
{
    std::string head = std::string(" ") + letter + ": is ";
    std::string shown = row.substr(0, head.size()) == head ? row.substr(head.size()) : "";
    return shown == root || (shown.substr(0, 3) == "..." && root.ends_with(shown.substr(3)));
}

// A directory too deep for a DOS path on the drives of the run is listed
// through a drive made for it, D: on an ancestor up to three levels up, so
// that its path there leaves room below; where it fits, the run starts on C:.
TEST_F(TavikTest, ARunStartsWhereTheUserStandsHoweverDeep)
{
    struct Row {
        int levels, length;
        const char* data_path; // where the run starts
    };

    const Row rows[] = {
            {4, 1, "C:\\A\\B\\C\\D\\"},
            {4, 12, "C:\\AAAAAAAA.AAA\\BBBBBBBB.BBB\\CCCCCCCC.CCC\\DDDDDDDD.DDD\\"},
            {4, 40, "C:\\AA1JMH~1\\BB1TNT~1\\CCXZGN~1\\DDLSSB~1\\"},
            {8, 1, "C:\\A\\B\\C\\D\\E\\F\\G\\H\\"},
            {8, 12, "D:\\GGGGGGGG.GGG\\HHHHHHHH.HHH\\"},
            {8, 40, "D:\\FFXHIL~1\\GG5QQM~1\\HHDIXB~1\\"},
            {12, 1, "C:\\A\\B\\C\\D\\E\\F\\G\\H\\I\\J\\K\\L\\"},
            {12, 12, "D:\\KKKKKKKK.KKK\\LLLLLLLL.LLL\\"},
            {12, 40, "D:\\JJLWJR~1\\KK52HI~1\\LLTI2U~1\\"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.levels) + " levels of " + std::to_string(row.length));
        std::string top = dir + "/tree";
        std::filesystem::remove_all(top);
        std::string start = make_deep_tree(top, row.levels, row.length);
        std::string run = "--drive C=" + top + " --cd-file " + dir + "/cd.txt ";

        EXPECT_EQ(tavik_in(start, run + "--keys x FH"), 3) << file("stderr.txt");
        std::vector<std::string> screen = lines("screen.txt");
        ASSERT_GE(screen.size(), 5u);
        EXPECT_NE(screen[0].find(std::string(row.data_path).substr(0, 18)), std::string::npos)
                << screen[0];
        EXPECT_EQ(screen[3].substr(0, 9), " HERE.TXT");
        EXPECT_EQ(screen[4].substr(0, 4), " SUB");
        std::string data_path = row.data_path;
        if (data_path[0] == 'D') {
            // Said once, and the end of the drive's host path says the most.
            std::string root =
                    levels_up(start, std::count(data_path.begin(), data_path.end(), '\\') - 1);
            EXPECT_TRUE(says_drive_is(screen.back(), 'D', root)) << screen.back();
        } else {
            EXPECT_EQ(screen.back().substr(0, 11), "FH: F8=Exit") << screen.back();
        }

        EXPECT_EQ(tavik_in(start, run + "--keys 'x<DOWN><DOWN><ENTER><F7>' FH"), 1);
        EXPECT_EQ(file("cd.txt"), start + "/sub\n");
        EXPECT_NE(file("state.txt").find("data_path=" + data_path + "SUB\\\n"), std::string::npos);

        EXPECT_EQ(tavik_in(start, run + "--keys 'x<DOWN><DOWN><ENTER><F8>' FH"), 1);
        EXPECT_EQ(file("cd.txt"), start + "\n");
        EXPECT_NE(file("state.txt").find("data_path=" + data_path + "\n"), std::string::npos);
    }
}

// A host path given as the word goes the same way, on the first letter from
// D: that the drive map leaves free; the drives it gives stay as they were.
TEST_F(TavikTest, AHostPathTooDeepIsListedThroughADriveMadeForIt)
{
    std::string start = make_deep_tree(dir + "/tree", 8, 12);
    std::filesystem::create_directories(dir + "/other");
    std::ofstream(dir + "/other/OTHER.TXT") << "other\n";

    struct Row {
        const char* name;
        std::string drives;
        const char* letter;
    };

    const Row rows[] = {
            {"D: free", "--drive C=" + dir + "/tree", "D"},
            {"D: given", "--drive C=" + dir + "/tree --drive D=" + dir + "/other", "F"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tavik(row.drives + " --keys x FH " + start), 3) << file("stderr.txt");
        std::vector<std::string> screen = lines("screen.txt");
        ASSERT_GE(screen.size(), 5u);
        EXPECT_NE(screen[0].find(std::string(row.letter) + ":\\GGGGGGGG.GGG\\HH"),
                  std::string::npos)
                << screen[0];
        EXPECT_EQ(screen[3].substr(0, 9), " HERE.TXT");
        EXPECT_TRUE(says_drive_is(screen.back(), row.letter[0], levels_up(start, 2)))
                << screen.back();
    }
    EXPECT_EQ(tavik(rows[1].drives + " --keys 'xLD:\\<ENTER>' FH " + start), 3);
    EXPECT_NE(file("screen.txt").find(" OTHER.TXT "), std::string::npos) << file("screen.txt");
}

TEST_F(TavikTest, TheHistoryFileBringsTheCursorBackOnASecondRun)
{
    // B.TXT gets 6 bytes, five digits and a line feed, while the other two stay empty. Sorted by
    // falling size the list is "..", B.TXT, A.TXT, C.TXT, so two steps down from the top reach
    // A.TXT.
    ASSERT_EQ(system(("mkdir -p " + dir + "/DATA && cd " + dir +
                      "/DATA && touch A.TXT B.TXT C.TXT && echo 12345 > B.TXT").c_str()),
              0);
    // First run: sort by size, largest first, move to the second file, leave.
    EXPECT_EQ(tavik(std::string("--drive C=") + dir +
                    " --keys 'xS<C-END>-size<ENTER><DOWN><DOWN><F8>' FH 'C:\\DATA'"),
              1);
    std::vector<std::string> list = lines("state/DIRLIST.FH");
    // Two heading lines and one entry: the run saved the one directory it left.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], "/ Directory list file for FH");
    EXPECT_EQ(list[1].substr(0, 12), "/ Filespec  ");
    // The path takes 11 characters and 54 blanks fill it to a column of 65. After it come the file
    // the cursor stood on and the sort order typed in the first run.
    EXPECT_EQ(list[2], std::string("C:\\DATA\\*.*") + std::string(54, ' ') + "A.TXT         -SIZE  -");
    // Second run: the cursor comes back to A.TXT, sorted by size again.
    EXPECT_EQ(tavik(std::string("--drive C=") + dir + " --screen-attrs attrs.txt --keys 'x' FH 'C:\\DATA'"), 3);
    // The second run types no sort and no cursor key, so the order and the marked row checked
    // below can come from the history file alone.
    std::vector<std::string> screen = lines("screen.txt");
    EXPECT_EQ(screen[2].substr(0, 8), " ..     ");
    EXPECT_EQ(screen[3].substr(0, 8), " B.TXT  ");
    EXPECT_EQ(screen[4].substr(0, 8), " A.TXT  ");
    EXPECT_EQ(lines("attrs.txt")[4].substr(0, 2), "70"); // the cursor row
    EXPECT_EQ(lines("state/DIRLIST.FH").size(), 3u); // not saved: the run ended in the list
}

TEST_F(TavikTest, ADriveOnARemovedDirectoryGivesTheModulesMessage)
{
    // The directory for X: is never created, yet the run starts. The message is found at index 24,
    // and status 3 shows that the module was waiting there for a key.
    EXPECT_EQ(tavik(std::string("--drive C=") + dir + " --drive X=" + dir +
                    "/removed --keys '' FH 'X:\\DATA'"),
              3);
    EXPECT_EQ(lines("screen.txt")[24], " Bad path or device not ready (X:\\DATA)! Press any key!");
}

TEST_F(TavikTest, ASelectionThatCannotBeMadeKeepsTheListAndItsPathTogether)
{
    // The directory resolves, but its "\*.*" passes 63 characters.
    std::string deep = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGG";
    ASSERT_EQ(system(("mkdir -p " + dir + "/" + deep + " " + dir + "/START && touch " + dir +
                      "/START/HERE.TXT").c_str()),
              0);
    // This path has 61 characters and fits by itself. Adding the 4 of \*.* makes 65, past the
    // limit of 63, so the failure comes after the directory has been found.
    std::string dos = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGG";
    EXPECT_EQ(tavik("--drive C=" + dir + " --keys 'xL" + dos + "<ENTER>x' FH 'C:\\START'"), 3);
    std::vector<std::string> screen = lines("screen.txt");
    // The path in the header and the files below it are both checked, because a selection given up
    // halfway could leave the new path above the old list.
    EXPECT_NE(screen[0].find("C:\\START\\"), std::string::npos) << screen[0];
    EXPECT_EQ(screen[3].substr(0, 9), " HERE.TXT");
}

TEST_F(TavikTest, ASystemCommandRunsOnAClearedScreenAndWaitsForAKey)
{
    EXPECT_EQ(tavik(std::string("--drive C=") + dir + " --keys 'x>echo one two<ENTER>' FH"), 3);
    std::vector<std::string> screen = lines("screen.txt");
    // The output standing on row 0 shows that the list was cleared away first, and status 3 that
    // the script ran out at the prompt.
    EXPECT_EQ(screen[0], "one two");
    EXPECT_EQ(screen[1], ""); // the output ended its line; the message starts a new one
    EXPECT_EQ(screen[2], "Press any key!");
}

TEST_F(TavikTest, ACopyIntoTheListsOwnDirectoryShowsTheListReadAgain)
{
    ASSERT_EQ(system(("mkdir -p " + dir + "/DATA && echo data > " + dir + "/DATA/A.TXT").c_str()), 0);
    // After the title key, <DOWN> moves from ".." to A.TXT, and C asks for the target. NEW.TXT is
    // found one row below A.TXT without any key that asks for a new reading.
    EXPECT_EQ(tavik("--drive C=" + dir + " --keys 'x<DOWN>CNEW.TXT<ENTER>' FH 'C:\\DATA'"), 3);
    std::vector<std::string> screen = lines("screen.txt");
    EXPECT_EQ(screen[3].substr(0, 9), " A.TXT   ");
    EXPECT_EQ(screen[4].substr(0, 9), " NEW.TXT ");
    EXPECT_EQ(file("DATA/NEW.TXT"), "data\n");
}

// Runs fh with `link` on an arena built here; its status and standard error.
int run_module(const std::string& link, bool with_arena, std::string& errors)
{
    HostOptions o;
    o.program_dir = o.state_dir = o.temp_dir = temp_base();
    o.drives.emplace_back('C', temp_base());
    o.cwd_dos = "C:\\";
    HostArena arena;
    std::string error;
    if (!host_arena_build(o, arena, error)) {
        ADD_FAILURE() << error;
        return -1;
    }
    std::vector<uint8_t> before(arena_base(), arena_base() + ARENA_SIZE);
    std::string errors_file = temp_base() + "/fh_errors." + std::to_string(getpid());
    std::string command = std::string(with_arena ? "TAVIK_ARENA_FD=" + std::to_string(arena.fd)
                                                 : "TAVIK_ARENA_FD=") +
                          " " FH_BIN_DIR "/fh '" + link + "' </dev/null 2>" + errors_file;
    int status = system(command.c_str());
    std::getline(std::ifstream(errors_file), errors);
    unlink(errors_file.c_str());
    EXPECT_EQ(memcmp(before.data(), arena_base(), ARENA_SIZE), 0) << "the arena was touched";
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Esc during a search of a large tree stops it: the message, then the list
// of what it found by then; a D typed ahead of the Esc is dropped, not run
// as a delete of the first result.
// A copy or a move into a directory too deep for the module to list, or to
// a path that would pass a DOS path's 63 characters, says so and makes
// nothing; one just within reach goes on.
TEST_F(TavikTest, ACopyOrMoveIntoTooDeepATargetSaysThePathIsTooLong)
{
    std::string list = dir + "/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD";
    std::filesystem::create_directories(list + "/EEEEEEEE/FFFFFFFF/GG");
    std::filesystem::create_directories(list + "/EEEEEEEE/FFFFFFFF/GGG");
    std::ofstream(list + "/REPORT.TXT") << "report\n";

    struct Row {
        const char* target; // typed from the list's C:\AAAAAAAA\BBBBBBBB\CCCCCCCC\DDDDDDDD
        const char* said;
    };

    const Row rows[] = {
            {"EEEEEEEE\\FFFFFFFF\\GGGGGGGG",
             " Path too long: C:\\AAAAAAAA\\...\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG!"},
            {"EEEEEEEE\\FFFFFFFF\\GGG",
             " Path too long: C:\\AAAAAAAA\\...\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGG\\!"},
            {"EEEEEEEE\\FFFFFFFF\\GGGG",
             " Path too long: C:\\AAAAAAAA\\...\\EEEEEEEE\\FFFFFFFF\\GGGG\\!"},
            {"EEEEEEEE\\FFFFFFFF\\GG\\NEW",
             " Path too long: C:\\AAAAAAAA\\...\\EEEEEEEE\\FFFFFFFF\\GG\\NEW\\!"},
            {"EEEEEEEE\\FFFFFFFF\\GG\\NEWFILE.TXT",
             " Path too long: C:\\AAAAAAAA\\...\\FFFFFFFF\\GG\\NEWFILE.TXT!"},
    };
    for (const Row& row : rows) {
        for (const char* command : {"C", "M"}) {
            SCOPED_TRACE(std::string(command) + " " + row.target);
            EXPECT_EQ(tavik("--drive C=" + dir + " --keys 'x<END>" + command + "<C-END>" +
                            row.target +
                            "<ENTER>' FH 'C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD'"),
                      3);
            EXPECT_EQ(lines("screen.txt").back(), std::string(row.said) + " Press any key!");
        }
    }
    std::vector<std::string> made;
    for (const auto& e :
         std::filesystem::recursive_directory_iterator(list + "/EEEEEEEE/FFFFFFFF")) {
        made.push_back(e.path().string().substr(list.size() + 19));
    }
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"GG", "GGG"}));
    EXPECT_TRUE(std::filesystem::exists(list + "/REPORT.TXT"));

    EXPECT_EQ(
            tavik("--drive C=" + dir +
                  " --keys 'x<END>M<C-END>EEEEEEEE\\FFFFFFFF\\GG<ENTER><ENTER>' FH 'C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD'"),
            3);
    EXPECT_TRUE(std::filesystem::exists(list + "/EEEEEEEE/FFFFFFFF/GG/REPORT.TXT"));
    EXPECT_FALSE(std::filesystem::exists(list + "/REPORT.TXT"));
}

// Esc during a search of a large tree stops it: the message, then the list
// of what it found by then; a D typed ahead of the Esc is dropped, not run
// as a delete of the first result.
TEST_F(TavikTest, WhereStoppedByEscShowsWhatItFoundAndTouchesNothing)
{
    // The tree holds 30 * 40 = 1200 files. It has to be large enough for the Esc to arrive while
    // the search is still going, otherwise the count below would reach the full number.
    constexpr int TOP = 30, BELOW = 40, FILES = TOP * BELOW;
    for (int t = 0; t < TOP; ++t) {
        for (int b = 0; b < BELOW; ++b) {
            std::string below = dir + "/TREE/T" + std::to_string(t) + "/B" + std::to_string(b);
            std::filesystem::create_directories(below);
            std::ofstream(below + "/F.DAT") << b;
        }
    }
    // The quote around the keys is left open on purpose: each call adds its further keys and then
    // closes it.
    std::string run = "--drive C=" + dir + "/TREE --cwd 'C:\\' --keys 'xW\\F.DAT<ENTER><ESC>";
    EXPECT_EQ(tavik(run + "' FH"), 3);
    EXPECT_EQ(lines("screen.txt")[24], " Search stopped by the user! Press any key!");

    // The first run stopped with the message still on the screen. Here one more key takes it away,
    // so the list of partial results can be read.
    EXPECT_EQ(tavik(run + "x' FH"), 3);
    std::vector<std::string> screen = lines("screen.txt");
    int shown = 0, from = 0;
    ASSERT_EQ(sscanf(screen[1].c_str(), " %d files from %d directories", &shown, &from), 2) << screen[1];
    EXPECT_GT(shown, 0);
    // Finding nothing would mean the search stopped before it began, and finding 1200 that Esc did
    // not stop it.
    EXPECT_LT(shown, FILES);
    EXPECT_EQ(screen[2].substr(0, 6), " F.DAT");
    EXPECT_EQ(screen[24].substr(0, 11), "FH: F8=Exit"); // the list's own status line, no question
    int left = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir + "/TREE")) {
        // The comparison adds 1 for a match and 0 otherwise. The total must still be 1200, which
        // proves that no result was deleted.
        left += e.path().filename() == "F.DAT";
    }
    EXPECT_EQ(left, FILES);
}

// A drive answer that does not resolve leaves the list and the module
// running: the next search works, and F8 ends the run as usual.
// Where finds what lies within a DOS path's reach of a tree 12 levels deep
// and says how many directories it passed over, also when it found nothing.
TEST_F(TavikTest, WhereSaysHowManyDirectoriesWereTooDeepToBeSearched)
{
    std::string path = dir + "/tree";
    for (int level = 1; level <= 12; ++level) {
        path += "/" + std::string(8, static_cast<char>('A' + level - 1));
        std::filesystem::create_directories(path);
        std::ofstream(path + "/F" + std::to_string(level) + ".TXT") << "f\n";
        if (level == 6) { // C:\AAAAAAAA\...\FFFFFFFF\ leaves room for no subdirectory
            std::filesystem::create_directories(path + "/OTHER1/DEEPER");
            std::filesystem::create_directories(path + "/OTHER2");
        }
    }
    std::filesystem::create_directories(dir + "/tree/SHALLOW");
    std::ofstream(dir + "/tree/SHALLOW/S.TXT") << "s\n";

    struct Row {
        const char* name;
        const char* keys;
        std::vector<std::string> found; // the first word of each row of the list
        const char* bottom;
    };

    const Row rows[] = {
            // F6.TXT's path is 63 characters long.
            {"found",
             "W*.TXT<ENTER>",
             {"F6.TXT", "F5.TXT", "F4.TXT", "F3.TXT", "F2.TXT", "F1.TXT", "S.TXT"},
             " 3 directories were too deep to be searched."},
            {"nothing found",
             "WF12.TXT<ENTER>x",
             {},
             " 3 directories were too deep to be searched."},
            {"nothing too deep", "WC:\\SHALLOW\\*.TXT<ENTER>", {"S.TXT"}, "FH: F8=Exit"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tavik("--drive C=" + dir + "/tree --keys 'x" + row.keys + "' FH 'C:\\'"), 3);
        std::vector<std::string> screen = lines("screen.txt");
        ASSERT_GE(screen.size(), 3u);
        std::vector<std::string> found;
        for (size_t i = 2; i + 1 < screen.size() && !screen[i].empty(); ++i) {
            found.push_back(screen[i].substr(1, screen[i].find(' ', 1) - 1));
        }
        EXPECT_EQ(found, row.found);
        EXPECT_EQ(screen.back().substr(0, strlen(row.bottom)), row.bottom) << screen.back();
    }
}

// A drive answer that does not resolve leaves the list and the module
// running: the next search works, and F8 ends the run as usual.
TEST_F(TavikTest, WhereOnABadDriveKeepsTheModuleRunning)
{
    ASSERT_EQ(system(("mkdir -p " + dir + "/TREE/SUB && echo a > " + dir + "/TREE/SUB/A.DAT").c_str()), 0);
    std::string drives = "--drive C=" + dir + "/TREE --drive X=" + dir + "/gone --cwd 'C:\\' ";
    // The three answers fail in different ways: Q: is no drive of the run, X: points to a
    // directory that does not exist, and 1: is not a drive letter.
    for (const char* answer : {"Q:*.DAT", "X:*.DAT", "1:*.DAT"}) {
        SCOPED_TRACE(answer);
        // The k answers the error message, and the second W then searches the same drive as
        // before. The file holds "a" and a line feed, hence the 2 bytes in the header.
        EXPECT_EQ(tavik(drives + "--keys 'xW" + answer + "<ENTER>kW*.DAT<ENTER>' FH"), 3);
        std::vector<std::string> screen = lines("screen.txt");
        EXPECT_EQ(screen[1], " 1 file from 1 directory, 2 bytes.");
        EXPECT_EQ(screen[2].substr(0, 6), " A.DAT");
        // The same failed answer followed straight away by <F8> must give the ordinary exit status
        // 1, not an end caused by the error.
        EXPECT_EQ(tavik(drives + "--keys 'xW" + answer + "<ENTER>k<F8>' FH"), 1);
    }
}

TEST(ModuleEntry, ABadLinkOrMissingArenaIsRefusedWithNothingTouched)
{
    struct Row {
        const char* name;
        std::string link;
        bool with_arena;
        const char* message;
    };
    // The rows fail at different points: text that is no number, an address outside the arena, one
    // inside it where there are just zeroes, and a number given with no arena at all.
    const Row rows[] = {
        {"not a number", "FH", true, "is not a host link address"},
        {"table beyond the arena", "-16", true, "outside the shared memory"},
        {"table on zeroes", "4096", true, "inconsistent"},
        {"no arena", "268435456", false, "no shared memory from the host"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string errors;
        EXPECT_EQ(run_module(row.link, row.with_arena, errors), 2);
        EXPECT_NE(errors.find(row.message), std::string::npos) << errors;
    }
}

TEST(ModuleEntry, WithoutAnArgumentItOnlyTellsHowItIsUsed)
{
    // The program is started with neither a link nor an arena. fgets keeps the line feed, so it
    // belongs to the expected text, and pclose waits for the program and returns its wait status.
    FILE* p = popen(FH_BIN_DIR "/fh", "r");
    ASSERT_NE(p, nullptr);
    char text[128] = "";
    ASSERT_NE(fgets(text, sizeof text, p), nullptr);
    EXPECT_STREQ(text, "Use this program as a TAVIK 61B module only!\n");
    EXPECT_EQ(WEXITSTATUS(pclose(p)), 0);
}

TEST_F(TavikTest, ARecordingOntoAReadOnlyFileRunsWithoutItAndSaysSo)
{
    std::filesystem::create_directories(dir + "/state");
    std::ofstream(dir + "/state/old.tut") << "keep";
    // Write permission is taken away so that opening the file for recording fails. The mode does
    // not bind root, so the test needs an ordinary user.
    chmod((dir + "/state/old.tut").c_str(), 0444);
    EXPECT_EQ(tavik("--drive C=" + dir + "/state --tutor record state/old.tut --keys 'x<F8>' FH"), 1)
            << file("stderr.txt");
    // Mode 0 shows that recording was switched off and the run went on. The file's content,
    // checked last, must not have been cut short by the failed attempt.
    EXPECT_NE(file("state.txt").find("tutor_mode=0\n"), std::string::npos) << file("state.txt");
    EXPECT_NE(file("screen.txt").find(" The tutor file could not be opened: access denied!"),
              std::string::npos)
            << file("screen.txt");
    EXPECT_EQ(file("state/old.tut"), "keep");
}

TEST_F(TavikTest, RelativeDirectoriesAreTakenFromWhereTavikStarted)
{
    std::filesystem::create_directories(dir + "/rel");
    std::ofstream(dir + "/rel/A.TXT") << "a\n";
    // tavik() changes to the test's directory first, so rel means the one made above. Finding
    // A.TXT on the screen proves that drive C: was resolved from there.
    EXPECT_EQ(tavik("--drive C=rel --temp-dir tmp --cwd 'C:\\' --keys 'x<F8>' FH"), 1)
            << file("stderr.txt");
    EXPECT_NE(file("screen.txt").find(" A.TXT "), std::string::npos) << file("screen.txt");
}

// A run recorded with its keys, then played back from the tutor file alone in
// a fresh tree, ends on the same screen with the same files.
TEST_F(TavikTest, ARecordedRunPlaysBackToTheSameScreenAndFiles)
{
    // The times are set after the entries exist, because creating a file updates the time of its
    // directory. With the same fixed time in both trees, the dates in the two lists agree.
    auto make_tree = [&](const std::string& root) {
        std::filesystem::create_directories(dir + "/" + root + "/SUB");
        std::ofstream(dir + "/" + root + "/A.TXT") << "a\n";
        std::ofstream(dir + "/" + root + "/SUB/B.TXT") << "b\n";
        for (const char* name : {"/A.TXT", "/SUB/B.TXT", "/SUB", ""}) {
            std::filesystem::last_write_time(dir + "/" + root + name,
                                             std::filesystem::file_time_type{});
        }
    };
    const std::string run = "--clock '2026-06-01 10:00:00' --clock-stepped --cwd 'C:\\' ";
    make_tree("REC");
    // The state directory is drive E:, where the tutor file lies.
    std::filesystem::create_directories(dir + "/state");
    ASSERT_EQ(tavik(run + "--drive C=" + dir + "/REC --tutor record state/keys.tut "
                          "--keys 'x<DOWN><ENTER><DOWN>C<C-END>C:\\<ENTER><F8>' FH"),
              1)
            << file("stderr.txt");
    std::string recorded_screen = file("screen.txt");
    ASSERT_EQ(file("REC/B.TXT"), "b\n");
    std::string keys = file("state/keys.tut");
    // Each recorded key is one byte, ten in all, and the x for the title screen is not among them.
    // The literal is split because C is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_EQ(keys, std::string("\x1f\r\x1f" "C\x05" "C:\\\r\xb2", 10));
    EXPECT_NE(file("state.txt").find("tutor_mode=1\ntutor_delay=0\ntutor_display=0\n"), std::string::npos);
    EXPECT_NE(file("state.txt").find("tutor_position=10\n"), std::string::npos) << file("state.txt");

    // Only the title screen's key is typed: the title screen reads the
    // keyboard itself. The pace and display change the way, not the end.
    for (const char* pace : {"", "--tutor-delay 5 --tutor-display 1 "}) {
        SCOPED_TRACE(pace);
        // The tree is built afresh for each pace. A B.TXT left by the round before would hide a
        // playback that copied nothing.
        std::filesystem::remove_all(dir + "/PLAY");
        make_tree("PLAY");
        EXPECT_EQ(tavik(run + pace + "--drive C=" + dir + "/PLAY --tutor play state/keys.tut --keys x FH"), 1)
                << file("stderr.txt");
        std::string played_screen = file("screen.txt");
        // The header's clock aside (a paced run takes longer), and where
        // the shown keys stood, blanked after them.
        size_t shown_keys = *pace == '\0' ? std::string::npos : played_screen.size() - 2 * 81;
        // A row is 80 characters and a line feed, so starting at 81 skips the header. For a screen
        // of 25 rows, 2025 characters, the paced run compares 2025 - 162 = 1863 of them, which are
        // 23 rows and leave out the bottom one.
        EXPECT_EQ(played_screen.substr(81, shown_keys), recorded_screen.substr(81, shown_keys));
        EXPECT_EQ(file("PLAY/B.TXT"), "b\n");
        // Playing must leave the recording as it was, and the position of 10 shows that it was
        // read to its end.
        EXPECT_EQ(file("state/keys.tut"), keys);
        EXPECT_NE(file("state.txt").find("tutor_position=10\n"), std::string::npos);
    }
}

// The tutor file is the regular file its own name gives on a drive: a link
// is never written through, a FIFO never waited for, and a run refused
// makes no file.
TEST_F(TavikTest, ATutorFileIsARegularFileOfItsOwnNameOnADriveOrRefused)
{
    std::filesystem::create_directories(dir + "/c");
    std::filesystem::create_directories(dir + "/out");
    std::ofstream(dir + "/c/A.TXT") << "a\n"; // a list to leave
    std::ofstream(dir + "/victim.txt") << "keep\n";
    std::filesystem::create_symlink(dir + "/victim.txt", dir + "/c/LINK.TUT");
    std::filesystem::create_directory_symlink(dir + "/out", dir + "/c/AWAY");
    ASSERT_EQ(mkfifo((dir + "/c/FIFO.TUT").c_str(), 0644), 0);
    launcher = "timeout 20 ";

    struct Row {
        const char* name;
        const char* tutor;
        int status;
        const char* said; // on the screen, or for a refused run on stderr
    };

    const Row rows[] = {
            {"a recording through a link", "record c/LINK.TUT", 1, "reached through a link"},
            {"playback through a link", "play c/LINK.TUT", 1, "reached through a link"},
            {"a recording into a FIFO", "record c/FIFO.TUT", 1, "not a regular file"},
            {"playback of a FIFO", "play c/FIFO.TUT", 1, "not a regular file"},
            {"a recording outside every drive", "record out/new.tut", 2,
             "lies on no drive of the run"},
            {"a recording where a directory's link leads out of the drives",
             "record c/AWAY/new.tut", 2, "lies on no drive of the run"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(dir + "/screen.txt");
        EXPECT_EQ(tavik("--drive C=" + dir + "/c --cwd 'C:\\' --tutor " + row.tutor +
                        " --keys 'x<F8>' FH"),
                  row.status);
        std::string said = file(row.status == 2 ? "stderr.txt" : "screen.txt");
        EXPECT_NE(said.find(row.said), std::string::npos) << said;
        if (row.status == 1) {
            EXPECT_NE(said.find(std::string(" The tutor file could not be opened: ") + row.said +
                                "!"),
                      std::string::npos);
            EXPECT_NE(file("state.txt").find("tutor_mode=0\n"), std::string::npos);
        }
        EXPECT_EQ(file("victim.txt"), "keep\n");
        EXPECT_TRUE(std::filesystem::is_symlink(dir + "/c/LINK.TUT"));
        EXPECT_TRUE(std::filesystem::is_fifo(dir + "/c/FIFO.TUT"));
        EXPECT_TRUE(std::filesystem::is_empty(dir + "/out")) << "a refused run makes no file";
    }
}

// A FIFO where the directory list file belongs is neither waited for nor
// written through; leaving says the list could not be kept.
TEST_F(TavikTest, AFifoForTheDirectoryListIsPassedOverAndSaid)
{
    std::filesystem::create_directories(dir + "/state");
    std::filesystem::create_directories(dir + "/c");
    std::ofstream(dir + "/c/A.TXT") << "a\n";
    ASSERT_EQ(mkfifo((dir + "/state/DIRLIST.FH").c_str(), 0644), 0);
    launcher = "timeout 20 ";
    // The message waits for a key the script does not have.
    EXPECT_EQ(tavik("--drive C=" + dir + "/c --cwd 'C:\\' --keys 'x<F8>' FH"), 3);
    EXPECT_NE(file("screen.txt")
                      .find(" Could not write directory list file E:\\DIRLIST.FH! Press any key!"),
              std::string::npos)
            << file("screen.txt");
    EXPECT_TRUE(std::filesystem::is_fifo(dir + "/state/DIRLIST.FH"));
}

// T: may be a directory others can write: a link planted at the help's
// remarks file is replaced, never written through, nor made a file.
TEST_F(TavikTest, TheHelpsRemarksFileIsMadeAnewNeverThroughALink)
{
    std::filesystem::create_directories(dir + "/shared");
    std::filesystem::create_directories(dir + "/c");
    std::ofstream(dir + "/c/A.TXT") << "a\n";
    std::ofstream(dir + "/victim.txt") << "keep\n";

    struct Row {
        const char* name;
        const char* target;
    };

    for (const Row& row :
         {Row{"a link to a file", "victim.txt"}, Row{"a dangling link", "made.txt"}}) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(dir + "/shared/TAVIK.REM");
        std::filesystem::create_symlink(dir + "/" + row.target, dir + "/shared/TAVIK.REM");
        EXPECT_EQ(tavik("--drive C=" + dir +
                        "/c --temp-dir shared --cwd 'C:\\' --keys 'x<F1>q<F8>' FH"),
                  1)
                << file("stderr.txt");
        EXPECT_EQ(file("victim.txt"), "keep\n");
        EXPECT_FALSE(std::filesystem::exists(dir + "/made.txt"));
        if (std::string(row.target) == "victim.txt") {
            EXPECT_TRUE(std::filesystem::is_regular_file(
                    std::filesystem::symlink_status(dir + "/shared/TAVIK.REM")));
        }
    }
}

// A tutor plays what was recorded: neither run reads or writes the
// directory list file, whose cursor would start playback elsewhere.
TEST_F(TavikTest, ATutorRunNeitherReadsNorWritesTheDirectoryList)
{
    std::filesystem::create_directories(dir + "/state");
    std::filesystem::create_directories(dir + "/c");
    for (const char* name : {"A", "B", "C", "D", "E", "F"}) {
        std::ofstream(dir + "/c/" + name + ".TXT") << name << "\n";
    }
    // Another run left the list on E.TXT.
    std::string kept = std::string("/ Directory list file for FH \n") + "C:\\*.*" +
                       std::string(59, ' ') + "E.TXT         -      -\n";
    std::ofstream(dir + "/state/DIRLIST.FH") << kept;
    const std::string run =
            "--drive C=" + dir + "/c --cwd 'C:\\' --clock '2026-06-01 10:00:00' --clock-stepped ";
    ASSERT_EQ(tavik(run + "--tutor record state/keys.tut --keys 'x<DOWN>D<ENTER><F8>' FH"), 1)
            << file("stderr.txt");
    EXPECT_FALSE(std::filesystem::exists(dir + "/c/B.TXT"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/c/F.TXT"));
    EXPECT_EQ(file("state/DIRLIST.FH"), kept);

    std::ofstream(dir + "/c/B.TXT") << "B\n";
    EXPECT_EQ(tavik(run + "--tutor play state/keys.tut --keys x FH"), 1) << file("stderr.txt");
    EXPECT_FALSE(std::filesystem::exists(dir + "/c/B.TXT"));
    for (const char* name : {"A", "C", "D", "E", "F"}) {
        EXPECT_EQ(file(std::string("c/") + name + ".TXT"), name + std::string("\n")) << name;
    }
    EXPECT_EQ(file("state/DIRLIST.FH"), kept);
}

} // namespace
} // namespace fh
