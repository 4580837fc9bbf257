// The data file programs: the reader in-process over bytes, the save of a
// changed file on a fresh arena, and DF\DATVU.EXE and DF\VARON.EXE run
// through tavik with key scripts.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fileops/summaries.h"
#include "platform/dos_files.h"
#include "platform/host_calls.h"
#include "siblings/datafile/data_file.h"
#include "tests/support/arena_fixture.h"
#include "tests/support/sibling_run.h"
#include "tools/sample_formats.h"

namespace fh {
namespace {

using fhsamples::DataSample;
using fhsamples::encode_data;

// Builds the bytes of a data file in memory through encode_data. Fields past the end of
// `activations` get the writer's default, 'A'. With the default record size of 32 the field
// records begin at byte 64 and the activation is byte 17 of its record, so the first three fields
// have theirs at bytes 81, 113 and 145, numbers the save tests use directly.
std::string sample(std::vector<std::string> fields, int observations, std::string activations = "",
                   int field_size = 32)
{
    DataSample d;
    d.fields = std::move(fields);
    d.observations = observations;
    d.activations = std::move(activations);
    d.field_record_size = field_size;
    return encode_data(d);
}

// `bytes` with the little-endian `value` of `length` bytes at `offset`.
std::string with_number(std::string bytes, size_t offset, int64_t value, int length)
{
    // The lowest byte goes first and a negative value comes out in two's complement: -3 in 2 bytes
    // becomes FD FF. The bytes must be there already, as the string is never made longer.
    for (int i = 0; i < length; ++i) {
        bytes[offset + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
    }
    return bytes;
}

// Stands in for a file on disk, so that the reader can be tested on bytes no real file has to
// hold. The lambda keeps a reference, not a copy: the string must outlive the reader made from it.
ReadAt reader_of(const std::string& bytes)
{
    return [&bytes](uint64_t offset, char* buffer, size_t length) {
        // A read at or past the end gives 0 bytes, and one that crosses the end is cut: 10 bytes
        // asked for at offset 395 of 400 give 5. Both numbers are unsigned, so without this test
        // the subtraction below would wrap around for an offset past the end.
        if (offset >= bytes.size()) {
            return 0L;
        }
        size_t n = std::min(length, bytes.size() - offset);
        bytes.copy(buffer, n, offset);
        return static_cast<long>(n);
    };
}

// 400 bytes in all: 64 before the field records, 3 records of 32 bytes up to byte 160, then 10
// observations of 3 doubles, 240 bytes. The activations are A, X and the default A.
const std::string GOOD = sample({"AGE", "SEX", "INCOME"}, 10, "AX");

// Most rows damage one number of GOOD's header: n, the observations, is 4 bytes at 26; m, the
// fields, 2 bytes at 30; L, the length of a field record, 2 bytes at 32; P, where those records
// begin, 4 bytes at 34. The expected detail gives the end that follows from it: 11 observations
// end at 160 + 11 * 24 = 424.
TEST(DataFileReaderTest, HeadersAreCheckedAgainstTheFile)
{
    struct Row {
        const char* name;
        std::string bytes;
        const char* what; // "" for a good file
        const char* detail;
    };

    const char* damaged = "has a damaged header";
    const char* cut = "is cut short";
    const char* not_data = "is not a TAVIK 61B data file";
    // Two rows need sums wider than 32 bits. P of 0xFFFFFFF0 counts as unsigned, 4294967280, and 3
    // * 32 more give 4294967376; n of 2^31 - 1 gives 160 + 2147483647 * 24 = 51539607688. A sum
    // that wrapped around could land inside the file and let the header pass.
    const Row rows[] = {
            {"a good file", GOOD, "", ""},
            {"no fields", sample({}, 0), "", ""},
            {"empty", "", not_data, "it holds 0 bytes, fewer than a header's 255"},
            {"254 bytes", GOOD.substr(0, 254), not_data,
             "it holds 254 bytes, fewer than a header's 255"},
            {"a flipped magic byte", "U" + GOOD.substr(1), not_data,
             "it does not begin with TAVIK 61B DATA"},
            {"negative m", with_number(GOOD, 30, -3, 2), damaged, "its number of fields is -3"},
            {"L above 255", with_number(GOOD, 32, 300, 2), damaged,
             "its field record length is 300, not 1 to 255"},
            {"negative L", with_number(GOOD, 32, -1, 2), damaged,
             "its field record length is -1, not 1 to 255"},
            {"L of 0 with fields", with_number(GOOD, 32, 0, 2), damaged,
             "its field record length is 0, not 1 to 255"},
            {"P inside the header", with_number(GOOD, 34, 20, 4), damaged,
             "its field records begin at byte 20, inside the header"},
            {"negative n", with_number(GOOD, 26, -1, 4), damaged,
             "its number of observations is -1"},
            {"P past the end", with_number(GOOD, 34, 0xFFFFFFF0, 4), cut,
             "its 3 field records end at byte 4294967376, past its end at 400"},
            {"m past the end", with_number(GOOD, 30, 32000, 2), cut,
             "its 32000 field records end at byte 1024064, past its end at 400"},
            {"n past the end", with_number(GOOD, 26, 11, 4), cut,
             "its 11 observations end at byte 424, past its end at 400"},
            {"cut short", GOOD.substr(0, 399), cut,
             "its 10 observations end at byte 400, past its end at 399"},
            {"n of 2^31 - 1", with_number(GOOD, 26, 0x7FFFFFFF, 4), cut,
             "its 2147483647 observations end at byte 51539607688, past its end at 400"},
    };
    for (const Row& row : rows) {
        // Made anew for each row, so that a result left by one row cannot pass for that of the
        // next.
        DataFile file;
        std::string detail;
        EXPECT_EQ(read_data_file(reader_of(row.bytes), static_cast<int64_t>(row.bytes.size()), file,
                                 detail),
                  row.what)
                << row.name;
        EXPECT_EQ(detail, row.detail) << row.name;
    }
}

TEST(DataFileReaderTest, FieldsTheirActivationsAndValues)
{
    DataFile file;
    std::string detail;
    ASSERT_EQ(read_data_file(reader_of(GOOD), static_cast<int64_t>(GOOD.size()), file, detail), "");
    ASSERT_EQ(file.fields.size(), 3u);
    EXPECT_EQ(file.observations, 10);
    EXPECT_EQ(file.fields[0].name, "AGE");
    EXPECT_EQ(file.fields[2].name, "INCOME");
    EXPECT_EQ(file.fields[0].activation, 'A');
    EXPECT_EQ(file.fields[1].activation, 'X');
    EXPECT_EQ(file.fields[2].activation, 'A') << "the writer's default";
    EXPECT_EQ(file.fields[1].activation_at, 64 + 32 + 17);

    double values[3];
    // The numbers after `file` are the observation and the first field, both from 0, and how many
    // fields to read. The sample's values are 10 times the observation plus the field, both
    // counted from 1: index 9 with field 0 gives 101, and index 4 with field 1 gives 52.
    ASSERT_TRUE(read_values(reader_of(GOOD), file, 9, 0, 3, values));
    EXPECT_EQ(values[0], 101);
    EXPECT_EQ(values[2], 103);
    ASSERT_TRUE(read_values(reader_of(GOOD), file, 4, 1, 2, values));
    EXPECT_EQ(values[0], 52);
    EXPECT_FALSE(read_values(reader_of(GOOD), file, 10, 0, 1, values))
            << "past the last observation";
    // Asks for fields 2 and 3 of a file that ends with field 2: a range that is only partly there
    // is refused as a whole.
    EXPECT_FALSE(read_values(reader_of(GOOD), file, 0, 2, 2, values)) << "past the last field";

    // One field record and what must be read from it. The activation is the byte after the
    // record's first NUL, wherever that NUL is, and its offset is kept so that a save can write to
    // that one byte.
    struct Record {
        const char* name;
        std::string bytes;
        std::string field;
        int64_t activation_at; // within the record, -1 for none
        char activation;
    };

    // Texts with a NUL inside are given with their length, since a std::string made from the bare
    // literal would end at the NUL. In the first row the NUL is byte 4, so the activation is byte
    // 5. With the NUL as byte 9 of a 10-byte record the activation would be byte 10, which belongs
    // to what follows, so there is none.
    const Record records[] = {
            {"name, NUL, activation", std::string("AGE \0B", 6), "AGE", 5, 'B'},
            {"an activation of NUL is none", std::string("AGE\0\0\0", 6), "AGE", 4, ' '},
            {"blanks around the name", std::string("  AGE  \0-", 9), "AGE", 8, '-'},
            {"the NUL as the last byte leaves no room", std::string("AGEXYZabc\0", 10), "AGEXYZabc",
             -1, ' '},
            {"no NUL at all", "AGEXYZabcd", "AGEXYZabcd", -1, ' '},
    };
    for (const Record& r : records) {
        // Sets L to 10, so that the record is just bytes 64 to 73 and the end of the record is
        // within reach of a short text. The row's bytes are filled up with NULs to exactly 10,
        // which keeps the replacement from moving anything behind it.
        std::string bytes = with_number(sample({"X"}, 0), 32, 10, 2);
        bytes.replace(64, 10, r.bytes + std::string(10 - r.bytes.size(), '\0'));
        ASSERT_EQ(
                read_data_file(reader_of(bytes), static_cast<int64_t>(bytes.size()), file, detail),
                "")
                << r.name;
        EXPECT_EQ(file.fields[0].name, r.field) << r.name;
        EXPECT_EQ(file.fields[0].activation_at, r.activation_at < 0 ? -1 : 64 + r.activation_at)
                << r.name;
        EXPECT_EQ(file.fields[0].activation, r.activation) << r.name;
    }
}

// Covers the text of single values first, then a missing value read back from a file. A fraction
// is cut to 10 digits, while a whole number of 15 digits is still written out in full; a NaN is
// how a missing value arrives, and it shows as a dot.
TEST(DataFileReaderTest, ValuesAsTheTableShowsThem)
{
    struct Row {
        double value;
        const char* text;
    };

    const Row rows[] = {
            {0, "0"},
            {-12, "-12"},
            {2100.5, "2100.5"},
            {1.0 / 3, "0.3333333333"},
            {123456789012345, "123456789012345"},
            {1e20, "1e+20"},
            {-1e-300, "-1e-300"},
            {NAN, "."},
            {INFINITY, "INF"},
            {-INFINITY, "-INF"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(value_text(row.value), row.text) << row.text;
    }
    DataSample d;
    d.fields = {"A", "B"};
    d.observations = 2;
    // The pair is observation and field, both from 0: the value of A in the second observation is
    // missing. Its neighbour B must still read as 2 * 10 + 2 = 22.
    d.missing = {{1, 0}};
    std::string bytes = encode_data(d);
    DataFile file;
    std::string detail;
    ASSERT_EQ(read_data_file(reader_of(bytes), static_cast<int64_t>(bytes.size()), file, detail),
              "");
    double values[2];
    ASSERT_TRUE(read_values(reader_of(bytes), file, 1, 0, 2, values));
    EXPECT_TRUE(is_missing(values[0]));
    EXPECT_EQ(values[1], 22);
}

// ---- Saving a changed file, on an arena whose C: is the test's directory.

class DataSaveTest : public ArenaTest {
  protected:
    std::string host(const std::string& name) const
    {
        return temp_dir + "/" + name;
    }

    // The stream is a temporary, so the file is written out and closed by the end of the
    // statement. A file that exists is emptied and filled again under the same inode, which means
    // its other names see the new bytes and its mode stays.
    void put(const std::string& name, const std::string& bytes)
    {
        std::ofstream(host(name), std::ios::binary) << bytes;
    }

    // A file that cannot be opened gives an empty string, so the content of a removed file
    // compares equal before and after a save that must not bring it back.
    std::string content(const std::string& name) const
    {
        std::ifstream in(host(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Takes the stamp a program would hold from the moment it read the file. Tests take it before
    // they change the file, and dos_save_patched measures the file against it.
    DosFileStamp stamp(const char* dos_path)
    {
        int handle = dos_open_read(dos_path);
        DosFileStamp s;
        EXPECT_TRUE(handle >= 0 && dos_file_stamp(handle, s));
        dos_close(handle);
        return s;
    }

    // S.QDA anew with GOOD, and `links` more names for it (S1.QDA, ...).
    void put_with_names(int links)
    {
        put("S.QDA", GOOD);
        // Writing into an existing file keeps its mode, and a new file's mode depends on the
        // umask; setting it here gives every round the same start.
        chmod(host("S.QDA").c_str(), 0644);
        // Goes over both possible names whatever `links` is, so that names from an earlier round
        // are gone. The unlink has to come before the link, which fails when the name exists; an
        // unlink of a name that is not there fails without harm.
        for (int k = 1; k <= 2; ++k) {
            std::string other = host("S" + std::to_string(k) + ".QDA");
            unlink(other.c_str());
            if (k <= links) {
                ASSERT_EQ(link(host("S.QDA").c_str(), other.c_str()), 0);
            }
        }
    }

    // Two names with the same number are one file. A file that is not there gives 0.
    ino_t inode(const std::string& name) const
    {
        struct stat st {};

        return stat(host(name).c_str(), &st) == 0 ? st.st_ino : 0;
    }

    // Counted before and after a save, this shows a temporary file left behind under whatever name
    // it has.
    int entries() const
    {
        int n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(temp_dir)) {
            ++n;
        }
        return n;
    }
};

// A file of one name is replaced by a new copy; one of several names is
// written over in place, so that each of its names leads to the saved file.
TEST_F(DataSaveTest, ASaveKeepsModeOwnerAttributesAndNamesAndTakesTheTimeOfTheSave)
{
    // The two rounds take the two ways of saving: with 0 more names the file may be replaced, with
    // 2 it has to be written in place.
    for (int links : {0, 2}) {
        SCOPED_TRACE(std::to_string(links) + " more names");
        put_with_names(links);
        ASSERT_EQ(chmod(host("S.QDA").c_str(), 0640), 0);
        // Giving a file to another owner takes privilege, so this test needs to run as root or
        // with the matching capability.
        ASSERT_EQ(chown(host("S.QDA").c_str(), 1234, 2345), 0);
        // The DOS attributes as hexadecimal text, here hidden (0x2). The length 3 leaves out the
        // literal's NUL, and a save must add archive (0x20) to what it finds, which makes 0x22.
        ASSERT_EQ(setxattr(host("S.QDA").c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0);
        // Access and modification time, both far in the past, so that a save that carried the old
        // time over to the new file could not be taken for one that set its own.
        const timespec old_times[2] = {{600000000, 0}, {600000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, host("S.QDA").c_str(), old_times, 0), 0);
        int before = entries();
        ino_t was = inode("S.QDA");

        // Patches pairs of offset and bytes: 113 is the activation of SEX and 81 that of AGE. They
        // are given with the higher offset first, so the save may not count on ascending order.
        ASSERT_EQ(dos_save_patched("C:\\S.QDA", stamp("C:\\S.QDA"), {{113, "Q"}, {81, " "}}),
                  DOS_OK);
        std::string expected = GOOD;
        expected[113] = 'Q';
        expected[81] = ' ';
        EXPECT_EQ(content("S.QDA"), expected);

        struct stat st {};

        ASSERT_EQ(stat(host("S.QDA").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 2345u);
        EXPECT_GT(st.st_mtim.tv_sec, old_times[1].tv_sec + 1000);
        EXPECT_EQ(st.st_nlink, static_cast<nlink_t>(links + 1));
        for (int k = 1; k <= links; ++k) {
            std::string other = "S" + std::to_string(k) + ".QDA";
            EXPECT_EQ(inode(other), st.st_ino) << other;
            EXPECT_EQ(content(other), expected) << other;
        }
        // Had the save put a new file under this name, the other names would still lead to the old
        // bytes, so the inode must be the one from before.
        if (links > 0) {
            EXPECT_EQ(st.st_ino, was) << "written where it is";
        }
        // All zero and read with one byte to spare, because getxattr adds no NUL and the
        // comparison below needs one.
        char attr[16] = {};
        ASSERT_GT(getxattr(host("S.QDA").c_str(), "user.DOSATTRIB", attr, sizeof attr - 1), 0);
        EXPECT_STREQ(attr, "0x22") << "hidden kept, archive set";
        EXPECT_EQ(entries(), before) << "nothing left beside it";
    }

    // The summary of a file with activations is the summary without them.
    FileEntry entry{};
    snprintf(entry.name, sizeof entry.name, "S.QDA");
    entry.file_type = FT_DATA;
    // The buffer is 256 blanks closed by a NUL, and the summary is compared after its trailing
    // blanks are taken off. At this point the file holds a changed and a cleared activation, and
    // neither may show up among the names.
    char summary[257];
    memset(summary, ' ', 256);
    summary[256] = '\0';
    make_summary(entry, summary, 80);
    std::string text = summary;
    EXPECT_EQ(text.erase(text.find_last_not_of(' ') + 1), "AGE;SEX;INCOME");
}

// The stamp is taken first, then the file changes, then a save with the old stamp is tried. Every
// kind of change has to be refused with its own result and without a byte written, for a file of
// one name and for one of two.
TEST_F(DataSaveTest, AFileThatIsNotAsItWasReadIsNotSaved)
{
    struct Row {
        const char* name;
        // A plain function pointer: the lambdas capture nothing and so convert to it, and the loop
        // below can compare it to tell the first row from the others.
        void (*change)(const std::string& path);
        int result;
    };

    const Row rows[] = {
            {"saved by another run", [](const std::string&) {}, DOS_SOURCE_CHANGED},
            {"written to",
             [](const std::string& path) { std::ofstream(path, std::ios::app) << "x"; },
             DOS_SOURCE_CHANGED},
            {"touched",
             [](const std::string& path) {
                 // Only the times change here; size and bytes stay the same. The stamp must
                 // therefore notice more than a new length.
                 const timespec t[2] = {{700000000, 0}, {700000000, 0}};
                 utimensat(AT_FDCWD, path.c_str(), t, 0);
             },
             DOS_SOURCE_CHANGED},
            {"made read-only", [](const std::string& path) { chmod(path.c_str(), 0444); },
             DOS_ACCESS_DENIED},
            {"removed", [](const std::string& path) { unlink(path.c_str()); }, DOS_FILE_NOT_FOUND},
    };
    for (int links : {0, 1}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(links) + " more names");
            put_with_names(links);
            DosFileStamp read_as = stamp("C:\\S.QDA");
            // The first row changes the file by a real save instead of its empty lambda. That save
            // succeeds with the stamp, and by doing so makes the stamp out of date for the second
            // save below.
            if (row.change == rows[0].change) {
                ASSERT_EQ(dos_save_patched("C:\\S.QDA", read_as, {{81, "1"}}), DOS_OK);
            } else {
                row.change(host("S.QDA"));
            }
            // Read after the change and before the refused save, since what must be kept is the
            // file as the other party left it, not GOOD.
            std::string now = content("S.QDA");
            EXPECT_EQ(dos_save_patched("C:\\S.QDA", read_as, {{81, "2"}}), row.result);
            EXPECT_EQ(content("S.QDA"), now) << "nothing written";
            // The read-only row leaves mode 0444, with which the next round's put could not open
            // the file unless run as root. After the row that removes the file this fails, which
            // does not matter.
            chmod(host("S.QDA").c_str(), 0644);
        }
    }
}

// Another program writes to the file while the save syncs what it wrote
// (the longest step of a large file's save): its write is kept, and the
// save says the file changed.
TEST_F(DataSaveTest, AWriteMadeWhileTheSaveSyncsIsKept)
{
    for (int links : {0, 1}) {
        SCOPED_TRACE(std::to_string(links) + " more names");
        put_with_names(links);
        DosFileStamp read_as = stamp("C:\\S.QDA");
        std::string path = host("S.QDA");
        bool appended = false;
        // The callback gets the name of each host call of the save. It appends at the first fsync
        // only; without the flag, a save that syncs twice would add a second byte and the
        // comparison below would fail.
        host_calls_watch([&](const char* call) {
            if (!appended && strcmp(call, "fsync") == 0) {
                appended = true;
                std::ofstream(path, std::ios::app) << "x";
            }
        });
        int rc = dos_save_patched("C:\\S.QDA", read_as, {{81, "Z"}});
        // The watcher refers to locals of this round, so it is taken off before they go out of
        // scope.
        host_calls_watch({});
        EXPECT_TRUE(appended);
        EXPECT_EQ(rc, DOS_SOURCE_CHANGED);
        // The byte at 81 must be GOOD's, not Z. For a file with two names, which is written in
        // place, this means that the old byte is put back while the appended x stays.
        EXPECT_EQ(content("S.QDA"), GOOD + std::string("x"));
    }
}

// Whichever call of the save fails, and the one after it too (the old bytes
// of a file written in place then cannot go back), the file is the old one
// or the new one whole, and nothing is left beside it.
TEST_F(DataSaveTest, AFailingCallLeavesTheOldFileOrTheNewOne)
{
    std::string saved = GOOD;
    saved[81] = 'Z';
    for (int links : {0, 1}) {
        // Error and number of calls in a row that fail. The last pair also makes the call after
        // the first failure fail, which may be the very one meant to undo the damage.
        for (auto [error, count] : {std::pair{ENOSPC, 1}, {EIO, 1}, {EIO, 2}}) {
            // Each round starts from a fresh file and moves the failure one call further on. Once
            // the number is past the save's last call nothing fails, and the save has to succeed.
            for (long call = 1; call <= 14; ++call) {
                SCOPED_TRACE(std::to_string(call) + " and " + std::to_string(count - 1) + " more " +
                             strerror(error) + ", " + std::to_string(links) + " more names");
                put_with_names(links);
                int before = entries();
                DosFileStamp read_as = stamp("C:\\S.QDA");
                // Armed only after the files are set up and the stamp is taken, so that call 1 is
                // the first call of the save itself; disarmed right after it, before the checks
                // look at the file.
                host_calls_fail(call, error, count);
                int rc = dos_save_patched("C:\\S.QDA", read_as, {{81, "Z"}, {113, "Q"}});
                host_calls_fail(0, 0);
                std::string expected = GOOD;
                // The return value decides which content is right: DOS_OK demands both patches,
                // and anything else the old file to the last byte. One patch without the other is
                // never accepted.
                if (rc == DOS_OK) {
                    expected = saved;
                    expected[113] = 'Q';
                }
                EXPECT_EQ(content("S.QDA"), expected);
                // Checked after a single failure only; when two calls in a row fail, just the
                // content under S.QDA is held to the rule.
                if (links > 0 && count == 1) {
                    EXPECT_EQ(inode("S1.QDA"), inode("S.QDA")) << "still one file";
                }
                EXPECT_EQ(entries(), before);
            }
        }
    }
}

// ---- The programs, through tavik.

class DataProgramTest : public SiblingRunTest {
  protected:
    // Runs the viewer on a sheet line with the given keys and returns the exit status. Tests that
    // end the keys with Esc expect 0; when the keys run out while the program still waits the
    // status is 3, and the screen is kept as it stood then.
    int datvu(const std::string& dos_path, const std::string& keys)
    {
        return run_program("DF\\DATVU.EXE", "FILE SHOW '" + dos_path + "'", keys);
    }

    int varon(const std::string& dos_path, const std::string& keys)
    {
        return run_program("DF\\VARON.EXE", "FILE ACTIVATE '" + dos_path + "'", keys);
    }
};

// Row 3 holds the names, rows 4 to 24 the observations: 21 to a page.
TEST_F(DataProgramTest, DatvuMovesOverTheTableByCell)
{
    struct Row {
        const char* name;
        const char* keys;
        const char* names;  // row 3
        const char* first;  // row 4
        const char* status; // in row 2
    };

    // With 21 observations to a page, 21 downs from the first make 22 current and 2 the top row,
    // while a page down puts 22 on top. End shows 980 to 1000, and a jump to 500 puts 490 on top,
    // 10 rows above it; a jump to 2 leaves the page alone, as 2 is already on it.
    const Row rows[] = {
            {"the first page", "", " Obs AGE SEX INCOME", "   1  11  12     13",
             "Observation 1 of 1000 "},
            {"a missing value", "<DOWN><DOWN>", " Obs AGE SEX INCOME", "   1  11  12     13",
             "Observation 3 of 1000 "},
            {"right to the next field", "<RIGHT>", " Obs AGE SEX INCOME", "   1  11  12     13",
             "Field 2: SEX"},
            {"right stops at the last field", "<RIGHT><RIGHT><RIGHT><RIGHT>", " Obs AGE SEX INCOME",
             "   1  11  12     13", "Field 3: INCOME"},
            {"down past the page scrolls",
             "<DOWN><DOWN><DOWN><DOWN><DOWN><DOWN><DOWN><DOWN><DOWN><DOWN><DOWN><DOWN><DOWN><DOWN><DOWN><DOWN><DOWN><DOWN><DOWN><DOWN><DOWN>",
             " Obs AGE SEX INCOME", "   2  21  22     23", "Observation 22 of 1000 "},
            {"page down", "<PGDN>", " Obs AGE SEX INCOME", "  22 221 222    223", "Observation 22 of 1000 "},
            {"page down and up", "<PGDN><PGDN><PGUP>", " Obs AGE SEX INCOME", "  22 221 222    223", "Observation 22 of 1000 "},
            {"end", "<RIGHT><END>", " Obs   AGE   SEX INCOME", " 980  9801  9802   9803", "Observation 1000 of 1000 Field 2: SEX"},
            {"home after end", "<RIGHT><END><HOME>", " Obs AGE SEX INCOME", "   1  11  12     13", "Observation 1 of 1000 Field 1: AGE"},
            {"an observation", ":500<ENTER>", " Obs  AGE  SEX INCOME", " 490 4901 4902   4903", "Observation 500 of 1000 "},
            {"an observation by G", "G2<ENTER>", " Obs AGE SEX INCOME", "   1  11  12     13", "Observation 2 of 1000 "},
            {"tab with every field on the screen keeps them there", "<TAB>", " Obs AGE SEX INCOME", "   1  11  12     13", "Field 3: INCOME"},
            {"tab again stays on the last", "<TAB><TAB>", " Obs AGE SEX INCOME", "   1  11  12     13", "Field 3: INCOME"},
            {"shift-tab back to the first", "<RIGHT><TAB><BTAB>", " Obs AGE SEX INCOME", "   1  11  12     13", "Field 1: AGE"},
    };
    DataSample d;
    d.fields = {"AGE", "SEX", "INCOME"};
    d.observations = 1000;
    // Observation and field from 0, so it is SEX of observation 3 that shows as a dot in row 6.
    d.missing = {{2, 1}};
    put("S.QDA", encode_data(d));
    for (const Row& row : rows) {
        EXPECT_EQ(datvu("C:\\S.QDA", std::string(row.keys) + "<ESC>"), 0) << row.name;
        std::vector<std::string> screen = lines("screen.txt");
        ASSERT_GE(screen.size(), 25u) << row.name;
        EXPECT_EQ(screen[2], row.names) << row.name;
        EXPECT_EQ(screen[3], row.first) << row.name;
        std::string status = screen[1];
        // Squeezes each run of blanks to one, so that the expected status can be found however far
        // apart the parts of the row are set.
        for (size_t at; (at = status.find("  ")) != std::string::npos;) {
            status.erase(at, 1);
        }
        EXPECT_NE(status.find(row.status), std::string::npos) << row.name << ": " << screen[1];
        EXPECT_NE(status.find("C:\\S.QDA"), std::string::npos) << row.name;
        EXPECT_NE(screen[24].find(":Observation"), std::string::npos) << row.name;
    }
    EXPECT_EQ(datvu("C:\\S.QDA", "<DOWN><DOWN><RIGHT><ESC>"), 0);
    EXPECT_EQ(lines("screen.txt")[5], "   3  31   .     33");
    // The attributes come as two characters per cell, hence the factor 2. Cell 10 is in the column
    // of SEX, which the Right key made current, and cell 6 in that of AGE.
    std::string attrs = lines("attrs.txt")[5];
    EXPECT_NE(attrs.substr(10 * 2, 2), attrs.substr(6 * 2, 2)) << "the current cell stands out";
}

// The status row holds the field's whole name beside the path and the
// observation, and gives the path's start away before anything else.
TEST_F(DataProgramTest, DatvuStatusRowFitsWhatItSays)
{
    DataSample d;
    d.fields = {"HOUSEHOLDINC", "AGE"};
    d.observations = 3;
    std::filesystem::create_directories(dir + "/c/SURVEYS/Y2024/REGION01/WEST");
    put("SURVEYS/Y2024/REGION01/WEST/S.QDA", encode_data(d));
    struct Row {
        const char* path;
        const char* status;
    };
    // The long path has 36 letters and is shown in 30: three dots and its last 27. The file's own
    // name thus stays readable, and the observation and the 12-letter field name are not cut.
    const Row rows[] = {
            {"C:\\S.QDA", " C:\\S.QDA                     Observation 1 of 3         Field 1: HOUSEHOLDINC"},
            {"C:\\SURVEYS\\Y2024\\REGION01\\WEST\\S.QDA",
             " ...S\\Y2024\\REGION01\\WEST\\S.QDA Observation 1 of 3         Field 1: HOUSEHOLDINC"},
    };
    put("S.QDA", encode_data(d));
    for (const Row& row : rows) {
        EXPECT_EQ(datvu(row.path, "<ESC>"), 0) << row.path;
        EXPECT_EQ(lines("screen.txt").at(1), row.status);
    }
}

TEST_F(DataProgramTest, DatvuKeepsNamesAndNumbersInPlaceAcrossManyFields)
{
    DataSample d;
    for (int k = 1; k <= 40; ++k) {
        d.fields.push_back("FIELD" + std::to_string(k));
    }
    d.observations = 5;
    put("W.QDA", encode_data(d));
    EXPECT_EQ(datvu("C:\\W.QDA", "<ESC>"), 0);
    std::vector<std::string> screen = lines("screen.txt");
    // With 5 observations the first column is only as wide as its title, 3, where 1000
    // observations made it 4. Each name and its values end in the same column.
    EXPECT_EQ(screen[2].substr(0, 17), "Obs FIELD1 FIELD2");
    EXPECT_EQ(screen[3].substr(0, 17), "  1     11     12");
    EXPECT_LE(screen[2].size(), 80u);

    // The first screen holds fields 1 to 10 and the second 11 to 19, so two Tabs bring field 20 to
    // the left edge. The Right key then moves the current field to 21 without moving the names.
    EXPECT_EQ(datvu("C:\\W.QDA", "<TAB><TAB><RIGHT><ESC>"), 0);
    screen = lines("screen.txt");
    // A Tab moves by the fields on the screen: 10 of width 6 or 7, then 9 of 7.
    EXPECT_EQ(screen[2].substr(0, 12), "Obs FIELD20 ") << screen[2];
    EXPECT_EQ(screen[3].substr(0, 3), "  1");
    EXPECT_NE(screen[1].find("Field 21: FIELD21"), std::string::npos) << screen[1];

    // One more Shift-Tab than there were Tabs: the surplus one must stop at the first field.
    EXPECT_EQ(datvu("C:\\W.QDA", "<TAB><TAB><RIGHT><BTAB><BTAB><BTAB><ESC>"), 0);
    EXPECT_EQ(lines("screen.txt")[2].substr(0, 17), "Obs FIELD1 FIELD2");
}

// A path that is no readable data file: the message on the bottom row, a
// key, status 1, and the link, the sheet and the files as they were.
TEST_F(DataProgramTest, BadInputIsRefusedWithAClearMessageByBoth)
{
    struct Row {
        const char* name;
        const char* path;
        const char* message; // on the bottom row
        const char* detail;  // on row 2, or ""
    };

    std::filesystem::create_directory(dir + "/c/SUB.QDA");
    // A plain open of a FIFO for reading waits until someone opens it for writing, so a program
    // that did not look at the file's type first would hang here.
    ASSERT_EQ(mkfifo((dir + "/c/PIPE.QDA").c_str(), 0644), 0);
    std::string good = sample({"AGE", "SEX"}, 20);
    put("EMPTY.QDA", "");
    put("CUT.QDA", good.substr(0, good.size() - 1));
    std::string flipped = good;
    flipped[3] = static_cast<char>(flipped[3] ^ 0x10);
    put("FLIP.QDA", flipped);
    // Byte 31 is the high byte of m. With 0x80 there the 2 fields become 0x8002, which as a signed
    // number is -32766.
    put("SIGN.QDA", with_number(good, 31, 0x80, 1));
    // The end in the message is 64 + 1000 * 32 = 32064; the file itself ends at 64 + 2 * 32 + 20 *
    // 2 * 8 = 448.
    put("COUNT.QDA", with_number(good, 30, 1000, 2));
    put("LONG.QDA", with_number(good, 32, 256, 2));
    put("NONE.QDA", sample({}, 0));
    const Row rows[] = {
            {"missing", "C:\\NO.QDA", " File C:\\NO.QDA not found!", ""},
            {"a directory", "C:\\SUB.QDA", " C:\\SUB.QDA is a directory, not a file!", ""},
            {"a FIFO", "C:\\PIPE.QDA",
             " C:\\PIPE.QDA is no file to read (a pipe, a device, no access)!", ""},
            {"empty", "C:\\EMPTY.QDA", " C:\\EMPTY.QDA is not a TAVIK 61B data file!",
             " C:\\EMPTY.QDA: it holds 0 bytes, fewer than a header's 255"},
            {"truncated", "C:\\CUT.QDA", " C:\\CUT.QDA is cut short!",
             " C:\\CUT.QDA: its 20 observations end at byte 448, past its end at 447"},
            {"a flipped bit in the magic", "C:\\FLIP.QDA",
             " C:\\FLIP.QDA is not a TAVIK 61B data file!",
             " C:\\FLIP.QDA: it does not begin with TAVIK 61B DATA"},
            {"a flipped sign bit of m", "C:\\SIGN.QDA", " C:\\SIGN.QDA has a damaged header!",
             " C:\\SIGN.QDA: its number of fields is -32766"},
            {"m past the end", "C:\\COUNT.QDA", " C:\\COUNT.QDA is cut short!",
             " C:\\COUNT.QDA: its 1000 field records end at byte 32064, past its end at 448"},
            {"L oversized", "C:\\LONG.QDA", " C:\\LONG.QDA has a damaged header!",
             " C:\\LONG.QDA: its field record length is 256, not 1 to 255"},
    };
    for (const char* program : {"DATVU", "VARON"}) {
        bool show = std::string(program) == "DATVU";
        std::string command = show ? "FILE SHOW " : "FILE ACTIVATE ";
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(program) + ": " + row.name);
            // Without a key the program still waits at its message when the script is used up, so
            // the status is 3 and the message is on the saved screen. With a key, further down,
            // the program goes on to its own end with status 1.
            EXPECT_EQ(show ? datvu(row.path, "") : varon(row.path, ""), 3);
            std::vector<std::string> screen = lines("screen.txt");
            EXPECT_EQ(screen[24], std::string(row.message) + " Press any key!");
            if (row.detail[0] != '\0') {
                EXPECT_EQ(screen[1], row.detail);
            }
            EXPECT_EQ(show ? datvu(row.path, "x") : varon(row.path, "x"), 1);
            // A refusal must not touch the sheet: the line still holds its command, and the
            // position saved in the state is still the first row.
            EXPECT_EQ(lines("sheet.txt")[0], command + row.path);
            EXPECT_NE(file("state.txt").find("sheet_row=1\nfirst_line=1\n"), std::string::npos);
            EXPECT_EQ(file("stderr.txt"), "");
        }
        // A file without fields passes the reader and is refused by the programs themselves, which
        // is why it has a message of its own. The run without a key comes last, because its screen
        // is the one compared.
        EXPECT_EQ(show ? datvu("C:\\NONE.QDA", "x") : varon("C:\\NONE.QDA", "x"), 1);
        EXPECT_EQ(show ? datvu("C:\\NONE.QDA", "") : varon("C:\\NONE.QDA", ""), 3);
        EXPECT_EQ(lines("screen.txt")[24], std::string(" C:\\NONE.QDA holds no fields to ") +
                                                   (show ? "show" : "activate") +
                                                   "! Press any key!");
    }
    EXPECT_EQ(file("c/CUT.QDA"), good.substr(0, good.size() - 1));
    EXPECT_EQ(file("c/FLIP.QDA"), flipped);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir + "/c")) {
        ++entries;
    }
    // The 9 are the directory, the FIFO and the seven files put above.
    EXPECT_EQ(entries, 9) << "nothing made or removed";
}

TEST_F(DataProgramTest, ALineWithoutTheCommandIsRefusedByBoth)
{
    put("S.QDA", GOOD);
    // SHOWN begins with SHOW but is another word, so a match on the first letters alone is not
    // enough. VARON is likewise given a line that would be right for DATVU.
    EXPECT_EQ(run_program("DF\\DATVU.EXE", "FILE SHOWN 'C:\\S.QDA'", "x"), 1);
    EXPECT_EQ(run_program("DF\\DATVU.EXE", "FILE SHOWN 'C:\\S.QDA'", ""), 3);
    EXPECT_EQ(lines("screen.txt")[24],
              " The activated line holds no FILE SHOW command with a path! Press any key!");
    EXPECT_EQ(run_program("DF\\VARON.EXE", "FILE SHOW 'C:\\S.QDA'", "x"), 1);
    EXPECT_EQ(run_program("DF\\VARON.EXE", "FILE SHOW 'C:\\S.QDA'", ""), 3);
    EXPECT_EQ(lines("screen.txt")[24],
              " The activated line holds no FILE ACTIVATE command with a path! Press any key!");
    EXPECT_EQ(run_program("DF\\DATVU.EXE", "file   show 'C:\\S.QDA'", "<ESC>"), 0)
            << "any case, any blanks";
}

// Rows 4 on list the fields: number, name, activation.
TEST_F(DataProgramTest, VaronChangesActivationsAndSavesOrLeavesThem)
{
    struct Row {
        const char* name;
        const char* keys;
        int status;
        std::string activations; // of the three fields in the file after
    };

    // GOOD starts as A, X, A, and a typed letter also moves on to the next field. In the row where
    // Esc goes back, the dash lands on field 3 and stays there, the second Esc withdraws the
    // question, and Up then leads to field 2 for the 9: A9-. At either end of the list a move
    // stays where it is.
    const Row rows[] = {
            {"Enter saves", "<DOWN>Z<ENTER>", 0, "AZA"},
            {"typing moves down", "QRS<ENTER>", 0, "QRS"},
            {"space and Del clear", " <DEL><ENTER>", 0, "  A"},
            {"Esc asks, Y saves", "<END>-<ESC>y", 0, "AX-"},
            {"Esc asks, N leaves it", "<END>-<ESC>n", 0, "AXA"},
            {"Esc asks, Esc goes back", "<END>-<ESC><ESC><UP>9<ENTER>", 0, "A9-"},
            {"Esc without a change leaves at once", "<ESC>", 0, "AXA"},
            {"Enter without a change leaves it", "<ENTER>", 0, "AXA"},
            {"up at the top and down at the end stay", "<UP>1<DOWN><DOWN><DOWN>2<ENTER>", 0, "1X2"},
            {"a page up at the top and down at the end stay", "<PGUP>1<PGDN><PGDN>2<ENTER>", 0,
             "1X2"},
    };
    for (const Row& row : rows) {
        put("S.QDA", GOOD);
        EXPECT_EQ(varon("C:\\S.QDA", row.keys), row.status) << row.name;
        std::string after = file("c/S.QDA");
        std::string expected = GOOD;
        // Only the three activation bytes may differ from GOOD. Comparing the whole file also
        // shows that a save changes nothing else.
        for (int k = 0; k < 3; ++k) {
            expected[64 + 32 * k + 17] = row.activations[k];
        }
        EXPECT_EQ(after, expected) << row.name;
    }
    put("S.QDA", GOOD);
    EXPECT_EQ(varon("C:\\S.QDA", "<DOWN>Z<ENTER>"), 0);
    // A second run on the saved file, left waiting so that its screen can be read: the Z must come
    // from the disk. Moving about is no change, so the status row may not say Changed until the W
    // is typed in the run after it.
    EXPECT_EQ(varon("C:\\S.QDA", "<DOWN>"), 3) << "read back";
    std::vector<std::string> screen = lines("screen.txt");
    EXPECT_EQ(screen[3], "      1  AGE" + std::string(39, ' ') + "    A");
    EXPECT_EQ(screen[4], "      2  SEX" + std::string(39, ' ') + "    Z");
    EXPECT_NE(screen[1].find("3 fields"), std::string::npos) << screen[1];
    EXPECT_EQ(screen[1].find("Changed"), std::string::npos) << screen[1];
    EXPECT_EQ(varon("C:\\S.QDA", "<DOWN>W"), 3);
    EXPECT_NE(lines("screen.txt")[1].find("Changed"), std::string::npos);
}

// Every host call of a save in turn fails or kills the program there: the
// file is the old one or the saved one, nothing is left beside it, and a
// failure is told; a file with a second name is saved under both.
TEST_F(DataProgramTest, AVaronSaveThatFailsOrDiesAnywhereLeavesAWholeFile)
{
    std::string saved = GOOD;
    saved[64 + 17] = 'Z';
    for (bool linked : {false, true}) {
        for (const char* fault : {"ENOSPC", "KILL"}) {
            bool kill = std::string(fault) == "KILL";
            std::string code = kill ? "KILL" : std::to_string(ENOSPC);
            // Declared outside the loop because its last value is checked afterwards: it tells at
            // which call the fault first came too late to hurt, and it is 41 if that never
            // happened.
            int n = 1;
            for (; n <= 40; ++n) {
                SCOPED_TRACE(std::to_string(n) + ":" + fault + (linked ? ", a second name" : ""));
                put("S.QDA", GOOD);
                unlink((dir + "/c/S1.QDA").c_str());
                if (linked) {
                    ASSERT_EQ(link((dir + "/c/S.QDA").c_str(), (dir + "/c/S1.QDA").c_str()), 0);
                }
                // Put together by hand, as the fault goes in through the environment: FH_FAULT
                // names the call and either an errno number or KILL. The single quotes keep the
                // shell from taking the < of <ENTER> for a redirection and from eating the
                // backslashes.
                std::string line =
                        "cd " + dir + " && FH_FAULT=" + std::to_string(n) + ":" + code +
                        " " FH_BIN_DIR + "/tavik --state-dir " + dir + "/state --drive C=" + dir +
                        "/c --screen-out screen.txt --keys 'Z<ENTER>' --program 'DF\\VARON.EXE'" +
                        " FILE ACTIVATE 'C:\\S.QDA' >stdout.txt 2>stderr.txt";
                int status = system(line.c_str());
                std::string after = file("c/S.QDA");
                // The one rule for every fault: a file with some other length or a mixture of old
                // and new bytes fails here.
                EXPECT_TRUE(after == GOOD || after == saved) << after.size() << " bytes";
                if (linked) {
                    EXPECT_EQ(file("c/S1.QDA"), after) << "one file under both names";
                }
                // A kill between naming the new file and renaming it leaves it
                // for the next save into the directory to remove.
                for (const auto& e : std::filesystem::directory_iterator(dir + "/c")) {
                    std::string name = e.path().filename();
                    EXPECT_TRUE(name == "S.QDA" || (linked && name == "S1.QDA") ||
                                (kill && name.starts_with(".fh-copy-")))
                            << name;
                }
                // The keys end with Enter, so after a failed save the program is still waiting at
                // its message when the script runs out, and the message is on the screen. A killed
                // program cannot say anything and is left out.
                if (!kill && after == GOOD) {
                    EXPECT_EQ(lines("screen.txt")[24],
                              " C:\\S.QDA was not saved: disk full! Press any key!");
                }
                // Exit status 0 alone would not do: the new bytes must be in the file too before
                // the search through the calls may stop.
                if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && after == saved) {
                    break; // the fault fell after the save
                }
            }
            // The last round saved without a fault, so it must also have cleared away any copies
            // that killed rounds left; only the file and its second name, if it has one, may
            // remain.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/c"),
                                    std::filesystem::directory_iterator()),
                      linked ? 2 : 1)
                    << fault << ": the last save left something beside the file";
            // Guards against a test that proves nothing: were the fault never to strike, the very
            // first round would succeed and n would be 1.
            EXPECT_GT(n, 2) << fault << ": the save made no host calls that could fail";
            EXPECT_LE(n, 40) << fault << ": still failing after 40 calls";
        }
    }
}

