/*
 * Runs the archive listers PKUNZIP and LHA as separate programs on small archives built in memory,
 * and compares listing and exit status with expected text. A row mostly gives entry lines, totals
 * and messages, which zip_listing and lzh_listing set into the fixed frame. ListerTest uses host
 * paths in a temporary directory and clears up after each case; ListerRunTest starts the same
 * programs through dos_exec and reads the listing from a file on drive C. The CRC and size columns
 * are literals, so changing a member's content means changing the expected lines.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/arena.h"
#include "platform/child.h"
#include "tests/support/arena_fixture.h"
#include "tools/sample_formats.h"
#include "tests/support/temp_dir.h"

namespace fh {
namespace {

using fhsamples::ArchiveMember;

// The lines of a listing without their CR LF ends; a line that ends
// otherwise keeps what it has, so that a stray LF shows.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // An empty line must carry its CR too: a lone LF becomes "<no CR>" instead of "", so it
        // cannot pass for the blank line that a listing expects.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        } else {
            line += "<no CR>";
        }
        lines.push_back(line);
    }
    return lines;
}

std::string read_all(const std::string& path)
{
    // A file that cannot be opened gives an empty string, hence no lines at all, and the
    // comparison with a listing then fails.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_all(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A member dated 1994-05-06 07:08:10.
ArchiveMember member(const std::string& name, const std::string& content, bool utf8 = false)
{
    // The order is that of ArchiveMember, with the UTF-8 mark before the content, unlike the
    // parameters here. The seconds are even because DOS times count in steps of two; LHA's listing
    // shows them as 07:08:10.
    return {name, utf8, content, 1994, 5, 6, 7, 8, 10};
}

// Bytes cut to `size`.
std::string cut(std::string bytes, size_t size)
{
    // A size beyond the end would lengthen the bytes with zeros instead of cutting, so callers
    // pass less than the archive's length.
    bytes.resize(size);
    return bytes;
}

// The archive with the signature of its second central directory record
// broken: unzip lists the first entry and then stops with an error.
std::string second_record_broken(std::string zip)
{
    // The second search starts behind the first signature, or it would find the same one again.
    // The archive needs at least two members: with one, the search gives npos and replace throws
    // std::out_of_range.
    size_t first = zip.find("PK\x01\x02");
    size_t second = zip.find("PK\x01\x02", first + 4);
    // Two bytes replace two, so the offsets and sizes recorded in the archive still hold and the
    // end record is found as before. The damage stays limited to this one record.
    zip.replace(second, 2, "XX");
    return zip;
}

// A case of a table: the archive's file (none when `bytes` is null), the
// argument the lister gets, its listing and exit status.
struct ListingCase {
    const char* what;
    const char* file;
    const char* argument;
    std::string bytes;
    // Decides whether the file is written, whatever bytes holds: an empty file is a case of its
    // own, with make true and no bytes. With make false, check creates a directory if the expected
    // listing ends in a "not a file" message, and otherwise leaves the name missing.
    bool make;
    std::vector<std::string> listing;
    int status;
};

// Runs the listers on their own, as a user would outside a run: host
// paths, relative to a directory of their own.
class ListerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A child inherits the environment, so the variable goes before a lister starts; otherwise
        // these tests would not show the programs outside a run.
        unsetenv(ARENA_FD_ENV);
        dir = make_temp_dir("fhlisters");
        ASSERT_FALSE(dir.empty());
        // The cases name their files without a directory, and the listings repeat the argument as
        // given. Both depend on the current directory being this one.
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        // Leaves the directory before it is removed, so that the test process is not left with a
        // current directory that no longer exists.
        [[maybe_unused]] int rc = chdir("/");
        std::filesystem::remove_all(dir);
    }
    void check(const char* program, const char* option, const std::vector<ListingCase>& cases)
    {
        // The full path serves as the program to start and as its first argument; the option and
        // the archive follow.
        const std::string path = std::string(FH_BIN_DIR) + "/" + program;
        for (const ListingCase& c : cases) {
            SCOPED_TRACE(c.what);
            if (c.make) {
                // Looks at the last expected line, so a case with make false must have a listing
                // that is not empty.
                write_all(c.file, c.bytes);
            } else if (c.listing.back().find("not a file") != std::string::npos) {
                std::filesystem::create_directory(c.file);
            }
            std::string output, errors;
            int status = child_capture_host(path, {path, option, c.argument}, output, errors);
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(lines_of(output), c.listing) << output;
            // Messages belong in the listing, after the totals, as a caller who redirects standard
            // output alone would miss them elsewhere. This holds for unzip's own messages as well.
            EXPECT_EQ(errors, "");
            // Takes away a file or a directory alike and does not mind a missing one, so no case
            // finds what an earlier one left.
            std::filesystem::remove_all(c.file);
        }
    }
    std::string dir;
};

// PKUNZIP -vb's listing of `argument`: the heading, the entry lines, the
// totals, and the messages after a blank line.
std::vector<std::string> zip_listing(const std::string& argument, const std::vector<std::string>& entries,
                                     const std::string& totals, const std::vector<std::string>& messages = {})
{
    // The argument appears as it was given, so a DOS path stays a DOS path here. Entries and
    // totals must come already laid out to the column widths; nothing is padded.
    std::vector<std::string> lines = {
        "Searching ZIP: " + argument, "",
        "    Length  Method         Size  Ratio  Date       Time   CRC-32    Name",
        "----------  -------  ----------  -----  ---------- -----  --------  ----"};
    lines.insert(lines.end(), entries.begin(), entries.end());
    lines.push_back("----------           ----------  -----                              -------");
    lines.push_back(totals);
    // The blank line belongs to the messages: without them the listing ends at the totals.
    if (!messages.empty()) {
        lines.push_back("");
        lines.insert(lines.end(), messages.begin(), messages.end());
    }
    return lines;
}

// LHA l's listing, its name column `width` wide.
std::vector<std::string> lzh_listing(const std::string& argument, const std::vector<std::string>& entries,
                                     const std::string& totals, const std::vector<std::string>& messages = {},
                                     size_t width = 14)
{
    // The width changes the heading and the two rules but not the entries and totals, which the
    // caller has to lay out to match. It must be at least 4, the length of "Name", or the
    // subtraction below wraps around. 14 is the narrowest column in these tests and stands even
    // when the longest name is README.TXT.
    std::string rule = std::string(width, '-') + "  ---------- ---------- ------ ---------- -------- ----- ----";
    std::vector<std::string> lines = {
        "Listing of archive : " + argument, "",
        "Name" + std::string(width - 4, ' ') + "    Original     Packed  Ratio Date       Time     Type  CRC", rule};
    lines.insert(lines.end(), entries.begin(), entries.end());
    lines.push_back(rule);
    lines.push_back(totals);
    if (!messages.empty()) {
        lines.push_back("");
        lines.insert(lines.end(), messages.begin(), messages.end());
    }
    return lines;
}

// 17 bytes with the CR LF: the size in the entry lines, and part of the offset of the second LZH
// header.
const std::string NOTES = "Archived notes.\r\n";

// Names leave the lister in code page 437. Marked UTF-8 is converted, so the two bytes of ö become
// 0x94, and the three bytes of the euro sign become one '?'. Unmarked names pass byte for byte,
// even where they would be valid UTF-8. The '/' between directories turns into a backslash.
TEST_F(ListerTest, PkunzipListsWhatUnzipFindsWithTheNamesAsTheArchiveEncodesThem)
{
    // The directory entry counts as a file in the totals: 17 + 0 + 2000 bytes make 2017 in 3
    // files. The ratio is the share saved, hence 0% for stored members.
    const std::string few = fhsamples::encode_zip(
            {member("README.TXT", NOTES), member("DOCS/", ""), member("DOCS/GUIDE.TXT", std::string(2000, 'g'))});
    const std::string names = fhsamples::encode_zip({
            member("Gr\xC3\xB6\xC3\x9F" "e.txt", "u", true),     // marked UTF-8: Größe
            member("\x8ERGER.TXT", "c"),                         // code page 437: ÄRGER
            member("\xC3\x84.TXT", "n"),                         // unmarked, though it reads as UTF-8
            member("EURO \xE2\x82\xAC.TXT", "e", true),          // a letter code page 437 lacks
    });
    const std::vector<std::string> few_lines = {
            "        17  Stored           17     0%  05-06-1994 07:08  f9bd5520  README.TXT",
            "         0  Stored            0     0%  05-06-1994 07:08  00000000  DOCS\\",
            "      2000  Stored         2000     0%  05-06-1994 07:08  9cfb0ada  DOCS\\GUIDE.TXT"};
    // The comment case spells out its listing because the comment stands between the first line
    // and the column heading, where zip_listing has no place for it. Without a comment the end
    // record is 22 bytes, so cutting 10 leaves it incomplete: unzip finds no directory and lists
    // nothing, though the members' data is whole. With the second record broken, the first entry
    // is still listed and counted, and the message follows. Failures give status 1, as does the
    // warning about an empty archive.
    const std::vector<ListingCase> cases = {
        {"a few files and a directory", "F.ZIP", "F.ZIP", few, true,
         zip_listing("F.ZIP", few_lines, "      2017                 2017     0%                              3 files"), 0},
        {"UTF-8 names where marked, code page 437 otherwise", "N.ZIP", "N.ZIP", names, true,
         zip_listing("N.ZIP", {
            "         1  Stored            1     0%  05-06-1994 07:08  f26d6a3e  Gr\x94\xE1" "e.txt",
            "         1  Stored            1     0%  05-06-1994 07:08  06b9df6f  \x8ERGER.TXT",
            "         1  Stored            1     0%  05-06-1994 07:08  7808a3d2  \xC3\x84.TXT",
            "         1  Stored            1     0%  05-06-1994 07:08  efda7a5a  EURO ?.TXT"},
            "         4                    4     0%                              4 files"), 0},
        {"the archive's comment above the heading", "C.ZIP", "C.ZIP",
         fhsamples::encode_zip({member("README.TXT", NOTES)}, "Release 1.0\r\nSecond line"), true,
         {"Searching ZIP: C.ZIP", "", "Release 1.0", "Second line", "",
          "    Length  Method         Size  Ratio  Date       Time   CRC-32    Name",
          "----------  -------  ----------  -----  ---------- -----  --------  ----", few_lines[0],
          "----------           ----------  -----                              -------",
          "        17                   17     0%                              1 file"}, 0},
        {"an empty archive", "E.ZIP", "E.ZIP", fhsamples::encode_zip({}), true,
         zip_listing("E.ZIP", {}, "         0                    0     0%                              0 files", {"warning [E.ZIP]:  zipfile is empty"}), 1},
        {"a path that begins with '-'", "-F.ZIP", "-F.ZIP", few, true,
         zip_listing("-F.ZIP", few_lines, "      2017                 2017     0%                              3 files"), 0},
        {"an archive cut short", "CUT.ZIP", "CUT.ZIP", cut(few, few.size() - 10), true,
         zip_listing("CUT.ZIP", {}, "         0                    0     0%                              0 files",
                     {"  End-of-central-directory signature not found.  Either this file is not",
                      "  a zipfile, or it constitutes one disk of a multi-part archive.  In the",
                      "  latter case the central directory and zipfile comment will be found on",
                      "  the last disk(s) of this archive.",
                      "unzip:  cannot find zipfile directory in one of CUT.ZIP or",
                      "        CUT.ZIP.zip, and cannot find CUT.ZIP.ZIP, period."}), 1},
        {"a damaged central directory", "BAD.ZIP", "BAD.ZIP", second_record_broken(few), true,
         zip_listing("BAD.ZIP", {few_lines[0]},
                     "        17                   17     0%                              1 file",
                     {"error:  expected central file header signature not found (file #2).",
                      "  (please check that you have transferred or created the zipfile in the",
                      "  appropriate BINARY mode and that you have compiled UnZip properly)"}), 1},
        {"a text, not an archive", "TEXT.ZIP", "TEXT.ZIP", "Just text.\r\n", true,
         zip_listing("TEXT.ZIP", {}, "         0                    0     0%                              0 files",
                     {"  End-of-central-directory signature not found.  Either this file is not",
                      "  a zipfile, or it constitutes one disk of a multi-part archive.  In the",
                      "  latter case the central directory and zipfile comment will be found on",
                      "  the last disk(s) of this archive.",
                      "unzip:  cannot find zipfile directory in one of TEXT.ZIP or",
                      "        TEXT.ZIP.zip, and cannot find TEXT.ZIP.ZIP, period."}), 1},
        {"a directory", "DIR.ZIP", "DIR.ZIP", "", false,
         zip_listing("DIR.ZIP", {}, "         0                    0     0%                              0 files", {"PKUNZIP: DIR.ZIP: not a file"}), 1},
        {"a missing file", "NONE.ZIP", "NONE.ZIP", "", false,
         zip_listing("NONE.ZIP", {}, "         0                    0     0%                              0 files", {"PKUNZIP: NONE.ZIP: No such file or directory"}), 1},
    };
    check("PKUNZIP.EXE", "-vb", cases);
}


// Unlike the ZIP format there is no directory at the end: each header stands before its data, so
// what precedes the damage can still be listed. The ratio is packed size against original, 100.0%
// for stored files, and a row of asterisks where the original size is 0.
TEST_F(ListerTest, LhaListsEveryHeaderAndSaysWhereTheArchiveIsDamaged)
{
    const std::string few = fhsamples::encode_lzh(
            {member("README.TXT", NOTES), member("DOCS\\", ""), member("DOCS\\GUIDE.TXT", std::string(2000, 'g'))});
    const std::vector<std::string> few_lines = {
            "README.TXT              17         17 100.0% 1994-05-06 07:08:10 -lh0- 3DCF",
            "DOCS\\                    0          0 ****** 1994-05-06 07:08:10 -lhd- 0000",
            "DOCS\\GUIDE.TXT        2000       2000 100.0% 1994-05-06 07:08:10 -lh0- C73D"};
    const std::string few_totals = "3 files               2017       2017 100.0%";
    const std::string none = "0 files                  0          0 ******";
    // The first header ends at 2 + 22 + 10 bytes, its data 17 bytes later.
    const size_t first_end = 2 + 22 + 10 + 17;
    // Cutting 11 bytes takes the one byte that follows the last file's data and 10 bytes of the
    // data, which is the 10 in the message; the headers are whole, so the three entries stay
    // listed at full size. Cutting at first_end + 5 leaves 5 bytes of the second header and one
    // entry. The long name is 24 characters, 5 + 8 + 11, which gives the column width passed
    // there. An empty archive is status 0, but a file of no bytes is no archive.
    const std::vector<ListingCase> cases = {
        {"a few files and a directory", "F.LZH", "F.LZH", few, true,
         lzh_listing("F.LZH", few_lines, few_totals), 0},
        {"names in code page 437, their case kept, a long one widening the column", "N.LZH", "N.LZH",
         fhsamples::encode_lzh({member("\x8ERGER.TXT", "c"), member("lower.txt", "l"),
                                member("DOCS\\MANUALS\\INSTALL.TXT", "i")}), true,
         lzh_listing("N.LZH", {
            "\x8ERGER.TXT                          1          1 100.0% 1994-05-06 07:08:10 -lh0- 2940",
            "lower.txt                          1          1 100.0% 1994-05-06 07:08:10 -lh0- 2D00",
            "DOCS\\MANUALS\\INSTALL.TXT           1          1 100.0% 1994-05-06 07:08:10 -lh0- 2EC0"},
            "3 files                            3          3 100.0%", {}, 24), 0},
        {"an empty archive", "E.LZH", "E.LZH", fhsamples::encode_lzh({}), true,
         lzh_listing("E.LZH", {}, none), 0},
        {"a path that begins with '-'", "-F.LZH", "-F.LZH", few, true,
         lzh_listing("-F.LZH", few_lines, few_totals), 0},
        {"cut inside a file's data", "DATA.LZH", "DATA.LZH", cut(few, few.size() - 11), true,
         lzh_listing("DATA.LZH", few_lines, few_totals,
                     {"LHA: DATA.LZH: the archive is cut short: its last file ends 10 bytes past its end"}), 1},
        {"cut inside a header", "HEAD.LZH", "HEAD.LZH", cut(few, first_end + 5), true,
         lzh_listing("HEAD.LZH", {few_lines[0]}, "1 file                  17         17 100.0%",
                     {"LHA: HEAD.LZH: the header at byte 51 is damaged or cut short"}), 1},
        {"a text, not an archive", "TEXT.LZH", "TEXT.LZH", "Just text.\r\n", true,
         lzh_listing("TEXT.LZH", {}, none, {"LHA: TEXT.LZH: not an LZH archive"}), 1},
        {"an empty file", "ZERO.LZH", "ZERO.LZH", "", true,
         lzh_listing("ZERO.LZH", {}, none, {"LHA: ZERO.LZH: not an LZH archive"}), 1},
        {"a missing file", "NONE.LZH", "NONE.LZH", "", false,
         lzh_listing("NONE.LZH", {}, none, {"LHA: NONE.LZH: No such file or directory"}), 1},
    };
    check("LHA.EXE", "l", cases);
}


// The listers in a run, started as the module starts them: found along the
// DOS program path, a DOS path as the argument, the listing redirected
// into a DOS file.
class ListerRunTest : public ArenaTest {
protected:
    void SetUp() override
    {
        ArenaTest::SetUp();
        // Makes both the root of drive C: and its subdirectory, after the base class has set up
        // temp_dir and before start maps the drive.
        std::filesystem::create_directories(temp_dir + "/c/ARC");
        HostOptions o;
        o.program_dir = FH_BIN_DIR;
        o.drives = {{'C', temp_dir + "/c"}};
        start(o);
        // Done after start, so the variable is absent when dos_exec looks for a program, whether
        // it was inherited or set on the way.
        unsetenv(CHILD_PATH_ENV);
    }
};

TEST_F(ListerRunTest, TheArchiveIsNamedByItsDosPath)
{
    write_all(temp_dir + "/c/ARC/ONE.ZIP", fhsamples::encode_zip({member("README.TXT", NOTES)}));
    write_all(temp_dir + "/c/ARC/ONE.LZH", fhsamples::encode_lzh({member("README.TXT", NOTES)}));
    // The programs are named without ".EXE" or a directory, so each row also tests that dos_exec
    // finds them.
    struct Row {
        const char* program;
        const char* option;
        const char* archive;
        std::vector<std::string> listing;
        int status;
    };
    // A drive that is not mapped and a missing file on a mapped one get different messages, though
    // both give status 1 and a complete, empty listing.
    const Row rows[] = {
        {"PKUNZIP", "-vb", "C:\\ARC\\ONE.ZIP",
         zip_listing("C:\\ARC\\ONE.ZIP",
                     {"        17  Stored           17     0%  05-06-1994 07:08  f9bd5520  README.TXT"},
                     "        17                   17     0%                              1 file"), 0},
        {"LHA", "l", "C:\\ARC\\ONE.LZH",
         lzh_listing("C:\\ARC\\ONE.LZH", {"README.TXT              17         17 100.0% 1994-05-06 07:08:10 -lh0- 3DCF"},
                     "1 file                  17         17 100.0%"), 0},
        {"LHA", "l", "Q:\\ONE.LZH",
         lzh_listing("Q:\\ONE.LZH", {}, "0 files                  0          0 ******",
                     {"LHA: Q:\\ONE.LZH: no such drive or directory"}), 1},
        {"PKUNZIP", "-vb", "C:\\ARC\\NONE.ZIP",
         zip_listing("C:\\ARC\\NONE.ZIP", {}, "         0                    0     0%                              0 files",
                     {"PKUNZIP: C:\\ARC\\NONE.ZIP: No such file or directory"}), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.archive);
        // OUT.TXT is not removed between rows. The redirection has to start the file anew, or
        // lines of the row before would show up in the comparison.
        EXPECT_EQ(dos_exec(row.program, {row.option, row.archive}, "C:\\OUT.TXT"), row.status);
        std::string listing = read_all(temp_dir + "/c/OUT.TXT");
        EXPECT_EQ(lines_of(listing), row.listing) << listing;
    }
}

} // namespace
} // namespace fh
