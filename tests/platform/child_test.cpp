/*
 * Runs small shell scripts as DOS programs and checks which one was started, what it was given,
 * what status came back and where its output went. The fixture lays out drives on host
 * directories. A test writes scripts there, starts one by its DOS name and then reads on the host
 * side what the script left: its own path, its arguments or a marker file. Search path, printer
 * and interpreter are chosen by environment variables, which belong to the whole process, so they
 * must be set before the call and cleared for later tests.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

#include "platform/child.h"
#include "platform/devices.h"
#include "platform/render.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

// Drives C: and D: and the program directory S: on directories of their own.
class ChildTest : public ArenaTest {
protected:
    // The base fixture goes first because host() builds on temp_dir, and the directories are made
    // before the drives are mapped onto them.
    void SetUp() override
    {
        ArenaTest::SetUp();
        for (const char* dir : {"c", "d", "s"}) {
            mkdir(host(dir).c_str(), 0755);
        }
        HostOptions o;
        o.program_dir = host("s");
        o.drives = {{'C', host("c")}, {'D', host("d")}};
        start(o);
        // A value inherited from the shell that runs the tests would change the search order that
        // the rows without a path rely on.
        unsetenv(CHILD_PATH_ENV);
    }
    // Variables and renderer outlive the fixture object, so what one test set would otherwise
    // reach the next.
    void TearDown() override
    {
        unsetenv(CHILD_PATH_ENV);
        unsetenv((std::string(DEVICE_ENV_PREFIX) + "LPT1").c_str());
        render_use(headless_renderer());
        std::filesystem::remove_all(temp_dir);
    }
    // Paths here are relative to the test's own directory, with a lower-case directory for the
    // drive: D:\OUT.TXT is host("d/OUT.TXT").
    std::string host(const std::string& path) const
    {
        return temp_dir + "/" + path;
    }
    // A program that runs `script` in the shell, the way a host script does.
    void program(const std::string& path, const std::string& script, mode_t mode = 0755)
    {
        // A stream does not create directories, so a program such as d/BIN2/TOOL.COM needs its
        // parent first.
        std::filesystem::create_directories(std::filesystem::path(host(path)).parent_path());
        // The temporary stream is closed at the end of the statement, so the script is complete
        // before it is run.
        std::ofstream(host(path)) << "#!/bin/sh\n" << script << "\n";
        chmod(host(path).c_str(), mode);
    }
    // A file that does not exist reads as an empty string, just like an empty one.
    std::string content(const std::string& path) const
    {
        std::ifstream in(host(path));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// Each program prints its own relative path without a line feed, so the captured output names
// exactly the one that ran.
TEST_F(ChildTest, ProgramsAreLookedForAsDosLooksForThem)
{
    struct Row {
        const char* name;
        std::vector<const char*> programs; // each prints its own path
        const char* path_dos;              // null: PATH_DOS unset
        const char* run;
        const char* ran;
    };
    const Row rows[] = {
        {".COM before .EXE before .BAT before the bare name",
         {"c/TOOL.COM", "c/TOOL.EXE", "c/TOOL.BAT", "c/TOOL"}, nullptr, "TOOL", "c/TOOL.COM"},
        {".EXE without a .COM", {"c/TOOL.EXE", "c/TOOL.BAT", "c/TOOL"}, nullptr, "TOOL",
         "c/TOOL.EXE"},
        {"the bare name last", {"c/TOOL"}, nullptr, "TOOL", "c/TOOL"},
        {"the current directory before the path", {"s/TOOL.COM", "c/TOOL.EXE"}, nullptr, "TOOL",
         "c/TOOL.EXE"},
        {"the program directory when PATH_DOS is not set", {"s/TOOL.COM"}, nullptr, "TOOL",
         "s/TOOL.COM"},
        {"each PATH_DOS directory in turn", {"d/BIN2/TOOL.COM", "s/TOOL.COM"}, "D:\\BIN1;D:\\BIN2",
         "TOOL", "d/BIN2/TOOL.COM"},
        {"a name with an extension only as it stands", {"c/TOOL.COM", "c/TOOL.EXE"}, nullptr,
         "TOOL.EXE", "c/TOOL.EXE"},
        {"a name with a directory only there", {"c/TOOL.COM", "d/BIN/TOOL.EXE"}, nullptr,
         "D:\\BIN\\TOOL", "d/BIN/TOOL.EXE"},
        {"whatever the case of the name", {"c/TOOL.COM"}, nullptr, "tool", "c/TOOL.COM"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Programs and RAN.TXT of the row before must go, or an old file could be found or read as
        // this row's result.
        for (const char* dir : {"c", "d", "s"}) {
            std::filesystem::remove_all(host(dir));
        }
        // BIN1 exists but stays empty, so the PATH_DOS row has to pass over it and find the
        // program in BIN2.
        for (const char* dir : {"c", "d/BIN1", "s"}) {
            std::filesystem::create_directories(host(dir));
        }
        for (const char* p : row.programs) {
            program(p, std::string("printf ") + p);
        }
        if (row.path_dos != nullptr) {
            setenv(CHILD_PATH_ENV, row.path_dos, 1);
        } else {
            unsetenv(CHILD_PATH_ENV);
        }
        EXPECT_EQ(dos_exec(row.run, {}, "D:\\RAN.TXT"), 0);
        EXPECT_EQ(content("d/RAN.TXT"), row.ran);
    }
}

TEST_F(ChildTest, AProgramThatCannotStartAnswersMinusOneWithTheReason)
{
    // A directory with a program's name is passed over in the search, hence ENOENT and not EACCES.
    mkdir(host("c/TOOL.COM").c_str(), 0755);
    program("c/DATA.EXE", "exit 0", 0644);
    struct Row {
        const char* name;
        const char* run;
        int error;
    };
    const Row rows[] = {
        {"nowhere to be found", "NONE", ENOENT},
        {"a directory is not a program", "TOOL", ENOENT},
        {"a file that may not be executed", "DATA", EACCES},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared so that the error of the row before cannot pass for this one's.
        errno = 0;
        EXPECT_EQ(dos_exec(row.run, {}, nullptr), -1);
        EXPECT_EQ(errno, row.error);
    }
}

TEST_F(ChildTest, TheChildGetsItsHostPathAndArgumentsAndItsStatusComesBack)
{
    // The second argument holds a space: it arrives as one "$2" only if the arguments are not
    // joined and split again on the way.
    program("c/SHOW.COM", "printf '%s|%s|%s' \"$0\" \"$1\" \"$2\"; exit 7");
    EXPECT_EQ(dos_exec("SHOW", {"one", "two words"}, "D:\\OUT.TXT"), 7);
    EXPECT_EQ(content("d/OUT.TXT"), host("c/SHOW.COM") + "|one|two words");
}

TEST_F(ChildTest, StandardOutputGoesWhereTheCallerSays)
{
    program("c/HELLO.COM", "echo hello");
    setenv((std::string(DEVICE_ENV_PREFIX) + "LPT1").c_str(), host("printed").c_str(), 1);
    // Longer than "hello\n", so a file that was opened without being cut would show the rest of
    // the old text.
    std::ofstream(host("d/OLD.TXT")) << "a longer text that was there before\n";
    std::ofstream(host("printed")) << "first\n";
    struct Row {
        const char* name;
        const char* stdout_path;
        const char* file;
        const char* content;
    };
    // In the NUL row an empty content means that no file called NUL was filled on the drive.
    const Row rows[] = {
        {"a new file", "D:\\NEW.TXT", "d/NEW.TXT", "hello\n"},
        {"an old file is replaced", "D:\\OLD.TXT", "d/OLD.TXT", "hello\n"},
        {"a printer appends", "LPT1", "printed", "first\nhello\n"},
        {"NUL keeps nothing", "NUL", "d/NUL", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dos_exec("HELLO", {}, row.stdout_path), 0);
        EXPECT_EQ(content(row.file), row.content);
    }
}

TEST_F(ChildTest, OutputThatCannotBeOpenedStartsNothing)
{
    program("c/MARK.COM", "touch '" + host("ran") + "'");
    std::ofstream(host("d/RO.TXT")) << "kept";
    chmod(host("d/RO.TXT").c_str(), 0444);
    for (const char* stdout_path : {"D:\\RO.TXT", "D:\\NONE\\OUT.TXT", "COM1"}) {
        SCOPED_TRACE(stdout_path);
        EXPECT_EQ(dos_exec("MARK", {}, stdout_path), -1);
        // The missing marker shows that the program never ran, which the -1 alone would not prove.
        EXPECT_FALSE(std::filesystem::exists(host("ran")));
    }
    EXPECT_EQ(content("d/RO.TXT"), "kept");
}

TEST_F(ChildTest, ACapturedProgramsOutputComesWholeAndInOrderAsItIsWritten)
{
    struct Row {
        const char* name;
        std::string script;
        std::string output, errors;
        int status;
    };
    // The last script writes 3,000,000 bytes, so the parent must read while the child runs;
    // waiting for its end first would leave both stuck.
    const Row rows[] = {
        {"nothing at all", "exit 3", "", "", 3},
        {"output and errors apart", "echo out; echo err >&2; echo more", "out\nmore\n", "err\n", 0},
        {"output after a pause", "echo a; sleep 0.05; echo b", "a\nb\n", "", 0},
        {"more than a pipe holds", "head -c 3000000 /dev/zero | tr '\\0' x", std::string(3000000, 'x'), "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        program("c/RUN.COM", row.script);
        std::string output, errors;
        std::vector<std::string> seen;
        // The argument list starts with the program itself, as argv[0], and the paths are host
        // paths, not DOS names.
        int status = child_capture_host(host("c/RUN.COM"), {host("c/RUN.COM")}, output, errors,
                                        [&seen](const std::string& so_far) { seen.push_back(so_far); });
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(output, row.output);
        EXPECT_EQ(errors, row.errors);
        // Each look gives all of the output so far, and more of it each time.
        for (size_t i = 0; i < seen.size(); ++i) {
            // Comparing only the first seen[i].size() bytes tests that the look is a prefix of the
            // final output.
            EXPECT_EQ(output.compare(0, seen[i].size(), seen[i]), 0);
            EXPECT_TRUE(i == 0 || seen[i].size() > seen[i - 1].size());
        }
    }
}

// At namespace scope because the renderer's callbacks capture nothing and still have to record
// their order.
std::string render_events;

TEST_F(ChildTest, TheTerminalIsHandedToTheChildAndRepaintedAfter)
{
    program("c/TOOL.COM", "exit 0");
    render_events.clear();
    render_use({[](bool full) { render_events += full ? "repaint " : "flush "; },
                [] { render_events += "suspend "; }, [] {}, [] {}});
    EXPECT_EQ(dos_exec("TOOL", {}, nullptr), 0);
    // Pending output is flushed before the terminal is given up, and the repaint afterwards is a
    // full one, as the child may have drawn over the screen.
    EXPECT_EQ(render_events, "flush suspend repaint ");
}

TEST_F(ChildTest, ACommandLineGoesToComspecAfterSlashC)
{
    // The whole command line must arrive as one argument, its "> NUL" included: the redirection is
    // left to the interpreter.
    const std::string record = "printf '%s|%s' \"$1\" \"$2\" > '" + host("args") + "'";
    program("s/COMMAND.COM", record + "; exit 4");
    program("d/OTHER.COM", record + "; exit 5");
    struct Row {
        const char* name;
        const char* comspec; // null: not set
        int status;
    };
    // The statuses 5 and 4 tell which interpreter ran. The row without COMSPEC comes last and so
    // leaves the variable unset, which TearDown does not do.
    const Row rows[] = {
        {"the interpreter COMSPEC names", "D:\\OTHER.COM", 5},
        {"S:\\COMMAND.COM when COMSPEC is not set", nullptr, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.comspec != nullptr) {
            setenv(CHILD_COMSPEC_ENV, row.comspec, 1);
        } else {
            unsetenv(CHILD_COMSPEC_ENV);
        }
        EXPECT_EQ(dos_run_command("COPY C:\\A.TXT D:\\ > NUL"), row.status);
        EXPECT_EQ(content("args"), "/C|COPY C:\\A.TXT D:\\ > NUL");
    }
}

} // namespace
} // namespace fh
