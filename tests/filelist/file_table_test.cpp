#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <sched.h>
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FH_TEST_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
        __has_feature(memory_sanitizer)
#define FH_TEST_SANITIZED_HEAP 1
#endif
#endif
#if FH_TEST_SANITIZED_HEAP
#include <sanitizer/allocator_interface.h>
#endif
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

#include "browser/browse_screen.h"
#include "filelist/file_table.h"
#include "filelist/sorting.h"
#include "frame/host_link.h"
#include "frame/module_main.h"
#include "frame/sheet.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

class FileTableTest : public ArenaTest {
protected:
    void SetUp() override
    {
        ArenaTest::SetUp();
        init_settings();
    }
    void TearDown() override
    {
        if (file_table != nullptr) {
            free_file_table();
        }
    }
    void make(const std::string& path, const std::string& content = "x")
    {
        std::ofstream(temp_dir + "/" + path) << content;
    }
    // The directory `dir` with `count` empty files F00000, F00001, ...
    void make_empty_files(const std::string& dir, int count)
    {
        make_dir(dir);
        for (int i = 0; i < count; ++i) {
            char name[16];
            snprintf(name, sizeof name, "/F%05d", i);
            int fd = open((temp_dir + "/" + dir + name).c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            close(fd);
        }
    }
    void make_dir(const std::string& path)
    {
        ASSERT_EQ(mkdir((temp_dir + "/" + path).c_str(), 0755), 0);
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (int i = 0; i < entry_count; ++i) {
            out.emplace_back(file_table[i].name);
        }
        return out;
    }
    int bottom()
    {
        return window_rows + 2;
    }
};

TEST_F(FileTableTest, TypedFilespecsBecomeFullSelections)
{
    make_dir("DATA");
    make_dir("DATA/SUB");
    make_dir("DATA/OLD.DIR");
    make("DATA/README");
    make("DATA/SALES.EDT");
    struct Row {
        const char* typed;
        const char* filespec;
        const char* data_path;
    };
    const Row rows[] = {
        {"C:\\DATA\\*", "C:\\DATA\\*.*", "C:\\DATA\\"},
        {"C:\\DATA\\SUB", "C:\\DATA\\SUB\\*.*", "C:\\DATA\\SUB\\"},
        {"..\\OLD.DIR", "C:\\DATA\\OLD.DIR\\*.*", "C:\\DATA\\OLD.DIR\\"},
        // A wildcard under a dotted directory still matches every name.
        {"..\\OLD.DIR\\*", "C:\\DATA\\OLD.DIR\\*.*", "C:\\DATA\\OLD.DIR\\"},
        {"C:\\DATA\\OLD.DIR\\*", "C:\\DATA\\OLD.DIR\\*.*", "C:\\DATA\\OLD.DIR\\"},
        {"c:\\data\\readme", "C:\\DATA\\README", "C:\\DATA\\"},
        {"\\DATA\\*.EDT", "C:\\DATA\\*.EDT", "C:\\DATA\\"},
        {"SUB", "C:\\DATA\\SUB\\*.*", "C:\\DATA\\SUB\\"},
        {"C:", "C:\\DATA\\SUB\\*.*", "C:\\DATA\\SUB\\"}, // the drive's current directory
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        ASSERT_EQ(select_filespec(row.typed), 1);
        EXPECT_STREQ(current_filespec, row.filespec);
        EXPECT_STREQ(data_path, row.data_path);
    }
}

TEST_F(FileTableTest, FailedSelectionsSayWhyOnTheBottomRow)
{
    make_dir("DATA");
    HostOptions o;
    o.drives = {{'C', temp_dir}, {'X', temp_dir + "/removed"}};
    start(o);
    init_settings();
    struct Row {
        const char* typed;
        const char* message; // a pattern
    };
    const Row rows[] = {
        {"C:\\DATA\\*.XYZ", " No files found \\(C:.DATA.\\*\\.XYZ\\)! Press any key!"},
        {"C:\\NOWHERE\\*.*", " Bad path or device not ready \\(C:.NOWHERE.\\*\\.\\*\\)! Press any key!"},
        {"X:\\*.*", " Bad path or device not ready \\(X:.\\*\\.\\*\\)! Press any key!"},
        {"C:\\A+B", " Bad path or device not ready \\(C:.A\\+B\\)! Press any key!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        EXPECT_EXIT(
                {
                    show_screen_at_exit();
                    select_filespec(row.typed);
                },
                ::testing::ExitedWithCode(3), row.message);
        set_keys("x");
        EXPECT_EQ(select_filespec(row.typed), -1);
        EXPECT_EQ(hard_error, 0);
        EXPECT_EQ(row_text(bottom()), "");
    }
}

TEST_F(FileTableTest, ADirectoryTooDeepForItsPatternIsRefusedNotCut)
{
    std::string host = temp_dir, dos = "C:";
    for (const char* level : {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD", "EEEEEEEE", "FFFFFFFF", "GGGG"}) {
        host += std::string("/") + level;
        dos += std::string("\\") + level;
        make_dir(host.substr(temp_dir.size() + 1));
    }
    ASSERT_EQ(dos.size(), 61u); // its "\*.*" would make 65 characters
    EXPECT_EXIT(
            {
                show_screen_at_exit();
                select_filespec(dos.c_str());
            },
            ::testing::ExitedWithCode(3), " Path longer than 63 characters \\(C:.AAAAAAAA");
    set_keys("x");
    EXPECT_EQ(select_filespec(dos.c_str()), -1);
}

TEST_F(FileTableTest, TheReadListsDotDotButNeverDot)
{
    make_dir("D");
    make_dir("D/SUB");
    for (const char* f : {"B.TXT", "A.EDT", "C.QDA"}) {
        make(std::string("D/") + f, "12345");
    }
    ASSERT_EQ(select_filespec("C:\\D"), 1);
    ASSERT_EQ(load_directory(), 5);
    EXPECT_EQ(names(), (std::vector<std::string>{"..", "A.EDT", "B.TXT", "C.QDA", "SUB"}));
    EXPECT_EQ(dir_count, 2);
    EXPECT_EQ(file_table[0].search_order, 1);
    EXPECT_EQ(file_table[1].search_order, 2);
    EXPECT_EQ(file_table[3].search_order, 4);
    EXPECT_EQ(file_table[4].file_type, FT_DIRECTORY);
    EXPECT_EQ(file_table[3].file_type, FT_TEXT); // not a data file after all
    EXPECT_EQ(largest_size, 5);
    EXPECT_EQ(row_text(1).substr(71), "      5"); // the progress count
    // Past five digits (a Where list can get there), the count stays whole.
    free_file_table();
    read_count = 123456;
    DosFound found{};
    snprintf(found.name, sizeof found.name, "X.TXT");
    ASSERT_EQ(add_entry(found, "C:\\D\\"), 1);
    EXPECT_EQ(row_text(1).substr(71), "  123457");
    read_count = 1; // the one entry collected, in a table of its own
    ASSERT_EQ(finish_file_table(), 1);
}

TEST_F(FileTableTest, AReadBegunAheadListsTheDirectoryAsItIsWhenTheListIsBuilt)
{
    struct Change {
        const char* what;
        std::function<void(const std::string& dir)> make;
        std::vector<std::string> listed;
        int64_t a_size;
        bool a_hidden;
    };
    const std::vector<Change> changes = {
            {"nothing", [](const std::string&) {}, {"..", "A.TXT", "B.TXT"}, 5, false},
            {"a file written", [](const std::string& d) { std::ofstream(d + "/A.TXT", std::ios::app) << "678"; },
             {"..", "A.TXT", "B.TXT"}, 8, false},
            {"an attribute set",
             [](const std::string& d) { ASSERT_EQ(setxattr((d + "/A.TXT").c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0); },
             {"..", "A.TXT", "B.TXT"}, 5, true},
            {"a file added", [](const std::string& d) { std::ofstream(d + "/C.TXT") << "1"; },
             {"..", "A.TXT", "B.TXT", "C.TXT"}, 5, false},
            {"a file removed", [](const std::string& d) { ASSERT_EQ(unlink((d + "/B.TXT").c_str()), 0); },
             {"..", "A.TXT"}, 5, false},
            {"the directory replaced",
             [](const std::string& d) {
                 ASSERT_EQ(rename(d.c_str(), (d + ".OLD").c_str()), 0);
                 ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
                 std::ofstream(d + "/A.TXT") << "1234567890";
             },
             {"..", "A.TXT"}, 10, false},
    };
    // On one core the read waits before it begins, and is not begun at all
    // when the list is asked for at once.
    struct Wait {
        const char* what;
        bool one_core;
        int ms;
    };
    const Wait waits[] = {
            {"all cores, the title screen waiting", false, 50},
            {"one core, the list asked for at once", true, 0},
            {"one core, the title screen waiting", true, 200},
    };
    // The cores are given back however the test ends: the tests after it
    // run on all of them.
    struct Cores {
        cpu_set_t all;
        Cores() { sched_getaffinity(0, sizeof all, &all); }
        ~Cores() { sched_setaffinity(0, sizeof all, &all); }
    } cores;
    for (const Wait& w : waits) {
        SCOPED_TRACE(w.what);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, w.one_core ? &one : &cores.all), 0);
        for (const Change& c : changes) {
            SCOPED_TRACE(c.what);
            std::string dir = temp_dir + "/D";
            std::filesystem::remove_all(dir);
            std::filesystem::remove_all(dir + ".OLD");
            make_dir("D");
            make("D/A.TXT", "12345");
            make("D/B.TXT", "12345");
            ASSERT_EQ(select_filespec("C:\\D\\*.*"), 1);
            read_directory_ahead();
            // Unless asked for at once, long enough for the read begun ahead
            // to have finished: the change comes after it, as a change made
            // while the title screen waits.
            std::this_thread::sleep_for(std::chrono::milliseconds(w.ms));
            c.make(dir);
            ASSERT_EQ(load_directory(), static_cast<int>(c.listed.size()));
            EXPECT_EQ(names(), c.listed);
            EXPECT_EQ(file_table[1].size, c.a_size);
            EXPECT_EQ((entry_attributes(file_table[1]) & DOS_HIDDEN) != 0, c.a_hidden);
            free_file_table();
        }
    }
}

TEST_F(FileTableTest, AReadBegunAheadAsksAgainWhatTheDirectorysReportsDoNotCover)
{
    // A file made in a subdirectory changes the subdirectory's time, and a
    // write to a link's target its size, without a word to the directory.
    make_dir("D");
    make_dir("D/SUB");
    make("T.TXT", "12345");
    ASSERT_EQ(symlink("../T.TXT", (temp_dir + "/D/L.TXT").c_str()), 0);
    timespec old_times[2] = {{978307200, 0}, {978307200, 0}}; // 2001
    ASSERT_EQ(utimensat(AT_FDCWD, (temp_dir + "/D/SUB").c_str(), old_times, 0), 0);
    ASSERT_EQ(select_filespec("C:\\D\\*.*"), 1);
    read_directory_ahead();
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // as in the test above
    make("D/SUB/NEW.TXT");
    std::ofstream(temp_dir + "/T.TXT", std::ios::app) << "678";
    ASSERT_EQ(load_directory(), 3);
    ASSERT_EQ(names(), (std::vector<std::string>{"..", "L.TXT", "SUB"}));
    EXPECT_EQ(file_table[1].size, 8);
    EXPECT_GT(file_table[2].year, 101); // made now, not in 2001
}

TEST_F(FileTableTest, ADirectoryNamedLikeAHostFileStaysADirectory)
{
    // OLD.QDA used to be opened for its header, fail, and turn into a text file.
    make_dir("D");
    make_dir("D/OLD.QDA");
    ASSERT_EQ(select_filespec("C:\\D\\*.*"), 1);
    ASSERT_EQ(load_directory(), 2);
    EXPECT_STREQ(file_table[1].name, "OLD.QDA");
    EXPECT_EQ(file_table[1].file_type, FT_DIRECTORY);
}

TEST_F(FileTableTest, ADirectoryOfDirectoriesHasASizeWidthOfOne)
{
    make_dir("D");
    make_dir("D/A");
    ASSERT_EQ(select_filespec("C:\\D\\*.*"), 1);
    ASSERT_EQ(load_directory(), 2);
    EXPECT_EQ(largest_size, 0);
    EXPECT_EQ(size_width, 1);
    EXPECT_EQ(size_column, 5);
}

TEST_F(FileTableTest, ASearchThatFindsNothingBuildsNoTable)
{
    make_dir("D");
    make("D/A.TXT");
    snprintf(current_filespec, sizeof current_filespec, "C:\\D\\*.XYZ");
    EXPECT_EQ(load_directory(), 0);
    EXPECT_EQ(file_table, nullptr);
    EXPECT_EQ(entry_count, 0);
}

TEST_F(FileTableTest, AFileOfFiveGibibytesShowsItsTrueSize)
{
    int fd = open((temp_dir + "/BIG.DAT").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 5LL << 30), 0); // sparse: no disk used
    close(fd);
    make("SMALL.TXT");
    ASSERT_EQ(select_filespec("C:\\*.*"), 1);
    ASSERT_EQ(load_directory(), 2);
    EXPECT_EQ(file_table[0].size, 5368709120LL);
    EXPECT_EQ(size_column, 10);
    char line[96];
    format_list_line(file_table[0], line);
    EXPECT_EQ(strlen(line), 80u);
    EXPECT_EQ(std::string(line).substr(0, 25), " BIG.DAT      5368709120 ");
}

