// A sibling program run alone through tavik, as a user starts it, on a
// drive C: of the test's own; the reports of the run land beside it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fh {

class SiblingRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = make_temp_dir("fhsibling");
        ASSERT_FALSE(dir.empty());
        std::filesystem::create_directory(dir + "/c");
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // A file of drive C:.
    void put(const std::string& name, const std::string& content)
    {
        std::ofstream(dir + "/c/" + name, std::ios::binary) << content;
    }
    // `program` of the program directory on the activated line `command`
    // (already quoted for the shell) with `keys`; its exit status. The run
    // writes screen.txt, attrs.txt, sheet.txt, state.txt, stdout.txt and
    // stderr.txt.
    int run_program(const std::string& program, const std::string& command, const std::string& keys,
                    const std::string& extra = "")
    {
        std::string line = "cd " + dir + " && " FH_BIN_DIR "/tavik --state-dir " + dir +
                           "/state --drive C=" + dir + "/c --cwd 'C:\\' --screen-out screen.txt" +
                           " --screen-attrs attrs.txt --sheet-out sheet.txt --state-out state.txt " +
                           extra + " --keys '" + keys + "' --program '" + program + "' " + command +
                           " >stdout.txt 2>stderr.txt";
        int status = system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string file(const std::string& name)
    {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The lines of a report, trailing blanks removed.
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
};

} // namespace fh