TEST_F(DataProgramTest, VaronSaysWhyASaveFailsAndKeepsTheFile)
{
    put("S.QDA", GOOD);
    chmod((dir + "/c/S.QDA").c_str(), 0444);
    EXPECT_EQ(varon("C:\\S.QDA", "Z<ENTER>"), 3);
    EXPECT_EQ(lines("screen.txt")[24], " C:\\S.QDA was not saved: access denied! Press any key!");
    // The x answers the message and leads back to the list with the change still unsaved, so Esc
    // asks, and N leaves with status 0.
    EXPECT_EQ(varon("C:\\S.QDA", "Z<ENTER>x<ESC>n"), 0) << "and leaves without saving";
    EXPECT_EQ(file("c/S.QDA"), GOOD);

    // A name of 16 letters in a record of 17 bytes: the NUL takes the last byte and no activation
    // can follow it. Typing one is answered on the bottom row, this time without waiting for a
    // key.
    put("ROOM.QDA", sample({"ABCDEFGHIJKLMNOP", "SEX"}, 1, "", 17));
    EXPECT_EQ(varon("C:\\ROOM.QDA", "Z"), 3);
    std::vector<std::string> screen = lines("screen.txt");
    EXPECT_NE(screen[3].find("(no room)"), std::string::npos) << screen[3];
    EXPECT_EQ(screen[24], " Field ABCDEFGHIJKLMNOP has no room for an activation in its record");
}

} // namespace
} // namespace fh
