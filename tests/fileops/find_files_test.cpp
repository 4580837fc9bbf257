#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "browser/command_loop.h"
#include "fileops/find_files.h"
#include "filelist/file_table.h"
#include "filelist/sorting.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

class FindFilesTest : public ArenaTest {
protected:
    void SetUp() override
    {
        ArenaTest::SetUp();
        for (const char* d : {"A", "A/B", "A/.HID", "Z"}) {
            mkdir((temp_dir + "/" + d).c_str(), 0755);
        }
        for (const char* f : {"X.DAT", "A/X.DAT", "A/B/X.DAT", "A/B/Y.DAT", "A/.HID/H.DAT",
                              "A/.SECRET.DAT", "Z/REPORT", "Z/REPORT.TXT"}) {
            std::ofstream(temp_dir + "/" + f) << f;
        }
        init_settings();
        ASSERT_EQ(select_filespec("C:\\*.*"), 1);
    }
    void TearDown() override
    {
        where_mode = false;
    }
    std::vector<std::string> found()
    {
        std::vector<std::string> out;
        for (int i = 0; i < entry_count; ++i) {
            out.push_back(std::string(file_table[i].directory) + file_table[i].name);
        }
        return out;
    }
};

TEST_F(FindFilesTest, SubdirectoriesComeBeforeADirectorysOwnMatches)
{
    set_keys("C:*.DAT<ENTER>");
    ASSERT_EQ(find_files(), FIND_RESULTS_READY);
    std::vector<std::string> f = found();
    ASSERT_EQ(f.size(), 5u); // the hidden file is not found, the hidden directory is searched
    EXPECT_EQ(f[0], "C:\\A\\B\\X.DAT");
    EXPECT_EQ(f[1], "C:\\A\\B\\Y.DAT");
    EXPECT_EQ(f[2].substr(f[2].size() - 5), "H.DAT");
    EXPECT_EQ(f[3], "C:\\A\\X.DAT");
    EXPECT_EQ(f[4], "C:\\X.DAT");
    EXPECT_TRUE(where_mode);
}

TEST_F(FindFilesTest, ABareNameFindsFilesWithoutAnExtension)
{
    set_keys("report<ENTER>");
    ASSERT_EQ(find_files(), FIND_RESULTS_READY);
    EXPECT_EQ(found(), std::vector<std::string>{"C:\\Z\\REPORT"});
}

TEST_F(FindFilesTest, ADirectoryReachedTwiceIsSearchedOnce)
{
    ASSERT_EQ(symlink((temp_dir + "/A").c_str(), (temp_dir + "/A/B/LOOP").c_str()), 0);
    set_keys("C:\\A\\X.DAT<ENTER>");
    ASSERT_EQ(find_files(), FIND_RESULTS_READY);
    EXPECT_EQ(found(), (std::vector<std::string>{"C:\\A\\B\\X.DAT", "C:\\A\\X.DAT"}));
}

TEST_F(FindFilesTest, ASecondSearchSeesTheTreeAsItNowIs)
{
    set_keys("C:*.DAT<ENTER>");
    ASSERT_EQ(find_files(), FIND_RESULTS_READY);
    ASSERT_EQ(rename((temp_dir + "/A/B").c_str(), (temp_dir + "/A/b").c_str()), 0);
    std::ofstream(temp_dir + "/A/b/NEW.DAT") << "new";
    ASSERT_EQ(unlink((temp_dir + "/A/X.DAT").c_str()), 0);
    set_keys("C:\\A\\*.DAT<ENTER>");
    ASSERT_EQ(find_files(), FIND_RESULTS_READY);
    std::vector<std::string> f = found();
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0], "C:\\A\\B\\NEW.DAT");
    EXPECT_EQ(f[1], "C:\\A\\B\\X.DAT");
    EXPECT_EQ(f[2], "C:\\A\\B\\Y.DAT");
    EXPECT_EQ(f[3].substr(f[3].size() - 5), "H.DAT"); // the hidden directory's file; A\X.DAT is gone
}

TEST_F(FindFilesTest, DriveLettersAreSearchedInTheOrderTyped)
{
    mkdir((temp_dir + "/Z/DRIVE").c_str(), 0755);
    std::ofstream(temp_dir + "/Z/DRIVE/D.DAT") << "d";
    HostOptions o;
    o.drives = {{'C', temp_dir}, {'D', temp_dir + "/Z/DRIVE"}};
    start(o);
    init_settings();
    ASSERT_EQ(select_filespec("C:\\A\\*.*"), 1);
    set_keys("DC:*.DAT<ENTER>");
    ASSERT_EQ(find_files(), FIND_RESULTS_READY);
    std::vector<std::string> f = found();
    // D's one, then C's five; D's directory, reached again as C:\Z\DRIVE, is
    // not searched twice.
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(f[0], "D:\\D.DAT");
    EXPECT_EQ(f[1], "C:\\A\\B\\X.DAT"); // from C's root, not from the list's C:\A
    EXPECT_EQ(f[5], "C:\\X.DAT");
}

TEST_F(FindFilesTest, NothingFoundSaysSoAndLeavesAnEmptyList)
{
    set_keys("NOTHING.XYZ<ENTER>x");
    EXPECT_EQ(find_files(), FIND_RESULTS_READY);
    EXPECT_EQ(entry_count, 0);
    set_keys("<ENTER>");
    EXPECT_EQ(find_files(), 1); // an empty answer changes nothing
}

} // namespace
} // namespace fh
