#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "browser/browse_screen.h"
#include "browser/command_loop.h"
#include "browser/cursor.h"
#include "fileops/delete.h"
#include "fileops/rename.h"
#include "filelist/file_table.h"
#include "platform/host_calls.h"
#include "filelist/sorting.h"
#include "frame/host_link.h"
#include "tests/support/list_fixture.h"

namespace fh {
namespace {

class FileOpsTest : public ListTest {
protected:
    bool exists(const std::string& f)
    {
        return access((temp_dir + "/D/" + f).c_str(), F_OK) == 0;
    }
};

TEST_F(FileOpsTest, DeletingTheCurrentFileNamesTheNextPlace)
{
    struct Row {
        int row;
        const char* gone;
        const char* next;
    };
    // The list: "..", A.TXT, B.TXT, C.TXT.
    const Row rows[] = {{1, "A.TXT", "B.TXT"}, {3, "C.TXT", "B.TXT"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.gone);
        list({"A.TXT", "B.TXT", "C.TXT"}, row.row);
        set_keys("<ENTER>");
        EXPECT_EQ(delete_files(), 1);
        EXPECT_FALSE(exists(row.gone));
        EXPECT_STREQ(jump_name, row.next);
        EXPECT_EQ(entry_count, 3);
        std::ofstream(temp_dir + "/D/" + row.gone) << "back";
    }
}

TEST_F(FileOpsTest, DotDotIsNeverDeletedAndNoIsNo)
{
    list({"A.TXT"}, 0);
    EXPECT_EQ(delete_files(), 0); // no question, no key
    cursor_row = 1;
    set_keys("N<ENTER>");
    EXPECT_EQ(delete_files(), 0);
    EXPECT_TRUE(exists("A.TXT"));
}

TEST_F(FileOpsTest, AReadOnlyFileAmongTheMarkedStaysMarked)
{
    list({"A.TXT", "B.TXT", "C.TXT"}, 1);
    chmod((temp_dir + "/D/B.TXT").c_str(), 0444);
    list({}, 1); // read again: B.TXT now shows as read-only
    for (int i = 1; i <= 3; ++i) {
        mark({i});
    }
    set_keys("<ENTER>x"); // yes, then the key after the read-only message
    EXPECT_EQ(delete_files(), 1);
    EXPECT_FALSE(exists("A.TXT"));
    EXPECT_TRUE(exists("B.TXT"));
    EXPECT_FALSE(exists("C.TXT"));
    EXPECT_EQ(marked_count, 1);
    EXPECT_EQ(marked_bytes, 5);
}

// Yes to the delete question, then the answer to the System/Hidden warning.
TEST_F(FileOpsTest, AHiddenFileGoesOnlyOnAPlainYes)
{
    struct Row {
        const char* keys;
        bool kept;
    };
    const Row rows[] = {
        {"<ENTER><ENTER>", true},        // the offered N
        {"<ENTER><C-END><ENTER>", true}, // an emptied answer
        {"<ENTER><ESC>", true},
        {"<ENTER>x<ENTER>", true},
        {"<ENTER>y<ENTER>", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys);
        list({".HID"}, 1);
        set_keys(row.keys);
        EXPECT_EQ(delete_files(), row.kept ? 0 : 1);
        EXPECT_EQ(exists(".HID"), row.kept);
    }
}

TEST_F(FileOpsTest, ANonEmptyDirectoryIsReportedNotRemoved)
{
    list({"SUB/", "SUB/X.TXT"}, 1);
    set_keys("<ENTER>x");
    EXPECT_EQ(delete_files(), 0);
    EXPECT_TRUE(exists("SUB/X.TXT"));
}

TEST_F(FileOpsTest, RenameChangesTheNameInPlaceOrSaysWhyNot)
{
    list({"A.TXT", "B.TXT"}, 1);
    set_keys("<C-END>new.edt<ENTER>");
    rename_entry();
    EXPECT_STREQ(file_table[1].name, "NEW.EDT");
    EXPECT_TRUE(exists("NEW.EDT"));
    EXPECT_EQ(file_table[1].file_type, FT_TEXT); // follows the name at the next read
    set_keys("<C-END>B.TXT<ENTER>x");
    rename_entry();
    EXPECT_STREQ(file_table[1].name, "NEW.EDT");
    set_keys("<ENTER>");
    rename_entry(); // unchanged: nothing happens
    EXPECT_TRUE(exists("NEW.EDT"));
}

TEST_F(FileOpsTest, AttributeLettersSetExactlyTheirBits)
{
    struct Row {
        const char* answer;
        uint8_t attrib;
    };
    const Row rows[] = {{"<C-END>rh<ENTER>", DOS_READ_ONLY | DOS_HIDDEN},
                        {"<C-END>RRR<ENTER>", DOS_READ_ONLY},
                        {"<ENTER>", DOS_READ_ONLY}, // unchanged
                        {"<C-END><ENTER>", 0}};
    list({"A.TXT"}, 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        set_keys(row.answer);
        set_attributes();
        EXPECT_EQ(file_table[1].attrib, row.attrib);
        uint8_t on_disk = 0;
        ASSERT_EQ(dos_get_attributes("C:\\D\\A.TXT", on_disk), DOS_OK);
        EXPECT_EQ(on_disk & DOS_READ_ONLY, row.attrib & DOS_READ_ONLY);
    }
}

TEST_F(FileOpsTest, AnAttributeChangeTheFileSystemRefusesLeavesTheEntryAsItWas)
{
    struct Row {
        const char* name;
        long call; // the host call that fails: the mode, then the other letters
        int error;
    };
    const Row rows[] = {
        {"the mode on a read-only file system", 1, EROFS},
        {"the hidden letter where the file system keeps none", 2, ENOTSUP},
    };
    list({"A.TXT"}, 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set_keys("<C-END>RH<ENTER>x");
        host_calls_fail(row.call, row.error);
        set_attributes();
        host_calls_fail(0, 0);
        EXPECT_EQ(file_table[1].attrib & (DOS_READ_ONLY | DOS_HIDDEN), 0);
        uint8_t on_disk = 0xff;
        ASSERT_EQ(dos_get_attributes("C:\\D\\A.TXT", on_disk), DOS_OK);
        EXPECT_EQ(on_disk & (DOS_READ_ONLY | DOS_HIDDEN), 0);
    }
}

} // namespace
} // namespace fh
