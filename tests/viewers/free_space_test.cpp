/*
 * Checks the disk space table in two stages: first the text made from given byte counts, then the
 * whole report on live drives. The text tests pass DriveSpace values to free_space_lines() and
 * compare lines, so they need no arena or disk. The report tests start an arena on a small drive
 * map, run free_space_report() with the probe as the viewer, and read back from RECORD.TXT what it
 * was shown. There the options must be complete before start(), and the keys set before the report
 * runs.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "frame/host_link.h"
#include "viewers/free_space.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

constexpr uint64_t GB = 1024ULL * 1024 * 1024;

// Each number's last column, in a drive line, is that of its word in the
// heading: found from the line's own text, whatever the widths.
void expect_numbers_under_words(const std::string& heading, const std::string& line)
{
    // Walks the line number by number from behind the colon: `end` is the blank after a number,
    // and must equal the position just after the word in the heading. In the first case Total and
    // 134215680 both end at offset 22. Free needs the blank before its percentage to be found this
    // way.
    size_t from = line.find(':') + 1;
    for (const char* word : {"Total", "Used", "Free"}) {
        size_t start = line.find_first_not_of(' ', from);
        size_t end = line.find(' ', start);
        EXPECT_EQ(end, heading.find(word) + strlen(word)) << word << " in " << line;
        from = end;
    }
}

TEST(FreeSpaceLinesTest, EveryNumberIsTheTrueByteCountAndEndsUnderItsWord)
{
    struct Case {
        const char* name;
        std::vector<DriveSpace> drives;
        std::vector<std::string> lines; // from the heading to the last drive's line
    };
    // The percentage is free over total: 1000 of 65535 clusters is 1.5%, and a total of 0 gives
    // 0.0% with no division by zero. A column is eleven wide until a number needs more, and then
    // all three widen together: to 12 for 429496729600, to 15 for 123456789012345. In the reserve
    // case 38 and 194 of 400 GB leave 168 GB in neither column, and 194 / 400 is 48.5%.
    const Case cases[] = {
            {"clusters of 4 sectors of 512 bytes, 1000 of 65535 free",
             {{'C', 65535ULL * 4 * 512, 64535ULL * 4 * 512, 1000ULL * 4 * 512}},
             {"     Disk        Total        Used        Free",
              "      C:     134215680   132167680     2048000 (1.5%)"}},
            {"past 2 GB in each column",
             {{'D', 9 * GB, 6 * GB, 3 * GB}},
             {"     Disk        Total        Used        Free",
              "      D:    9663676416  6442450944  3221225472 (33.3%)"}},
            {"no bytes at all", {{'E', 0, 0, 0}},
             {"     Disk        Total        Used        Free",
              "      E:             0           0           0 (0.0%)"}},
            {"wider than eleven: every column widens",
             {{'C', 2048, 1024, 1024}, {'Z', 123456789012345, 123456789012345, 0}},
             {"     Disk            Total            Used            Free",
              "      C:              2048            1024            1024 (50.0%)",
              "      Z:   123456789012345 123456789012345               0 (0.0%)"}},
            {"a reserve kept for root is neither used nor free, as df counts",
             {{'C', 400 * GB, 38 * GB, 194 * GB}},
             {"     Disk         Total         Used         Free",
              "      C:   429496729600  40802189312 208305913856 (48.5%)"}},
            {"no drive answered", {}, {"     Disk        Total        Used        Free"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = free_space_lines(c.drives);
        // The nine others are the two lines above the heading and the seven below the last drive.
        ASSERT_EQ(lines.size(), c.lines.size() + 9);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 3 + c.drives.size()),
                  c.lines);
        for (size_t d = 0; d < c.drives.size(); ++d) {
            expect_numbers_under_words(lines[2], lines[3 + d]);
        }
    }
}

TEST(FreeSpaceLinesTest, TheTableIsFramedByItsInstructionsAndTheGraphCommand)
{
    EXPECT_EQ(free_space_lines({{'C', 2048, 1536, 512}}),
              (std::vector<std::string>{
                      "           Load these lines...*..........",
                      "DATA FREE",
                      "     Disk        Total        Used        Free",
                      "      C:          2048        1536         512 (25.0%)",
                      "",
                      "DIAGR FREE / VARS=Disk,Used,Free TYPE=%AVBAR GAP=0.2,0.15,0.15 YLABEL=%",
                      "YSCALE=0(50)100,110:? SHADING=1,2 PEN=[Times(20)][WHITE] XDIV=20,125,5",
                      "HEADER=[Times(25)],Disk_space_usage: FH=[Swiss(12)][CYAN],FH,600,10",
                      "COLORS=[/BLUE] NAMES=[Times(20)],1 LINETYPE=[WHITE] TEXT=FH MODE=VGA",
                      "VALUES=[Times(15)],###.#%,-.4",
                      "           ...*..........to see the graph!",
              }));
}

// The report of a drive map (A: and C: on directories, D: on one that is
// not there) shown by the probe as the text viewer.
class FreeSpaceReportTest : public ArenaTest {
protected:
    // Leaves start() to the tests, because each first sets the current directory in `options`. The
    // directory GONE behind D: is not made, so that drive has nothing to answer with.
    void SetUp() override
    {
        ArenaTest::SetUp();
        std::string program_dir = temp_dir + "/PROG";
        mkdir(program_dir.c_str(), 0755);
        mkdir((temp_dir + "/A").c_str(), 0755);
        ASSERT_EQ(symlink(FH_BIN_DIR "/COMMAND.COM", (program_dir + "/COMMAND.COM").c_str()), 0);
        ASSERT_EQ(symlink(SIBLING_PROBE, (program_dir + "/!TEXVU.EXE").c_str()), 0);
        options.program_dir = program_dir;
        options.temp_dir = temp_dir + "/TMP";
        mkdir(options.temp_dir.c_str(), 0755);
        options.drives = {{'A', temp_dir + "/A"}, {'C', temp_dir}, {'D', temp_dir + "/GONE"}};
        setenv("FH_PROBE_RECORD", (temp_dir + "/RECORD.TXT").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("FH_PROBE_RECORD");
    }
    // The letters of the drive lines the viewer was shown.
    std::string letters_reported()
    {
        std::ifstream in(temp_dir + "/RECORD.TXT");
        std::string line, letters;
        while (std::getline(in, line)) {
            // A drive line has six blanks, the letter at offset 6 and the colon at 7. The heading
            // fails this because Disk begins at offset 5.
            if (line.size() > 8 && line.compare(0, 6, "      ") == 0 && line[7] == ':') {
                letters += line[6];
            }
        }
        return letters;
    }
};

TEST_F(FreeSpaceReportTest, MountedDrivesThatAnswerAreReportedAndTheFloppiesOnlyWhenCurrent)
{
    struct Case {
        const char* cwd;
        const char* letters; // S:, E: and T: are the run's own drives
    };
    // D: is in neither answer. A: joins only when it is the current drive, and then comes first,
    // as the letters are in order.
    const Case cases[] = {{"C:\\", "CEST"}, {"A:\\", "ACEST"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cwd);
        unlink((temp_dir + "/RECORD.TXT").c_str());
        options.cwd_dos = c.cwd;
        // Starts again for each case so that the new current directory is taken up; link_text is
        // copied afterwards from the arena of this start.
        start(options);
        link_text = arena.link_text;
        set_keys("xx");
        free_space_report();
        EXPECT_EQ(letters_reported(), c.letters);
        EXPECT_EQ(access((temp_dir + "/TMP/FH.TMP").c_str(), F_OK), -1); // deleted after
    }
}

TEST_F(FreeSpaceReportTest, UsedAndFreeAreWhatDfSays)
{
    options.cwd_dos = "C:\\";
    start(options);
    link_text = arena.link_text;
    set_keys("xx");
    free_space_report();
    struct statvfs fs {};
    ASSERT_EQ(statvfs(temp_dir.c_str(), &fs), 0);
    std::ifstream in(temp_dir + "/RECORD.TXT");
    std::string line;
    while (std::getline(in, line) && line.rfind("      C:", 0) != 0) {
    }
    uint64_t total = 0, used = 0, free = 0;
    ASSERT_EQ(sscanf(line.c_str(), " C: %" SCNu64 " %" SCNu64 " %" SCNu64, &total, &used, &free), 3)
            << line;
    // Other programs write meanwhile: a gigabyte is room enough for them and
    // far less than the reserve ext4 keeps, which used and free both leave out.
    auto near = [](uint64_t shown, uint64_t blocks, uint64_t size) {
        // The smaller is taken from the larger because unsigned subtraction the other way would
        // wrap to a huge number.
        uint64_t want = blocks * size;
        return (shown > want ? shown - want : want - shown) < GB;
    };
    // The size of the file system does not move with other programs' writes, so it must match
    // exactly. Used counts from f_bfree and free from f_bavail; the two differ by the reserve.
    EXPECT_EQ(total, static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize);
    EXPECT_TRUE(near(used, fs.f_blocks - fs.f_bfree, fs.f_frsize)) << line;
    EXPECT_TRUE(near(free, fs.f_bavail, fs.f_frsize)) << line;
}

} // namespace
} // namespace fh
