#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <linux/magic.h>
#include <set>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/dir_names.h"
#include "platform/dos_files.h"
#include "platform/dos_names.h"
#include "platform/drives.h"
#include "platform/file_systems.h"
#include "platform/session.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

TEST(DosWildcards, MatchTheElevenByteForms)
{
    const std::vector<std::string> names = {"README", "README.TXT", "REPORT.EDT", "REP",   "AB.TXT",
                                            "A.TXT",  "AXB.DAT",    "B.TXT",      "ABC.DE"};
    struct Row {
        const char* pattern;
        std::set<std::string> matches;
    };
    // A star fills the rest of its field and what follows it there is dropped, so A*B.* acts as
    // A*.* and takes A.TXT. A question mark also accepts a padding blank, so A?.TXT takes A.TXT as
    // well as AB.TXT. With no dot, or nothing after it, the extension must be blank, hence README
    // and REP.
    const Row rows[] = {
        {"*.*", {names.begin(), names.end()}},
        {"*", {"README", "REP"}},
        {"*.", {"README", "REP"}},
        {"REP*", {"REP"}},
        {"REP*.*", {"REPORT.EDT", "REP"}},
        {"A*B.*", {"AB.TXT", "A.TXT", "AXB.DAT", "ABC.DE"}},
        {"A?.TXT", {"AB.TXT", "A.TXT"}},
        {"?.TXT", {"A.TXT", "B.TXT"}},
        {"*.T?T", {"README.TXT", "AB.TXT", "A.TXT", "B.TXT"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        std::set<std::string> got;
        for (const std::string& n : names) {
            if (dos_wildcard_match(n, row.pattern)) {
                got.insert(n);
            }
        }
        EXPECT_EQ(got, row.matches);
    }
}

TEST(DosNames, HostNamesGetLegalStableNames)
{
    struct Row {
        const char* host;
        bool plain; // shown as its upper-case self
    };
    // \xc3\xa9 has a place in the code page and stays plain, while \xe2\x82\xac takes an alias.
    // NUL names a device with or without an extension, so neither form can be shown as itself.
    const Row rows[] = {
        {"readme.txt", true},       {"SALES.EDT", true},     {"long file name.txt", false},
        {"a.b.c", false},           {"NUL", false},          {"nul.txt", false},
        {"x+y.txt", false},         {"caf\xc3\xa9.txt", true}, {"\xe2\x82\xac.txt", false},
        {".profile", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        std::string name = dos_short_name(row.host);
        EXPECT_TRUE(dos_is_short_name(name)) << name;
        EXPECT_EQ(name.find_first_of(" +=;,[]|<>\"%&^()'`"), std::string::npos) << name;
        EXPECT_EQ(dos_short_name(row.host), name); // depends on the host name alone
        if (row.plain) {
            EXPECT_EQ(name.find('~'), std::string::npos) << name;
        } else {
            EXPECT_NE(name.find('~'), std::string::npos) << name;
        }
    }
    EXPECT_EQ(dos_short_name("long file name.txt").substr(8), ".TXT");
}

// The directory reader's shortcut: a name that is its own DOS name, with
// the 11-byte form the general conversion would give.
TEST(DosNames, PlainHostNamesAreTheirOwnDosNames)
{
    struct Row {
        const char* host;
        bool plain;
    };
    // The limits are exact: eight characters in ABCDEFGH pass, nine in ABCDEFGHI do not.
    // CAF\xc3\x89.TXT fails because its DOS name holds one code-page byte where the host name has
    // two.
    const Row rows[] = {
        {"SALES.EDT", true}, {"ABCDEFGH.TXT", true}, {"ABCDEFGH", true},   {"A", true},
        {"_-~1.$$$", true},  {"ABCDEFGHI", false},   {"A.TXTX", false},    {"NAME.", false},
        {"readme.txt", false}, {"A.B.C", false},     {"NUL", false},       {"NUL.TXT", false},
        {"X+Y", false},      {".PROFILE", false},    {"CAF\xc3\x89.TXT", false}, {"A B", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        // Eleven bytes without a terminator, read below only for a plain name, so what a refused
        // name leaves here does not matter.
        char form[11];
        EXPECT_EQ(dos_plain_name(row.host, form), row.plain);
        // Ties the shortcut to the general conversion: it must say yes exactly when dos_short_name
        // returns the host name unchanged, or a name in need of conversion would skip it.
        EXPECT_EQ(dos_short_name(row.host) == row.host, row.plain);
        if (row.plain) {
            EXPECT_EQ(std::string(form, 11), dos_fcb_form(row.host));
        }
    }
}

// Fixture whose temp_dir, from ArenaTest, is seen as drive C:, so make("D/FILE.TXT") creates what
// the DOS calls name C:\D\FILE.TXT.
class DosFilesTest : public ArenaTest {
protected:
    // The stream is a temporary that closes at the end of its statement, so the content is written
    // before the next DOS call looks. The parent directory has to exist already.
    void make(const std::string& path, const std::string& content = "x")
    {
        std::string full = temp_dir + "/" + path;
        std::ofstream(full) << content;
    }
    // Makes one level, so parents come first, as with C before C/OLD. A failed ASSERT leaves this
    // helper, not the test that called it.
    void make_dir(const std::string& path)
    {
        ASSERT_EQ(mkdir((temp_dir + "/" + path).c_str(), 0755), 0);
    }
    // Names a search returns, in order, or the error code as text.
    std::vector<std::string> search(const char* pattern, int mask)
    {
        DosSearch s;
        std::vector<std::string> out;
        int rc = dos_find_first(pattern, mask, s);
        if (rc != DOS_OK) {
            // A failed search becomes a list of one text, so a table can expect {"error 2"} in the
            // same column as names.
            return {"error " + std::to_string(rc)};
        }
        // dos_find_first has already put the first entry into s.found; a loop that called
        // dos_find_next before taking it would lose that entry.
        do {
            out.emplace_back(s.found.name);
        } while (dos_find_next(s) == DOS_OK);
        return out;
    }
};

TEST_F(DosFilesTest, FullPathsResolveAsDosDoes)
{
    make_dir("DATA");
    ASSERT_EQ(dos_change_dir("C:\\DATA"), DOS_OK);
    struct Row {
        const char* in;
        const char* out; // or null for an error
        int error;
    };
    // Resolution works on the text: of the directories named here the test makes DATA alone. From
    // \DATA, ..\A\..\B goes up to the root, into A, out again and ends at C:\B, while a step above
    // the root is an error. A wildcard passes in the last part but not in a directory.
    const Row rows[] = {
        {"C:FOO", "C:\\DATA\\FOO", 0},
        {"foo.txt", "C:\\DATA\\FOO.TXT", 0},
        {"x//y/./z", "C:\\DATA\\X\\Y\\Z", 0},
        {"..\\A\\..\\B", "C:\\B", 0},
        {"\\..", nullptr, DOS_PATH_NOT_FOUND},
        {"C:\\LONGFILENAME.TEXT", nullptr, DOS_NAME_TOO_LONG}, // never cut and then created
        {"C:\\A.B.C", nullptr, DOS_PATH_NOT_FOUND},
        {"C:\\A+B", nullptr, DOS_PATH_NOT_FOUND},
        {"C:\\*\\X", nullptr, DOS_PATH_NOT_FOUND},
        {"C:\\DIR\\*.T?T", "C:\\DIR\\*.T?T", 0},
        {"C:\\DIR\\", "C:\\DIR\\", 0},
        {"C:\\REPORT.", "C:\\REPORT.", 0}, // a file without an extension, kept apart from a directory
        {"Q:\\X", nullptr, DOS_INVALID_DRIVE},
        {"1:\\X", nullptr, DOS_INVALID_DRIVE},
        {"C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG", nullptr,
         DOS_PATH_NOT_FOUND}, // 65 characters
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in);
        std::string out;
        int rc = dos_full_path(row.in, out);
        if (row.out) {
            EXPECT_EQ(rc, DOS_OK);
            EXPECT_EQ(out, row.out);
        } else {
            EXPECT_EQ(rc, row.error);
        }
    }
}

TEST_F(DosFilesTest, SearchFollowsTheAttributeRules)
{
    make_dir("D");
    make("D/PLAIN.TXT");
    make("D/RO.TXT");
    chmod((temp_dir + "/D/RO.TXT").c_str(), 0444);
    make("D/.HIDDEN");
    make_dir("D/SUB");
    make("D/SYS.BIN");
    // 0x24 is archive 0x20 plus system 0x04, given as text; the length 4 leaves out the
    // terminator. Some file systems refuse user attributes, so the result is kept.
    bool xattrs = setxattr((temp_dir + "/D/SYS.BIN").c_str(), "user.DOSATTRIB", "0x24", 4, 0) == 0;
    struct Row {
        int mask;
        std::vector<std::string> names;
    };
    std::string hidden = dos_short_name(".HIDDEN");
    // A mask bit adds a kind of entry to the plain files instead of selecting that kind alone:
    // 0x10 brings in SUB and the dot entries and still lists PLAIN.TXT.
    std::vector<Row> rows = {
        {0x00, {"PLAIN.TXT", "RO.TXT"}},
        {0x01 | 0x20, {"PLAIN.TXT", "RO.TXT"}},       // read-only and archive bits ignored
        {0x10, {".", "..", "PLAIN.TXT", "RO.TXT", "SUB"}},
        {0x08, {"error 2"}},                          // only the label, and there is none
    };
    if (xattrs) {
        rows[0].names.insert(rows[0].names.begin() + 1, "PLAIN.TXT");
        rows[0].names.erase(rows[0].names.begin());
        // 0x37 is 0x01, 0x02, 0x04, 0x10 and 0x20 together, so hidden, system and directory
        // entries join the plain ones. The leading dot is what makes .HIDDEN hidden.
        rows.push_back({0x37, {".", "..", hidden, "PLAIN.TXT", "RO.TXT", "SUB", "SYS.BIN"}});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mask);
        EXPECT_EQ(search("C:\\D\\*.*", row.mask), row.names);
    }
    DosSearch s;
    ASSERT_EQ(dos_find_first("C:\\D\\RO.TXT", 0, s), DOS_OK);
    EXPECT_EQ(s.found.attrib, DOS_READ_ONLY | DOS_ARCHIVE);
}

TEST_F(DosFilesTest, SearchErrorsCarryTheirCodes)
{
    make_dir("D");
    make("D/FILE.TXT");
    struct Row {
        const char* pattern;
        int code;
    };
    // A missing match and a missing directory have different codes: *.XYZ in the existing D is a
    // file not found, a search below NOWHERE a path not found.
    const Row rows[] = {
        {"C:\\D\\*.XYZ", DOS_FILE_NOT_FOUND},
        {"C:\\NOWHERE\\*.*", DOS_PATH_NOT_FOUND},
        {"C:\\D\\FILE.TXT\\*.*", DOS_PATH_NOT_FOUND}, // a file used as a directory
        {"Q:\\*.*", DOS_INVALID_DRIVE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        DosSearch s;
        EXPECT_EQ(dos_find_first(row.pattern, 0x37, s), row.code);
    }
    DosSearch s;
    ASSERT_EQ(dos_find_first("C:\\D\\FILE.TXT", 0x37, s), DOS_OK);
    // Running out after a hit has its own code, unlike a first search that finds nothing.
    EXPECT_EQ(dos_find_next(s), DOS_NO_MORE_FILES);
}

TEST_F(DosFilesTest, TheRootHasNoDotEntriesAndTheListIsTakenAtTheStart)
{
    make("A.TXT");
    make("B.TXT");
    DosSearch s;
    ASSERT_EQ(dos_find_first("C:\\*.*", 0x37, s), DOS_OK);
    // 0x37 includes directories, so in a subdirectory the dot entries would come first; A.TXT in
    // front shows that the root has none.
    EXPECT_STREQ(s.found.name, "A.TXT");
    // The file goes between the two calls, yet B.TXT still comes, because the search answers from
    // its list and does not read the directory again.
    unlink((temp_dir + "/B.TXT").c_str());
    ASSERT_EQ(dos_find_next(s), DOS_OK);
    EXPECT_STREQ(s.found.name, "B.TXT");
}

TEST_F(DosFilesTest, NamesDifferingInCaseBothStayVisible)
{
    make("Data.txt");
    make("DATA.TXT");
    make("long name.text");
    std::vector<std::string> names = search("C:\\*.*", 0x37);
    // Data.txt and DATA.TXT have the same upper-case form. Three names, one of them DATA.TXT
    // itself, mean that the other took an alias and neither hides its neighbour.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_NE(std::find(names.begin(), names.end(), "DATA.TXT"), names.end());
    std::string host;
    for (const std::string& n : names) {
        ASSERT_TRUE(dos_to_host_path("C:\\" + n, host));
        EXPECT_EQ(access(host.c_str(), F_OK), 0) << n << " -> " << host;
    }
    ASSERT_TRUE(dos_to_host_path("C:\\DATA.TXT", host));
    EXPECT_EQ(host, temp_dir + "/DATA.TXT");
}

// Names of one stem take the numbers in the byte order of their host names,
// passing over a number an 8.3 name on the disk holds and, past 9, giving
// up a letter of the stem; an own name an earlier alias or an earlier
// host name of the same code-page name took is no longer free either.
TEST_F(DosFilesTest, NamesOfOneStemTakeTheFreeNumbersInTheirHostOrder)
{
    // Bytes an 8.3 name cannot hold are dropped, which leaves the stem ABCDEF for the first ten
    // rows. A space sorts before a letter, so "a bcdef.txt" gets ~1 and "ab cdef.txt" ~2; ~3 is on
    // the disk, so the next gets ~4. ~10 needs three characters and leaves ABCDE. The XY rows are
    // created out of order, yet space, plus and comma give 1, 2 and 3.
    const std::pair<const char*, const char*> rows[] = {
        {"a bcdef.txt", "ABCDEF~1.TXT"},   {"ab cdef.txt", "ABCDEF~2.TXT"},
        {"abc  def.txt", "ABCDEF~4.TXT"},  {"abc def.txt", "ABCDEF~5.TXT"},
        {"abc+def.txt", "ABCDEF~6.TXT"},   {"abc,def.txt", "ABCDEF~7.TXT"},
        {"abc;def.txt", "ABCDEF~8.TXT"},   {"abc=def.txt", "ABCDEF~9.TXT"},
        {"abc[def.txt", "ABCDE~10.TXT"},   {"abc]def.txt", "ABCDE~11.TXT"},
        {"ABCDEF~3.TXT", "ABCDEF~3.TXT"},
        // Alike in their first sixteen bytes, apart after them.
        {"x               ,y.txt", "XY~3.TXT"},      {"x                y.txt", "XY~1.TXT"},
        {"x               +y.txt", "XY~2.TXT"},
    };
    for (const auto& [host, dos] : rows) {
        make(host);
    }
    make("abcdef~5.txt"); // its own name went to "abc def.txt"
    // Both are CAF\x90.TXT in the code page; the first in byte order has it.
    make("CAF\xc3\x89.TXT");
    make("caf\xc3\xa9.txt");
    std::vector<std::string> names = search("C:\\*.*", 0x37);
    std::set<std::string> distinct(names.begin(), names.end());
    // Fourteen rows and the three files made after them give 17 distinct names, so no two files
    // share one.
    EXPECT_EQ(distinct.size(), std::size(rows) + 3);
    for (const auto& [host, dos] : rows) {
        SCOPED_TRACE(host);
        std::string found;
        ASSERT_TRUE(dos_to_host_path(std::string("C:\\") + dos, found));
        EXPECT_EQ(found, temp_dir + "/" + host);
    }
    std::string own;
    ASSERT_TRUE(dos_to_host_path("C:\\ABCDEF~5.TXT", own));
    EXPECT_EQ(own, temp_dir + "/abc def.txt");
    ASSERT_TRUE(dos_to_host_path("C:\\CAF\x90.TXT", own));
    EXPECT_EQ(own, temp_dir + "/CAF\xc3\x89.TXT");
}

// A scan lists a directory's subdirectories and has the later ones read in
// the background; whatever was read before a change must not be what the
// search sees after it.
TEST_F(DosFilesTest, ScansSeeDirectoriesAsTheyAreWhenEntered)
{
    for (const char* d : {"A", "B", "C", "C/OLD"}) {
        make_dir(d);
    }
    make("B/ONE.DAT");
    make("ROOT.DAT");
    DosDirScan scan;
    ASSERT_EQ(dos_scan_directory("C:\\", "*.DAT", 0, 0, scan), DOS_OK);
    // Neither the pattern nor the mask of 0 holds back subdirectories: A, B and C are listed under
    // *.DAT. C/OLD is missing because the scan goes one level deep.
    EXPECT_EQ(scan.subdirs, (std::vector<std::string>{"A", "B", "C"}));
    ASSERT_EQ(scan.matches.size(), 1u);
    EXPECT_STREQ(scan.matches[0].name, "ROOT.DAT");
    usleep(50000); // B and C have most likely been read by now
    make("B/TWO.DAT");
    // Renaming inside C changes C's entries but not the root's, so a second look at the root would
    // not show that a list read ahead for C is stale.
    ASSERT_EQ(rename((temp_dir + "/C/OLD").c_str(), (temp_dir + "/C/NEW").c_str()), 0);
    ASSERT_EQ(dos_scan_directory("C:\\B", "*.DAT", 0, 0, scan), DOS_OK);
    std::vector<std::string> names;
    for (const DosFound& f : scan.matches) {
        names.emplace_back(f.name);
    }
    // ONE.DAT alone would mean that the list read ahead was used. ROOT.DAT must be gone too, since
    // the same scan object is filled anew.
    EXPECT_EQ(names, (std::vector<std::string>{"ONE.DAT", "TWO.DAT"}));
    ASSERT_EQ(dos_scan_directory("C:\\C\\", "*.DAT", 0, 0, scan), DOS_OK);
    EXPECT_EQ(scan.subdirs, std::vector<std::string>{"NEW"});
    EXPECT_EQ(dos_scan_directory("C:\\NONE\\", "*.DAT", 0, 0, scan), DOS_PATH_NOT_FOUND);
}

// Names read from a directory are kept only when a later change must show
// in its change time: the time cut to the grain the file system shows in it.
TEST(DirStamps, NamesReadWithinAGrainOfAChangeHoldOnlyForThatRead)
{
    struct Row {
        const char* what;
        timespec changed, read_from;
        bool settled;
    };
    const Row rows[] = {
            {"nanoseconds, read in a later tick", {100, 123456789}, {100, 127000000}, true},
            {"nanoseconds, changed in the tick the read began", {100, 124000001}, {100, 124000000},
             false},
            {"whole seconds, read within the next two", {100, 0}, {101, 500000000}, false},
            {"whole seconds, read two later", {100, 0}, {102, 0}, true},
            {"ten milliseconds, read in the same ten", {100, 120000000}, {100, 125000000}, false},
            {"ten milliseconds, read in the next ten", {100, 120000000}, {100, 131000000}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        struct stat st {};
        st.st_dev = 1;
        st.st_ino = 2;
        st.st_ctim = row.changed;
        DirStamp stamp = dir_stamp(st, row.read_from);
        EXPECT_EQ(stamp.holds(st), row.settled);
        if (row.settled) {
            struct stat other = st;
            other.st_ino = 3; // another directory at the same path, changed at the same time
            EXPECT_FALSE(stamp.holds(other));
        }
    }
}

TEST_F(DosFilesTest, ADirectoryReplacedAfterItWasReadAheadIsTheNewOne)
{
    for (const char* d : {"A", "B", "C"}) {
        make_dir(d);
    }
    make("B/OLD.DAT");
    DosDirScan scan;
    ASSERT_EQ(dos_scan_directory("C:\\", "*.DAT", 0, 0, scan), DOS_OK);
    usleep(50000); // B has most likely been read by now, and kept open
    // A descriptor opened on B follows the directory to B.SAV and would go on giving OLD.DAT. The
    // scan has to notice that the name B now leads to another directory.
    ASSERT_EQ(rename((temp_dir + "/B").c_str(), (temp_dir + "/B.SAV").c_str()), 0);
    make_dir("B");
    make("B/NEW.DAT");
    ASSERT_EQ(dos_scan_directory("C:\\B", "*.DAT", 0, 0, scan), DOS_OK);
    ASSERT_EQ(scan.matches.size(), 1u);
    EXPECT_STREQ(scan.matches[0].name, "NEW.DAT");
}

TEST(PseudoFileSystems, AreToldByTheirTypeNumber)
{
    struct Row {
        uint64_t magic;
        bool pseudo;
    };
    // TMPFS_MAGIC is false although tmpfs lives in memory: its files are ordinary ones, whereas
    // procfs and sysfs make theirs up from kernel state.
    const Row rows[] = {
        {PROC_SUPER_MAGIC, true}, {SYSFS_MAGIC, true},        {CGROUP2_SUPER_MAGIC, true},
        {DEVPTS_SUPER_MAGIC, true}, {DEBUGFS_MAGIC, true},    {0x19800202, true}, // mqueue
        {EXT4_SUPER_MAGIC, false}, {TMPFS_MAGIC, false},      {XFS_SUPER_MAGIC, false},
        {BTRFS_SUPER_MAGIC, false}, {OVERLAYFS_SUPER_MAGIC, false}, {NFS_SUPER_MAGIC, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(pseudo_file_system(row.magic), row.pseudo) << std::hex << row.magic;
    }
}

// A directory is asked about its file system only where the device changes
// from the directory the walk came from: with C: on the host's root, the
// walk from C:\ into C:\PROC\ does not enter it, while a walk already on
// /proc's own volume is not asked again.
TEST_F(DosFilesTest, AScanDoesNotEnterProcFromAnotherVolume)
{
    struct statfs fs {};
    struct stat proc {};
    if (statfs("/proc/self", &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC || stat("/proc", &proc) != 0) {
        GTEST_SKIP() << "no /proc here";
    }
    HostOptions o;
    o.drives = {{'C', "/"}};
    start(o);
    DosDirScan root;
    ASSERT_EQ(dos_scan_directory("C:\\", "*.*", 0, 0, root), DOS_OK);
    ASSERT_NE(std::find(root.subdirs.begin(), root.subdirs.end(), "PROC"), root.subdirs.end());
    // On one device there would be no change of volume to notice, and the scan below would prove
    // nothing.
    ASSERT_NE(root.volume, static_cast<uint64_t>(proc.st_dev));
    DosDirScan scan;
    // The fourth argument is the volume the walk came from. Not entering is no error: the call
    // returns DOS_OK with empty lists and still reports the volume it met.
    ASSERT_EQ(dos_scan_directory("C:\\PROC\\", "*.*", 0, root.volume, scan), DOS_OK);
    EXPECT_TRUE(scan.subdirs.empty());
    EXPECT_TRUE(scan.matches.empty());
    EXPECT_EQ(scan.volume, static_cast<uint64_t>(proc.st_dev));
    ASSERT_EQ(dos_scan_directory("C:\\PROC\\", "*.*", 0, scan.volume, scan), DOS_OK);
    EXPECT_FALSE(scan.subdirs.empty());
    dos_scan_done();
}

TEST_F(DosFilesTest, OnlyTheKernelsViewsAreTakenForPseudoFileSystems)
{
    struct statfs fs {};
    if (statfs("/proc/self", &fs) != 0 || statfs("/sys/kernel", &fs) != 0) {
        GTEST_SKIP() << "no /proc or /sys here";
    }
    for (const std::string& dir : {std::string("/proc"), std::string("/sys"), temp_dir}) {
        int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << dir;
        // temp_dir is the counterexample and has to lie on an ordinary file system for its round
        // to pass.
        EXPECT_EQ(on_pseudo_file_system(fd), dir != temp_dir) << dir;
        close(fd);
    }
}

// Which host directory a name like DATA stands for depends on its
// neighbours: "data" is DATA only while no "DATA" stands beside it.
TEST_F(DosFilesTest, AWalkThroughAnAliasIsRedoneWhenTheNameGoesToAnother)
{
    make_dir("data");
    make_dir("data/SUB");
    make("data/SUB/LOW.DAT");
    DosDirScan scan;
    ASSERT_EQ(dos_scan_directory("C:\\", "*.DAT", 0, 0, scan), DOS_OK);
    ASSERT_EQ(dos_scan_directory("C:\\DATA\\", "*.DAT", 0, 0, scan), DOS_OK);
    ASSERT_EQ(dos_scan_directory("C:\\DATA\\SUB\\", "*.DAT", 0, 0, scan), DOS_OK);
    ASSERT_EQ(scan.matches.size(), 1u);
    EXPECT_STREQ(scan.matches[0].name, "LOW.DAT");
    make_dir("DATA");
    make_dir("DATA/SUB");
    make("DATA/SUB/UP.DAT");
    ASSERT_EQ(dos_scan_directory("C:\\DATA\\SUB\\", "*.DAT", 0, 0, scan), DOS_OK);
    ASSERT_EQ(scan.matches.size(), 1u);
    EXPECT_STREQ(scan.matches[0].name, "UP.DAT");
    std::string host;
    ASSERT_TRUE(dos_to_host_path("C:\\DATA\\X", host));
    EXPECT_EQ(host, temp_dir + "/DATA/X");
}

TEST_F(DosFilesTest, FifosAndDevicesAreNotListed)
{
    ASSERT_EQ(mkfifo((temp_dir + "/PIPE.EDT").c_str(), 0644), 0);
    make("REAL.EDT");
    EXPECT_EQ(search("C:\\*.EDT", 0x37), std::vector<std::string>{"REAL.EDT"});
    // Opening a FIFO to read normally waits for a writer, and here there is none, so an open that
    // did not refuse it could hang the test instead of failing.
    EXPECT_LT(dos_open_read("C:\\PIPE.EDT"), 0);
}

TEST_F(DosFilesTest, ALimitedSearchKeepsTheFirstEntriesAndCountsTheRest)
{
    make_dir("D");
    for (const char* name : {"D/A.TXT", "D/B.TXT", "D/.HIDDEN", "D/SYS.BIN", "D/Z.TXT"}) {
        make(name);
    }
    make_dir("D/SUB");
    setxattr((temp_dir + "/D/SYS.BIN").c_str(), "user.DOSATTRIB", "0x24", 4, 0);
    ASSERT_EQ(mkfifo((temp_dir + "/D/PIPE.TXT").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/", (temp_dir + "/D/OUT").c_str()), 0);
    for (int mask : {0x00, 0x10, 0x37}) {
        std::vector<std::string> all = search("C:\\D\\*.*", mask);
        for (size_t most : {size_t{1}, size_t{4}, all.size() + 1}) {
            SCOPED_TRACE(testing::Message() << "mask " << mask << ", most " << most);
            DosSearch s;
            ASSERT_EQ(dos_find_first("C:\\D\\*.*", mask, s, nullptr, most), DOS_OK);
            std::vector<std::string> kept;
            for (const DosFound& f : s.entries) {
                kept.emplace_back(f.name);
            }
            size_t n = std::min(most, all.size());
            EXPECT_EQ(kept, std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(n)));
            // With seven names in all and a limit of 4, the first 4 are kept and more is 3; with a
            // limit of 8, n is 7 and more is 0.
            EXPECT_EQ(s.more, all.size() - n);
        }
    }
}

TEST_F(DosFilesTest, DatesArePackedLocalTimes)
{
    uint16_t date = 0, time = 0;
    // The expected values hold when local time is UTC. The date packs as 14 << 9 | 3 << 5 | 7,
    // that is 7271, with the year counted from 1980; the time as 1 << 11 | 5 << 5 | 15, or 2223,
    // with the seconds halved.
    dos_date_time(763002330, date, time); // 1994-03-07 01:05:30 UTC
    EXPECT_EQ(date >> 9, 14);
    EXPECT_EQ((date >> 5) & 15, 3);
    EXPECT_EQ(date & 31, 7);
    EXPECT_EQ(time >> 11, 1);
    EXPECT_EQ((time >> 5) & 63, 5);
    EXPECT_EQ((time & 31) * 2, 30);
    // Every second of a day in a zone with a half-hour offset and summer time.
    setenv("TZ", "Australia/Adelaide", 1);
    tzset();
    // Steps of 7 land on odd and even seconds alike. A zone offset worked out once and kept across
    // the change would differ from localtime_r here.
    for (int64_t t = 1712400000; t < 1712400000 + 86400; t += 7) { // a change of summer time
        time_t tt = static_cast<time_t>(t);
        tm want{};
        localtime_r(&tt, &want);
        dos_date_time(t, date, time);
        ASSERT_EQ(time >> 11, want.tm_hour) << t;
        ASSERT_EQ((time >> 5) & 63, want.tm_min) << t;
        // Seconds have five bits, so an odd one loses its last bit: 59 is stored as 29 and comes
        // back as 58.
        ASSERT_EQ((time & 31) * 2, want.tm_sec / 2 * 2) << t;
        ASSERT_EQ(date & 31, want.tm_mday) << t;
    }
    // The zone belongs to the whole process, so later tests would otherwise inherit Adelaide's.
    setenv("TZ", "UTC", 1);
    tzset();
    dos_date_time(0, date, time); // 1970 clamps to 1980
    EXPECT_EQ(date >> 9, 0);
}

// The handler takes no argument that could carry a counter, so the count lives outside it and the
// test sets it to 0 before use.
int critical_calls = 0;
void count_critical()
{
    ++critical_calls;
}

// A host path whose directory's list would pass a DOS path is reached
// through a drive made for it, said once; a path it then reaches, or one
// within reach of C:, makes none.
TEST_F(DosFilesTest, AHostPathTooDeepIsReachedThroughADriveOfTheRunsOwn)
{
    std::string deep = temp_dir;
    for (char letter = 'A'; letter <= 'G'; ++letter) {
        deep += "/" + std::string(8, letter);
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    std::ofstream(deep + "/x.txt") << "x";
    std::string out;
    ASSERT_EQ(dos_full_path(deep + "/x.txt", out), DOS_OK);
    EXPECT_EQ(out, "D:\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\X.TXT"); // 29 characters to its directory
    EXPECT_EQ(drive_host_dir('D'), temp_dir + "/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD");
    EXPECT_EQ(drive_made_to_say(), 'D');
    EXPECT_EQ(drive_made_to_say(), 0);

    ASSERT_EQ(dos_full_path(deep + "/..", out), DOS_OK);
    EXPECT_EQ(out, "D:\\EEEEEEEE\\FFFFFFFF");
    ASSERT_EQ(dos_full_path(temp_dir + "/AAAAAAAA", out), DOS_OK);
    EXPECT_EQ(out, "C:\\AAAAAAAA");
    EXPECT_EQ(drive_made_to_say(), 0);
    EXPECT_EQ(drive_host_dir('F'), "");
}

TEST_F(DosFilesTest, ADriveWhoseDirectoryIsGoneIsNotReady)
{
    HostOptions o;
    o.drives = {{'C', temp_dir}, {'X', temp_dir + "/gone"}};
    start(o);
    critical_calls = 0;
    dos_set_critical_handler(count_critical);
    DosSearch s;
    EXPECT_EQ(dos_find_first("X:\\*.*", 0x37, s), DOS_NOT_READY);
    EXPECT_EQ(critical_calls, 1);
    EXPECT_EQ(dos_set_drive('X' - 'A'), DOS_OK); // selecting the drive itself succeeds
    uint64_t free_bytes = 0, total = 0;
    // Drives count from A as 0, so C is 2. It still answers while X: is not ready.
    EXPECT_EQ(dos_free_space('C' - 'A', free_bytes, total), DOS_OK);
    EXPECT_GT(total, 0u);
}

TEST_F(DosFilesTest, ChangingDirectoryKeepsTheProcessInStep)
{
    make_dir("DATA");
    ASSERT_EQ(dos_change_dir("C:\\DATA"), DOS_OK);
    EXPECT_EQ(dos_current_dir(2), "\\DATA");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Relative host paths and child processes start from the process's directory, so it has to
    // follow the DOS one. The comparison is by text, so temp_dir must be spelled the way getcwd
    // spells it.
    EXPECT_EQ(std::string(cwd), temp_dir + "/DATA");
    EXPECT_EQ(dos_change_dir("C:\\NOWHERE"), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_current_dir(2), "\\DATA");
}

} // namespace
} // namespace fh
