// ENTER and F through tavik, with the probe standing in for the text viewer
// in a program directory of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fh {
namespace {

class LaunchE2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = make_temp_dir("fhlaunch");
        ASSERT_FALSE(dir.empty());
        for (const char* d : {"/PROG", "/PROG/ARC", "/C", "/state"}) {
            mkdir((dir + d).c_str(), 0755);
        }
        // tavik finds the module and S: beside itself.
        std::string prog = dir + "/PROG";
        ASSERT_EQ(system(("cp " FH_BIN_DIR "/tavik " FH_BIN_DIR "/fh " FH_BIN_DIR "/command " + prog)
                                 .c_str()),
                  0);
        ASSERT_EQ(symlink("command", (prog + "/COMMAND.COM").c_str()), 0);
        ASSERT_EQ(symlink(SIBLING_PROBE, (prog + "/!TEXVU.EXE").c_str()), 0);
        std::ofstream(prog + "/ARC/PKUNZIP.BAT") << "#!/bin/sh\necho \"listing of $2\"\n"
                                                    "echo damaged >&2\nexit 9\n";
        chmod((prog + "/ARC/PKUNZIP.BAT").c_str(), 0755);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // The shell command of a tavik run on C: with `args`, the probe's
    // record going to `record`.
    std::string tavik(const std::string& args, const std::string& record)
    {
        return "cd " + dir + " && FH_PROBE_RECORD=" + dir + "/" + record +
               " PATH_DOS='S:\\ARC' TZ=UTC PROG/tavik --state-dir " + dir + "/state --drive C=" + dir + "/C --cwd 'C:\\' " + args + " 2>>stderr.txt";
    }
    int run(const std::string& command)
    {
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
    // The value of the first record line that begins with `key`=.
    std::string field(const std::string& record, const std::string& key)
    {
        std::istringstream in(record);
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with(key + "=")) {
                return line.substr(key.size() + 1);
            }
        }
        return "(none)";
    }
    std::string dir;
};

TEST_F(LaunchE2eTest, EnterShowsTheFileThroughTheViewerAndTheActivatedLineComesBack)
{
    struct Case {
        const char* file;
        const char* line;     // the command the viewer read
        const char* contents; // of the file it was shown
    };
    const Case cases[] = {
            {"SALES.EDT", "SHOW C:\\SALES.EDT", "sales\n"},
            {"T.ZIP", "SHOW T:\\FH.TMP", "listing of C:\\T.ZIP\ndamaged\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::remove_all(dir + "/C");
        mkdir((dir + "/C").c_str(), 0755);
        std::ofstream(dir + "/C/" + c.file) << "sales\n";
        unlink((dir + "/record.txt").c_str());
        EXPECT_EQ(run(tavik("--sheet-out sheet.txt --keys 'x<ENTER><F8>' FH", "record.txt")), 1)
                << file("stderr.txt");
        std::string record = file("record.txt");
        EXPECT_EQ(field(record, "program"), "!TEXVU.EXE");
        EXPECT_EQ(field(record, "args"), "1"); // the link text alone
        EXPECT_EQ(field(record, "line"), c.line);
        EXPECT_NE(record.find(std::string("file=") + c.contents + "end\n"), std::string::npos)
                << record;
        EXPECT_EQ(file("sheet.txt").substr(0, 3), "FH\n");
    }
}

TEST_F(LaunchE2eTest, TwoRunsAtOnceReportInTemporaryDirectoriesOfTheirOwn)
{
    // D: is mounted on a directory that is not there: not ready, left out.
    std::ofstream(dir + "/C/SALES.EDT") << "sales\n"; // an empty directory lists nothing
    std::string keys = "--drive D=" + dir + "/GONE --keys 'xF<F8>' FH";
    EXPECT_EQ(run("(" + tavik(keys, "one.txt") + ") & (" + tavik(keys, "two.txt") + "); wait"), 0)
            << file("stderr.txt");
    std::string one = file("one.txt"), two = file("two.txt");
    for (const std::string& record : {one, two}) {
        EXPECT_EQ(field(record, "line"), "SHOW T:\\FH.TMP");
        EXPECT_NE(record.find("DATA FREE\n     Disk  "), std::string::npos) << record;
        // C: lies on the host's / here, usually past 2 GB: its true size.
        size_t c_line = record.find("Free\n      C:");
        ASSERT_NE(c_line, std::string::npos) << record;
        std::istringstream numbers(record.substr(c_line + 13));
        uintmax_t total = 0;
        numbers >> total;
        EXPECT_EQ(total, std::filesystem::space(dir + "/C").capacity) << record;
        EXPECT_EQ(record.find("      D:"), std::string::npos);
        // The run's directory is gone with the run.
        std::string host = field(record, "host");
        EXPECT_FALSE(std::filesystem::exists(host.substr(0, host.rfind('/')))) << host;
    }
    EXPECT_NE(field(one, "host"), field(two, "host"));
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/state")) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("temp-")) << entry.path();
    }
}

TEST_F(LaunchE2eTest, F1ShowsTheKeyHelpThroughTheModulesCopyAndPlusLoadsIt)
{
    ASSERT_EQ(symlink("fh", (dir + "/PROG/!FH.EXE").c_str()), 0);
    std::ofstream(dir + "/C/SALES.EDT") << "sales\n";
    EXPECT_EQ(run(tavik("--sheet-out sheet.txt --keys 'x<F1>+<F8>' FH", "record.txt")), 1)
            << file("stderr.txt");
    std::string sheet = file("sheet.txt");
    // The activated line is given back; the help stands below it.
    EXPECT_TRUE(sheet.starts_with("FH\n\n Browse by arrow keys, PgDn, PgUp, HOME and END.")) << sheet;
    EXPECT_NE(sheet.find("     F1 to display this help (`FH?' to get more help!)\n"), std::string::npos)
            << sheet;
}

} // namespace
} // namespace fh
