/*
 * Checks what delete_files() removes, keeps and reports when its questions are answered by
 * scripted keys. list() provides the files and the cursor row, optional marks choose several
 * files, and the queued keys answer the confirmation and any warning or message after it. The
 * result is 1 when something was deleted and 0 when nothing was; it is not a count.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "browser/browse_screen.h"
#include "browser/command_loop.h"
#include "browser/cursor.h"
#include "fileops/delete.h"
#include "filelist/file_table.h"
#include "filelist/sorting.h"
#include "frame/host_link.h"
#include "tests/support/list_fixture.h"

namespace fh {
namespace {

using DeleteTest = ListTest;

TEST_F(DeleteTest, DeletingTheCurrentFileNamesTheNextPlace)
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

TEST_F(DeleteTest, DotDotIsNeverDeletedAndNoIsNo)
{
    // Row 0 is "..", and no keys are queued because no question may come up.
    list({"A.TXT"}, 0);
    EXPECT_EQ(delete_files(), 0); // no question, no key
    cursor_row = 1;
    set_keys("N<ENTER>");
    EXPECT_EQ(delete_files(), 0);
    EXPECT_TRUE(exists("D/A.TXT"));
}

TEST_F(DeleteTest, AReadOnlyFileAmongTheMarkedStaysMarked)
{
    list({"A.TXT", "B.TXT", "C.TXT"}, 1);
    chmod((temp_dir + "/D/B.TXT").c_str(), 0444);
    list({}, 1); // read again: B.TXT now shows as read-only
    for (int i = 1; i <= 3; ++i) {
        mark({i});
    }
    set_keys("<ENTER>x"); // yes, then the key after the read-only message
    // Two files go, yet the result is 1. B.TXT does not stop the run: C.TXT behind it is deleted
    // too.
    EXPECT_EQ(delete_files(), 1);
    EXPECT_FALSE(exists("D/A.TXT"));
    EXPECT_TRUE(exists("D/B.TXT"));
    EXPECT_FALSE(exists("D/C.TXT"));
    EXPECT_EQ(marked_count, 1);
    // The byte total has to shrink with the count, down to the size of B.TXT alone.
    EXPECT_EQ(marked_bytes, 5);
}

// Yes to the delete question, then the answer to the System/Hidden warning.
TEST_F(DeleteTest, AHiddenFileGoesOnlyOnAPlainYes)
{
    struct Row {
        const char* keys;
        bool kept;
    };
    // The first ENTER accepts the delete question; the warning offers N, so it takes a typed y to
    // delete.
    const Row rows[] = {
        {"<ENTER><ENTER>", true},        // the offered N
        {"<ENTER><C-END><ENTER>", true}, // an emptied answer
        {"<ENTER><ESC>", true},
        {"<ENTER>x<ENTER>", true},
        {"<ENTER>y<ENTER>", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys);
        // No attribute is set here: the leading dot is enough to make the file hidden.
        list({".HID"}, 1);
        set_keys(row.keys);
        EXPECT_EQ(delete_files(), row.kept ? 0 : 1);
        EXPECT_EQ(exists("D/.HID"), row.kept);
    }
}

TEST_F(DeleteTest, ANonEmptyDirectoryIsReportedNotRemoved)
{
    list({"SUB/", "SUB/X.TXT"}, 1);
    // ENTER confirms the removal, and x answers the message that it failed.
    set_keys("<ENTER>x");
    EXPECT_EQ(delete_files(), 0);
    EXPECT_TRUE(exists("D/SUB/X.TXT"));
}

} // namespace
} // namespace fh