TEST_F(FileTableTest, MoreEntriesThanOneListHoldsAreCutAndSaidSo)
{
    make_empty_files("MANY", FILE_TABLE_MAX + 5);
    ASSERT_EQ(select_filespec("C:\\MANY\\*.*"), 1);
    set_keys("x");
    EXPECT_EQ(load_directory(), FILE_TABLE_MAX);
    EXPECT_EQ(entry_count, FILE_TABLE_MAX);
    EXPECT_EQ(table_records, FILE_TABLE_MAX);
    EXPECT_EQ(dir_count, 2 - 1); // ".." only
    EXPECT_STREQ(file_table[FILE_TABLE_MAX - 1].name, "F32765");
    // So large a directory's names were let go with the list built: a
    // command that looks an entry up reads them again.
    std::string path;
    ASSERT_TRUE(locate_entry(file_table[5], path));
    EXPECT_EQ(path, "C:\\MANY\\F00004");
}

// A directory large enough to be asked about by several threads at once,
// each keeping the summaries it read apart until they are all done: every
// entry shows its own file's.
TEST_F(FileTableTest, ALargeDirectoryShowsEachFilesOwnSummary)
{
    make_dir("SHEETS");
    constexpr int SHEETS = 700;
    const std::string head = std::string("TAVIK61ED 60").append(59 - 12, ' ') + "\r\n";
    for (int i = 0; i < SHEETS; ++i) {
        char name[32], line[64];
        snprintf(name, sizeof name, "SHEETS/S%04d.EDT", i);
        snprintf(line, sizeof line, "SAVE S%04d / Title %04d", i, i);
        make(name, head + std::string(line).append(59 - strlen(line), ' ') + "\r\n");
        snprintf(name, sizeof name, "SHEETS/long name %04d.txt", i);
        make(name);
    }
    ASSERT_EQ(select_filespec("C:\\SHEETS\\*.*"), 1);
    ASSERT_EQ(load_directory(), 2 * SHEETS + 1);
    int sheets = 0;
    for (int i = 0; i < entry_count; ++i) {
        const FileEntry& e = file_table[i];
        if (e.name[0] == 'S') {
            ++sheets;
            EXPECT_EQ(std::string(e.summary).substr(0, 10), "Title " + std::string(e.name + 1, 4))
                    << e.name;
        }
    }
    EXPECT_EQ(sheets, SHEETS);
}

