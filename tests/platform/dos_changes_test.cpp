#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_files.h"
#include "platform/host_calls.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

class DosChangesTest : public ArenaTest {
protected:
    void SetUp() override
    {
        ArenaTest::SetUp();
        HostOptions o;
        o.drives = {{'C', temp_dir}, {'D', temp_dir + "/other"}};
        mkdir((temp_dir + "/other").c_str(), 0755);
        start(o);
    }
    void TearDown() override
    {
        host_calls_fail(0, 0);
    }
    void make(const std::string& path, const std::string& content = "x")
    {
        std::ofstream(temp_dir + "/" + path) << content;
    }
    std::string content(const std::string& path)
    {
        std::ifstream in(temp_dir + "/" + path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> host_names(const std::string& dir)
    {
        std::vector<std::string> out;
        DIR* d = opendir((temp_dir + "/" + dir).c_str());
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.' || strncmp(e->d_name, ".fh-", 4) == 0) {
                out.emplace_back(e->d_name);
            }
        }
        closedir(d);
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(DosChangesTest, RefusalsCarryTheCodesOfTheErrorTable)
{
    make("RO.TXT");
    chmod((temp_dir + "/RO.TXT").c_str(), 0444);
    make("A.TXT");
    make("B.TXT");
    mkdir((temp_dir + "/FULL").c_str(), 0755);
    make("FULL/X.TXT");
    mkdir((temp_dir + "/CUR").c_str(), 0755);
    ASSERT_EQ(dos_change_dir("C:\\CUR"), DOS_OK);
    struct Row {
        const char* name;
        int (*call)();
        int code;
    };
    const Row rows[] = {
        {"delete a read-only file", [] { return dos_delete("C:\\RO.TXT"); }, DOS_ACCESS_DENIED},
        {"overwrite a read-only file", [] { return dos_copy_file("C:\\A.TXT", "C:\\RO.TXT"); },
         DOS_ACCESS_DENIED},
        {"remove a non-empty directory", [] { return dos_remove_dir("C:\\FULL"); }, DOS_ACCESS_DENIED},
        {"remove a root", [] { return dos_remove_dir("C:\\"); }, DOS_ACCESS_DENIED},
        {"rename onto an existing name", [] { return dos_rename("C:\\A.TXT", "C:\\B.TXT"); },
         DOS_ACCESS_DENIED},
        {"remove the current directory", [] { return dos_remove_dir("C:\\CUR"); },
         DOS_CURRENT_DIRECTORY},
        {"rename across drives", [] { return dos_rename("C:\\A.TXT", "D:\\A.TXT"); },
         DOS_NOT_SAME_DEVICE},
        {"delete what is not there", [] { return dos_delete("C:\\NONE.TXT"); }, DOS_FILE_NOT_FOUND},
        {"make a directory twice", [] { return dos_make_dir("C:\\FULL"); }, DOS_ACCESS_DENIED},
        {"make a directory in a missing one", [] { return dos_make_dir("C:\\NO\\NEW"); },
         DOS_PATH_NOT_FOUND},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.code);
    }
    EXPECT_EQ(content("RO.TXT"), "x");
    EXPECT_EQ(content("B.TXT"), "x");
}

TEST_F(DosChangesTest, NewNamesAreCreatedInUpperCase)
{
    ASSERT_EQ(dos_make_dir("C:\\new"), DOS_OK);
    make("a.txt", "data");
    ASSERT_EQ(dos_copy_file("C:\\A.TXT", "C:\\NEW\\copy.txt"), DOS_OK);
    ASSERT_EQ(dos_rename("C:\\NEW\\COPY.TXT", "C:\\NEW\\Moved.Txt"), DOS_OK);
    EXPECT_EQ(host_names("NEW"), std::vector<std::string>{"MOVED.TXT"});
    EXPECT_EQ(content("NEW/MOVED.TXT"), "data");
    EXPECT_EQ(dos_delete("C:\\NEW\\MOVED.TXT"), DOS_OK);
    EXPECT_EQ(dos_remove_dir("C:\\NEW"), DOS_OK);
}

TEST_F(DosChangesTest, ACopyKeepsTheSourcesTimeAndRefusesItself)
{
    make("SRC.TXT", "content");
    timespec times[2] = {{763002330, 0}, {763002330, 0}};
    utimensat(AT_FDCWD, (temp_dir + "/SRC.TXT").c_str(), times, 0);
    ASSERT_EQ(dos_copy_file("C:\\SRC.TXT", "C:\\DST.TXT"), DOS_OK);
    struct stat st {};
    stat((temp_dir + "/DST.TXT").c_str(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 763002330);
    ASSERT_EQ(symlink("SRC.TXT", (temp_dir + "/LINK.TXT").c_str()), 0);
    EXPECT_TRUE(dos_same_file("C:\\SRC.TXT", "C:\\LINK.TXT"));
    EXPECT_EQ(dos_copy_file("C:\\SRC.TXT", "C:\\LINK.TXT"), DOS_ACCESS_DENIED);
    EXPECT_EQ(content("SRC.TXT"), "content");
}

TEST_F(DosChangesTest, AFailedCopyLeavesTheOldTargetAndNoPartialFile)
{
    make("SRC.TXT", std::string(3 << 20, 's'));
    make("DST.TXT", "old target");
    // Every call of the copy in turn: open, the data, the mode, close, rename.
    for (long n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        host_calls_fail(n, ENOSPC);
        int rc = dos_copy_file("C:\\SRC.TXT", "C:\\DST.TXT");
        host_calls_fail(0, 0);
        std::string now = content("DST.TXT");
        if (rc == DOS_OK) {
            EXPECT_EQ(now.size(), 3u << 20);
            make("DST.TXT", "old target");
        } else {
            EXPECT_EQ(rc, DOS_DISK_FULL);
            EXPECT_EQ(now, "old target");
        }
        EXPECT_EQ(host_names(""), (std::vector<std::string>{"DST.TXT", "SRC.TXT", "other"}));
    }
}

TEST_F(DosChangesTest, AttributesGoToPermissionsAndTheExtendedAttribute)
{
    make("F.TXT");
    ASSERT_EQ(dos_set_attributes("C:\\F.TXT", DOS_READ_ONLY), DOS_OK);
    uint8_t attrib = 0;
    ASSERT_EQ(dos_get_attributes("C:\\F.TXT", attrib), DOS_OK);
    EXPECT_EQ(attrib & DOS_READ_ONLY, DOS_READ_ONLY);
    EXPECT_EQ(dos_delete("C:\\F.TXT"), DOS_ACCESS_DENIED);
    if (dos_set_attributes("C:\\F.TXT", DOS_HIDDEN | DOS_SYSTEM) == DOS_OK) {
        ASSERT_EQ(dos_get_attributes("C:\\F.TXT", attrib), DOS_OK);
        EXPECT_EQ(attrib, DOS_HIDDEN | DOS_SYSTEM);
    }
    EXPECT_EQ(dos_set_attributes("C:\\F.TXT", DOS_DIRECTORY), DOS_ACCESS_DENIED);
    mkdir((temp_dir + "/D").c_str(), 0755);
    EXPECT_EQ(dos_set_attributes("C:\\D", DOS_DIRECTORY), DOS_OK);
}

TEST_F(DosChangesTest, AnAttributeChangeThatFailsHalfWayChangesNothing)
{
    make("F.TXT");
    // The permissions, then the extended attribute.
    for (long n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        host_calls_fail(n, EIO);
        EXPECT_NE(dos_set_attributes("C:\\F.TXT", DOS_READ_ONLY | DOS_HIDDEN), DOS_OK);
        host_calls_fail(0, 0);
        uint8_t attrib = 0;
        ASSERT_EQ(dos_get_attributes("C:\\F.TXT", attrib), DOS_OK);
        EXPECT_EQ(attrib, DOS_ARCHIVE);
    }
}

} // namespace
} // namespace fh
