/*
 * Checks renaming and attribute changes on single entries of directory D, comparing the list entry
 * with the file on disk after each command. Answers are queued with set_keys() before the command
 * that reads them, and the last test also arranges for a chosen host call to fail, so that refused
 * changes can be seen to leave both sides alone.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "fileops/rename.h"
#include "filelist/file_table.h"
#include "platform/dos_files.h"
#include "platform/host_calls.h"
#include "tests/support/list_fixture.h"

namespace fh {
namespace {

using RenameTest = ListTest;

TEST_F(RenameTest, RenameChangesTheNameInPlaceOrSaysWhyNot)
{
    list({"A.TXT", "B.TXT"}, 1);
    set_keys("<C-END>new.edt<ENTER>");
    rename_entry();
    EXPECT_STREQ(file_table[1].name, "NEW.EDT");
    EXPECT_TRUE(exists("D/NEW.EDT"));
    EXPECT_EQ(file_table[1].file_type, FT_TEXT); // follows the name at the next read
    // B.TXT exists, so this rename is refused and x answers the message.
    set_keys("<C-END>B.TXT<ENTER>x");
    rename_entry();
    EXPECT_STREQ(file_table[1].name, "NEW.EDT");
    set_keys("<ENTER>");
    rename_entry(); // unchanged: nothing happens
    EXPECT_TRUE(exists("D/NEW.EDT"));
}

TEST_F(RenameTest, AttributeLettersSetExactlyTheirBits)
{
    struct Row {
        const char* answer;
        uint8_t attrib;
    };
    // The rows build on each other: the bare ENTER keeps the read-only bit that RRR set, and the
    // emptied answer then clears it.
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

TEST_F(RenameTest, AnAttributeChangeTheFileSystemRefusesLeavesTheEntryAsItWas)
{
    struct Row {
        const char* name;
        long call; // the host call that fails: the mode, then the other letters
        int error;
    };
    // In the second row the mode change has already succeeded when the next call fails, so the
    // read-only bit must be taken back.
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
        // Switches the failure off before the attributes are read back from disk.
        host_calls_fail(0, 0);
        EXPECT_EQ(file_table[1].attrib & (DOS_READ_ONLY | DOS_HIDDEN), 0);
        // Starts with all bits set, so zeros can come only from the read.
        uint8_t on_disk = 0xff;
        ASSERT_EQ(dos_get_attributes("C:\\D\\A.TXT", on_disk), DOS_OK);
        EXPECT_EQ(on_disk & (DOS_READ_ONLY | DOS_HIDDEN), 0);
    }
}

} // namespace
} // namespace fh