TEST_F(FileTableTest, AttributesReadWhenWantedAreEachFilesOwn)
{
    // The list reads an entry's attributes when it shows or acts on it, by
    // a host name told again from the DOS name: each spelling must lead
    // back to its own file, whose attributes differ from its neighbours'.
    const struct {
        const char* host;
        const char* attributes; // null: none of its own
    } files[] = {
            {"PLAIN.TXT", "0x4"},       {"lower.txt", "0x2"},       {"Mixed.Txt", "0x6"},
            {"same.txt", "0x0"},        {"SAME.TXT", "0x2"},        {"a long name.txt", "0x4"},
            {".profile", nullptr},      {"caf\xC3\xA9.txt", "0x2"}, {"sheet.edt", "0x4"},
            {"NONE.TXT", nullptr},      {"subdir", "0x2"},
    };
    make_dir("D");
    for (const auto& f : files) {
        std::string path = temp_dir + "/D/" + f.host;
        if (strcmp(f.host, "subdir") == 0) {
            make_dir(std::string("D/") + f.host);
        } else {
            make(std::string("D/") + f.host);
        }
        if (f.attributes != nullptr) {
            ASSERT_EQ(setxattr(path.c_str(), "user.DOSATTRIB", f.attributes, strlen(f.attributes), 0), 0)
                    << f.host;
        }
    }
    ASSERT_EQ(select_filespec("C:\\D\\*.*"), 1);
    ASSERT_EQ(load_directory(), static_cast<int>(std::size(files)) + 1);
    // Renamed on the host in another case after it was listed, a file is
    // still itself, and so are its attributes.
    ASSERT_EQ(rename((temp_dir + "/D/lower.txt").c_str(), (temp_dir + "/D/Lower.txt").c_str()), 0);
    int protected_files = 0;
    for (int i = 0; i < entry_count; ++i) {
        FileEntry& e = file_table[i];
        if (strcmp(e.name, "..") == 0) {
            continue;
        }
        uint8_t on_disk = 0;
        ASSERT_EQ(dos_get_attributes(entry_path(e).c_str(), on_disk), DOS_OK) << e.name;
        EXPECT_EQ(static_cast<int>(entry_attributes(e)), on_disk) << e.name;
        protected_files += (on_disk & (DOS_HIDDEN | DOS_SYSTEM)) != 0 ? 1 : 0;
    }
    EXPECT_EQ(protected_files, 9);

    // Painted, a hidden file's row shows it, read as the row is painted.
    ASSERT_EQ(load_directory(), static_cast<int>(std::size(files)) + 1);
    FileEntry* rows[2] = {};
    for (int i = 0; i < entry_count; ++i) {
        std::string_view name = file_table[i].name;
        rows[0] = name == "NONE.TXT" ? &file_table[i] : rows[0];
        rows[1] = name == "LOWER.TXT" ? &file_table[i] : rows[1];
    }
    ASSERT_TRUE(rows[0] != nullptr && rows[1] != nullptr);
    page_index = rows;
    cursor_row = -1;
    paint_list_row(0, 3);
    paint_list_row(1, 4);
    EXPECT_NE(cell_attr(4, 5), cell_attr(3, 5));
    page_index = nullptr;
}

