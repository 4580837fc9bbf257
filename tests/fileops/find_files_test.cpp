#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "browser/command_loop.h"
#include "console/keyboard.h"
#include "fileops/find_files.h"
#include "filelist/file_table.h"
#include "filelist/sorting.h"
#include "frame/host_link.h"
#include "platform/console_input.h"
#include "platform/dos_files.h"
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
            out.push_back(std::string(file_table[i].directory ? file_table[i].directory : "") +
                          file_table[i].name);
        }
        return out;
    }
    // Plays `notation`, noting the bottom row as each key is read; `live`:
    // as if typed at a terminal, all of it already typed.
    void keys_noting(const std::string& notation, bool live = false)
    {
        set_keys(notation);
        script = script_key_source();
        noting = this;
        bottoms.clear();
        console_use({script.waiting, read_noting, live});
    }
    static inline std::vector<std::string> bottoms;

private:
    static int read_noting()
    {
        bottoms.push_back(noting->row_text(bottom_row()));
        return script.read();
    }
    static inline FindFilesTest* noting = nullptr;
    static inline KeySource script{};
};

TEST_F(FindFilesTest, SubdirectoriesComeBeforeADirectorysOwnMatches)
{
    set_keys("C:*.DAT<ENTER>");
    ASSERT_EQ(find_files(), FIND_RESULTS_READY);
    std::vector<std::string> f = found();
    ASSERT_EQ(f.size(), 5u); // the hidden file is not found, the hidden directory is searched
    // The hidden directory's alias stands where its host name .HID does: first.
    EXPECT_EQ(f[0].substr(f[0].size() - 5), "H.DAT");
    EXPECT_EQ(f[1], "C:\\A\\B\\X.DAT");
    EXPECT_EQ(f[2], "C:\\A\\B\\Y.DAT");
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
    EXPECT_EQ(f[0].substr(f[0].size() - 5), "H.DAT"); // the hidden directory's file; A\X.DAT is gone
    EXPECT_EQ(f[1], "C:\\A\\B\\NEW.DAT");
    EXPECT_EQ(f[2], "C:\\A\\B\\X.DAT");
    EXPECT_EQ(f[3], "C:\\A\\B\\Y.DAT");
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
    EXPECT_EQ(f[2], "C:\\A\\B\\X.DAT"); // from C's root, not from the list's C:\A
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

// Where matches a host name by the whole answer, without regard to case and
// with wildcards anywhere, as well as a DOS name by its 8.3 form; it does
// not go through a link to a directory. Results are told by host path.
TEST_F(FindFilesTest, HostNamesMatchTheWholeAnswer)
{
    for (const char* d : {"N", "N/sub"}) {
        mkdir((temp_dir + "/" + d).c_str(), 0755);
    }
    for (const char* f :
         {"N/README.md.gz", "N/readme-notes.txt", "N/README_FIRST.txt", "N/notes.final.txt",
          "N/Final draft.doc", "N/OTHER.TXT", "N/REPORT.FIN", "N/sub/Readme.txt"}) {
        std::ofstream(temp_dir + "/" + f) << f;
    }
    ASSERT_EQ(symlink("../Z", (temp_dir + "/N/elsewhere").c_str()), 0);

    struct Case {
        const char* answer;
        std::set<std::string> found; // host paths below the drive
    };

    const Case cases[] = {
            {"C:\\N\\README*",
             {"N/README.md.gz", "N/readme-notes.txt", "N/README_FIRST.txt", "N/sub/Readme.txt"}},
            {"C:\\N\\*.md.gz", {"N/README.md.gz"}},
            {"C:\\N\\readme-notes.txt", {"N/readme-notes.txt"}},
            {"C:\\N\\R?ADME_F*.TXT", {"N/README_FIRST.txt"}},
            // An answer DOS's rules would cut goes by host names alone: to
            // them *.final.* is *.FIN and *final* is *.*.
            {"C:\\N\\*.final.*", {"N/notes.final.txt"}},
            {"C:\\N\\*final*", {"N/notes.final.txt", "N/Final draft.doc"}},
            {"C:\\N\\final d*", {"N/Final draft.doc"}},
            {"C:\\N\\*.TXT",
             {"N/readme-notes.txt", "N/README_FIRST.txt", "N/notes.final.txt", "N/OTHER.TXT",
              "N/sub/Readme.txt"}},
            // Z's REPORT.TXT is reached only through the link.
            {"C:\\N\\REPORT.*", {"N/REPORT.FIN"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        set_keys(std::string(c.answer) + "<ENTER>x");
        ASSERT_EQ(find_files(), FIND_RESULTS_READY);
        std::set<std::string> hosts;
        for (const std::string& f : found()) {
            std::string host;
            ASSERT_TRUE(dos_to_host_path(f, host)) << f;
            hosts.insert(host.substr(temp_dir.size() + 1));
        }
        EXPECT_EQ(hosts, c.found);
    }
}

// A tree whose search takes many steps: every directory of it holds one
// F.DAT, DIRS of them in all.
class LargeTreeTest : public FindFilesTest {
protected:
    static constexpr int TOP = 40, BELOW = 50, DIRS = TOP * (BELOW + 1);
    void SetUp() override
    {
        FindFilesTest::SetUp();
        for (int t = 0; t < TOP; ++t) {
            std::string top = temp_dir + "/T" + std::to_string(t);
            mkdir(top.c_str(), 0755);
            std::ofstream(top + "/F.DAT") << t;
            for (int b = 0; b < BELOW; ++b) {
                std::string below = top + "/B" + std::to_string(b);
                mkdir(below.c_str(), 0755);
                std::ofstream(below + "/F.DAT") << b;
            }
        }
    }
};

TEST_F(LargeTreeTest, EscOrCtrlCStopsTheSearchWithWhatItFoundAndTheKeysTypedMeanwhileAreDropped)
{
    const std::string stopped = " Search stopped by the user! Press any key!";
    struct Row {
        const char* typed; // during the search, then after it
        bool live;         // typed at a terminal, else a key script
        bool stops;
        int left;          // the first key left for the browser, -1 for none
    };
    const Row rows[] = {
        {"<ESC>xZ", false, true, 'Z'}, // x answers the message
        {"<C-C>xZ", false, true, 'Z'},
        // At a terminal, typed ahead of the stop: neither runs as a command.
        {"D<DOWN><ESC>xZ", true, true, 'Z'},
        // Typed during a search that runs to its end: dropped all the same.
        {"D<DOWN>", true, false, -1},
        // A script's keys were given before the run: only a stop key that
        // comes first stops the search, and the others stay for after it.
        {"D<DOWN><ESC>", false, false, 'D'},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        keys_noting(std::string("\\F.DAT<ENTER>") + row.typed, row.live);
        ASSERT_EQ(find_files(), FIND_RESULTS_READY);
        EXPECT_TRUE(where_mode);
        bool said = std::find(bottoms.begin(), bottoms.end(), stopped) != bottoms.end();
        EXPECT_EQ(said, row.stops);
        if (row.stops) {
            EXPECT_GT(entry_count, 0);
            EXPECT_LT(entry_count, DIRS);
        } else {
            EXPECT_EQ(entry_count, DIRS);
        }
        EXPECT_EQ(console_poll_byte(), row.left);
        if (row.left >= 0) {
            set_keys("");
        }
        EXPECT_EQ(console_poll_byte(), -1);
        // What was found is a list like any other: every entry of it is there.
        for (const std::string& f : found()) {
            std::string host = temp_dir + f.substr(2);
            std::replace(host.begin(), host.end(), '\\', '/');
            EXPECT_TRUE(std::filesystem::exists(host)) << host;
        }
    }
}

TEST_F(LargeTreeTest, ASearchTooShortToStopLeavesTheKeysTypedAfterIt)
{
    set_keys("C:\\T0\\B0\\F.DAT<ENTER>D");
    ASSERT_EQ(find_files(), FIND_RESULTS_READY);
    EXPECT_EQ(found(), std::vector<std::string>{"C:\\T0\\B0\\F.DAT"});
    EXPECT_EQ(console_poll_byte(), 'D');
}

// A drive that does not resolve gives its message, and the list, its cursor
// and the module go on as they were; the next search works.
TEST_F(FindFilesTest, ADriveThatDoesNotResolveLeavesTheListAsItWas)
{
    HostOptions o;
    o.drives = {{'C', temp_dir}, {'X', temp_dir + "/gone"}};
    start(o);
    init_settings();
    ASSERT_EQ(select_filespec("C:\\*.*"), 1);
    ASSERT_GT(load_directory(), 0);
    std::vector<std::string> listed = found();
    struct Row {
        const char* answer;
        const char* message;
    };
    const Row rows[] = {
        {"Q:*.DAT", " Bad path or device not ready! (Q:\\*.DAT) Press any key!"}, // no such drive
        {"X:*.DAT", " Bad path or device not ready! (X:\\*.DAT) Press any key!"}, // not ready
        {"1:*.DAT", " Bad path or device not ready! (1:\\*.DAT) Press any key!"}, // not a letter
        {"C :*.DAT", " Bad path or device not ready! ( :\\*.DAT) Press any key!"},
        // A good drive before a bad one: nothing is searched.
        {"CQ:*.DAT", " Bad path or device not ready! (Q:\\*.DAT) Press any key!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        keys_noting(std::string(row.answer) + "<ENTER>x");
        EXPECT_EQ(find_files(), 1);
        ASSERT_FALSE(bottoms.empty());
        EXPECT_EQ(bottoms.back(), row.message);
        EXPECT_EQ(found(), listed);
        EXPECT_FALSE(where_mode);
    }
    set_keys("C:*.DAT<ENTER>");
    ASSERT_EQ(find_files(), FIND_RESULTS_READY);
    EXPECT_EQ(found().size(), 5u);
}

// The host's views of the kernel's state are not searched: a drive whose
// root is one finds nothing there, as an empty search does.
TEST_F(FindFilesTest, ADriveOnProcOrSysFindsNothing)
{
    struct statfs fs {};
    if (statfs("/proc/self", &fs) != 0 || statfs("/sys/kernel", &fs) != 0) {
        GTEST_SKIP() << "no /proc or /sys here";
    }
    HostOptions o;
    o.drives = {{'C', temp_dir}, {'P', "/proc"}, {'Y', "/sys"}};
    start(o);
    init_settings();
    ASSERT_EQ(select_filespec("C:\\*.*"), 1);
    for (const char* answer : {"P:STATUS", "Y:UEVENT", "PY:*.*"}) {
        SCOPED_TRACE(answer);
        keys_noting(std::string(answer) + "<ENTER>x");
        ASSERT_EQ(find_files(), FIND_RESULTS_READY);
        EXPECT_EQ(entry_count, 0);
        ASSERT_FALSE(bottoms.empty());
        EXPECT_EQ(bottoms.back().substr(0, 16), " No files found ");
    }
}

} // namespace
} // namespace fh
