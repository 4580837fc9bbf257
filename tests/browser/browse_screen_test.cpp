/*
 * Checks what the file browser paints: the totals line, the columns and colours of list rows, the
 * header and the status line. The tests set the browser's global variables directly, call one
 * paint or format function and read the result back from the screen through row_text and
 * cell_attr, or from a line buffer. The fixture fixes the date, time and size formats first,
 * because the expected strings depend on the widths computed from them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "browser/browse_screen.h"
#include "browser/command_loop.h"
#include "browser/cursor.h"
#include "console/screen.h"
#include "filelist/date_time.h"
#include "filelist/file_table.h"
#include "frame/host_link.h"
#include "platform/cp437.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

class BrowseScreenTest : public ArenaTest {
protected:
    void SetUp() override
    {
        // The base class sets up first, then the formats, then the widths, which are computed from
        // the values set before them.
        ArenaTest::SetUp();
        date_format = 1;
        time_format = 2;
        set_column_widths();
        size_width = 1;
        compute_list_widths();
    }
    FileEntry entry(const char* name, int64_t size, uint8_t attrib = 0)
    {
        FileEntry e{};
        snprintf(e.name, sizeof e.name, "%s", name);
        e.size = size;
        e.attrib = attrib;
        e.year = 94;
        e.month = 3;
        e.day = 7;
        e.hour = 9;
        e.minute = 5;
        // Every entry points at the fixture's one buffer, so a test that rewrites summary changes
        // the text of all of them.
        e.summary = summary;
        return e;
    }
    char summary[128] = "Figures for May";
};

TEST_F(BrowseScreenTest, TotalsUseSingularAndPluralAsCountsAsk)
{
    struct Row {
        const char* name;
        bool where;
        int entries, dirs, marked;
        int64_t bytes, marked_size;
        const char* text;
    };
    // entry_count includes the directories in a plain listing, so 2 entries with 1 directory read
    // as 1 file + 1 directory. In Where results it counts files alone: 12 entries stay 12 files
    // from 3 directories.
    const Row rows[] = {
        {"one file", false, 1, 0, 0, 1, 0, " 1 file, 1 byte."},
        {"two directories", false, 2, 2, 0, 0, 0, " 0 files + 2 directories, 0 bytes."},
        {"a file and a directory", false, 2, 1, 0, 100, 0, " 1 file + 1 directory, 100 bytes."},
        {"marks", false, 3, 0, 3, 300, 300, " 3 files, 300 bytes. Marked: 3 files, 300 bytes."},
        {"where results", true, 12, 3, 0, 12, 0, " 12 files from 3 directories, 12 bytes."},
        {"empty where", true, 0, 0, 0, 0, 0, " 0 files, 0 bytes."},
        {"beyond 32 bits", false, 1, 0, 0, 5368709120LL, 0, " 1 file, 5368709120 bytes."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        where_mode = row.where;
        entry_count = row.entries;
        dir_count = row.dirs;
        total_bytes = row.bytes;
        marked_count = row.marked;
        marked_bytes = row.marked_size;
        paint_totals();
        EXPECT_EQ(row_text(2), row.text);
        EXPECT_EQ(cell_attr(2, 80), colour_table[55]);
    }
    where_mode = false;
}

TEST_F(BrowseScreenTest, WidthsFollowTheFormatsAndTheLargestSize)
{
    EXPECT_EQ(base_width, 30);
    size_width = 7;
    compute_list_widths();
    EXPECT_EQ(size_column, 7);
    // 30 + 7 + 42 is 79: the row's 80th column stays blank.
    EXPECT_EQ(summary_width, 42);
    size_width = 1;
    compute_list_widths();
    EXPECT_EQ(size_column, 5); // the width of <DIR>
}

TEST_F(BrowseScreenTest, AListLineIsEightyCharactersInFixedColumns)
{
    struct Row {
        const char* name;
        FileEntry e;
        const char* line;
    };
    FileEntry dir = entry("SUB", 0, DOS_DIRECTORY);
    FileEntry later = entry("NEW.TXT", 12);
    later.year = 126; // 2026: three digits would push every column right
    // Where results name their directory at the row's end where it fits.
    char where_dir[] = "C:\\DATA\\OLD\\";
    char blank[] = " ";
    char long_summary[] = "A summary that takes nearly all of the room";
    // The three Where entries differ only in the summary. The fixed fields take 35 columns and the
    // long summary 43 more, up to column 78, so no room is left for the directory and it is
    // dropped.
    FileEntry found = entry("SALES.EDT", 1234);
    found.directory = where_dir;
    FileEntry found_blank = found;
    found_blank.summary = blank;
    FileEntry found_long = found;
    found_long.summary = long_summary;
    const Row rows[] = {
        {"file", entry("SALES.EDT", 1234), " SALES.EDT     1234 07.03.94 09:05 Figures for May"},
        {"directory", dir, " SUB          <DIR> 07.03.94 09:05 Figures for May"},
        {"year 2026", later, " NEW.TXT         12 07.03.26 09:05 Figures for May"},
        {"where result",
         found,
         " SALES.EDT     1234 07.03.94 09:05 Figures for May                 C:\\DATA\\OLD\\"},
        {"where result without a summary",
         found_blank,
         " SALES.EDT     1234 07.03.94 09:05                                 C:\\DATA\\OLD\\"},
        {"where result without room",
         found_long,
         " SALES.EDT     1234 07.03.94 09:05 A summary that takes nearly all of the room"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        char line[96];
        format_list_line(row.e, line);
        // The full length is checked before the trailing blanks are cut off, since the comparison
        // after it can no longer see them.
        EXPECT_EQ(strlen(line), 80u);
        std::string text(line);
        EXPECT_EQ(text.erase(text.find_last_not_of(' ') + 1), row.line);
    }
    // A summary longer than its column must be cut, not push the line past 80 characters or into
    // the blank last column.
    memset(summary, 'S', 100);
    summary[100] = '\0';
    char line[96];
    format_list_line(entry("A", 1), line);
    EXPECT_EQ(strlen(line), 80u);
    EXPECT_EQ(line[79], ' ');
}

TEST_F(BrowseScreenTest, RowColoursMarkTheCursorProtectionAndMarks)
{
    std::vector<FileEntry> entries = {entry("PLAIN", 1), entry("HIDDEN", 1, DOS_HIDDEN)};
    entries[1].flags = FE_MARKED;
    FileEntry* slots[2] = {&entries[0], &entries[1]};
    page_index = slots;
    struct Row {
        int cursor;
        int plain, hidden, star;
    };
    // The numbers are indexes into colour_table, not attributes. Each entry is painted once with
    // and once without the cursor, so the protected one shows 229 off the cursor and 87 on it, and
    // the star has a colour of its own in both cases.
    const Row rows[] = {{0, 95, 229, 158}, {1, 231, 87, 222}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cursor);
        cursor_row = row.cursor;
        paint_list_row(0, 3);
        paint_list_row(1, 4);
        EXPECT_EQ(cell_attr(3, 5), colour_table[row.plain]);
        EXPECT_EQ(cell_attr(4, 5), colour_table[row.hidden]);
        EXPECT_EQ(cell_attr(4, 80), colour_table[row.hidden]);
        // row_text gives a string counted from 0, while cell_attr counts columns from 1: both
        // lines look at the same cell.
        EXPECT_EQ(row_text(4)[0], '*');
        EXPECT_EQ(cell_attr(4, 1), colour_table[row.star]);
    }
    // slots ends with the test, so the global must not keep pointing at it.
    page_index = nullptr;
}

// The header names the directory of the Where result under the cursor as
// soon as the cursor row is painted.
TEST_F(BrowseScreenTest, TheHeaderNamesTheDirectoryOfTheResultUnderTheCursor)
{
    char dirs[2][16] = {"C:\\ONE\\", "C:\\TWO\\SUB\\"};
    std::vector<FileEntry> entries = {entry("A.DAT", 1), entry("B.DAT", 1)};
    entries[0].directory = dirs[0];
    entries[1].directory = dirs[1];
    FileEntry* slots[2] = {&entries[0], &entries[1]};
    page_index = slots;
    where_mode = true;
    // Both rows are painted each time: with the cursor on row 0, painting row 1 afterwards must
    // not put its directory in the header. The return to 0 shows that the header also changes
    // back.
    for (int row : {0, 1, 0}) {
        SCOPED_TRACE(row);
        cursor_row = row;
        paint_list_row(0, 3);
        paint_list_row(1, 4);
        EXPECT_NE(row_text(1).find(std::string(" ") + dirs[row] + " "), std::string::npos)
                << row_text(1);
    }
    where_mode = false;
    page_index = nullptr;
}

TEST(ScreenGlyphs, NoCellEverSendsAControlByte)
{
    // Names may hold any byte; the terminal gets each cell's picture.
    for (int b = 0; b < 256; ++b) {
        char32_t glyph = cp437_to_unicode(static_cast<uint8_t>(b));
        EXPECT_GE(glyph, U' ') << b;
        // U+007F to U+009F are DEL and the C1 controls, which a terminal may obey just like those
        // below the blank.
        EXPECT_FALSE(glyph >= 0x7F && glyph < 0xA0) << b;
    }
}

TEST_F(BrowseScreenTest, ClearingPaintsTheFirstStatusLine)
{
    write_at("X", 1, 32, 10, 1);
    clear_list_area();
    EXPECT_EQ(row_text(10), "");
    EXPECT_EQ(row_text(window_rows + 2),
              "FH: F8=Exit ENTER=Show L=Load C=Copy D=Delete M=Move R=Rename        F1=HELP");
    // Filled beforehand, so that the empty answer can only come from clear_prompt_line.
    strcpy(prompt_answer, "old");
    clear_prompt_line();
    EXPECT_STREQ(prompt_answer, "");
    EXPECT_EQ(row_text(window_rows + 2), "");
}

} // namespace
} // namespace fh