// Bytes the program holds on the heap, through the sanitizer's own
// allocator where it replaces malloc.
size_t heap_in_use()
{
#if FH_TEST_SANITIZED_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd; // the heap's and the mapped blocks'
#endif
}

// A Where search frees the list before it builds its own, and the frame
// after each selection: the room of a large list must come back then, not
// stay until the next list is built.
TEST_F(FileTableTest, FreeingTheListGivesItsRoomBack)
{
    constexpr int FILES = 4000;
    make_empty_files("MANY", FILES);
    ASSERT_EQ(select_filespec("C:\\MANY\\*.*"), 1);
    ASSERT_EQ(load_directory(), FILES + 1);
    size_t with_list = heap_in_use();
    free_file_table();
    size_t without = heap_in_use();
    EXPECT_GE(with_list - std::min(with_list, without), FILES * sizeof(FileEntry));
}

TEST_F(FileTableTest, ExtensionsGiveFileTypes)
{
    struct Row {
        const char* name;
        int type;
    };
    const Row rows[] = {
        {"A.EDT", FT_TEXT},  {"A.QDA", FT_DATA},   {"A.MAT", FT_MATRIX},  {"DATA.M", FT_MATRIX},
        {"A.SPX", FT_GRAPHICS}, {"A.ZIP", FT_ZIP}, {"A.LZH", FT_LZH},     {"A.MATX", FT_TEXT},
        {"A.TXT", FT_TEXT},  {"A.TUT", FT_TEXT},   {"DATA.MX", FT_TEXT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(file_type_of(row.name), row.type);
    }
}

TEST_F(FileTableTest, TutorFilesAreDrovosWhenTheTutorProgramIsFromJune1995On)
{
    struct Row {
        const char* when;
        int type;
    };
    const Row rows[] = {{"1995-06-01", FT_DROVO}, {"1995-05-31", FT_TEXT}, {"2001-01-01", FT_DROVO}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.when);
        make("KPLAY.EXE");
        tm t{};
        strptime((std::string(row.when) + " 12:00:00").c_str(), "%Y-%m-%d %H:%M:%S", &t);
        timespec times[2] = {{timegm(&t), 0}, {timegm(&t), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (temp_dir + "/KPLAY.EXE").c_str(), times, 0), 0);
        setup_tutor_type();
        EXPECT_EQ(file_type_of("X.TUT"), row.type);
    }
    unlink((temp_dir + "/KPLAY.EXE").c_str());
    setup_tutor_type();
    EXPECT_EQ(file_type_of("X.TUT"), FT_TEXT);
}

} // namespace
} // namespace fh
