/*
 * Sends keys through dispatch_key over a table built in memory and checks the page, the cursor row
 * and the marks that result. table() fills the globals, show() places the page and the cursor, and
 * press() repaints after each key, as the next key works from the page as painted. The second key
 * of a PREFIX is not dispatched: PREFIX reads it from the script given to set_keys, so that script
 * is set before press().
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "browser/browse_screen.h"
#include "browser/command_loop.h"
#include "browser/cursor.h"
#include "console/keyboard.h"
#include "filelist/file_table.h"
#include "filelist/sorting.h"
#include "frame/host_link.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

// A table built in memory and a page painted as the browse loop paints it;
// keys go through the dispatcher, so that the page placement it does after
// each movement is part of what is tested.
class CursorTest : public ArenaTest {
protected:
    void SetUp() override
    {
        ArenaTest::SetUp();
        init_settings();
        // No directory is read here to set the width, and compute_list_widths needs it first; two
        // digits hold the largest size, 60.
        size_width = 2;
        compute_list_widths();
        slots.assign(static_cast<size_t>(window_rows), nullptr);
        page_index = slots.data();
    }
    void TearDown() override
    {
        // The entries belong to the fixture's vector, so the table is dropped and not freed; the
        // pointers are cleared because the vector dies with the fixture.
        file_table = nullptr;
        entry_count = table_records = dir_count = 0;
        page_index = nullptr;
        page_top = current_entry = nullptr;
    }
    // `dirs` directories D00, D01 ... then files F00.TXT ... of sizes 1, 2 ...
    void table(int count, int dirs = 0)
    {
        // This can move the storage, so pointers into an earlier table are void and show() has to
        // follow.
        entries.assign(static_cast<size_t>(count), FileEntry{});
        for (int i = 0; i < count; ++i) {
            FileEntry& e = entries[static_cast<size_t>(i)];
            bool dir = i < dirs;
            unsigned number = static_cast<unsigned>(dir ? i : i - dirs) % 100u;
            snprintf(e.name, sizeof e.name, dir ? "D%02u" : "F%02u.TXT", number);
            e.attrib = dir ? DOS_DIRECTORY : 0;
            e.size = dir ? 0 : i - dirs + 1;
            // Directories share 1 and the files count on from 2. With two directories F00.TXT gets
            // size 1 and order 2.
            e.search_order = static_cast<uint16_t>(dir ? 1 : i - dirs + 2);
            e.year = 94;
            e.month = 3;
            e.day = 7;
            e.summary = summary;
        }
        file_table = entries.data();
        entry_count = table_records = count;
        dir_count = dirs;
        // The new entries carry no marks, so the totals have to start at zero with them.
        marked_count = 0;
        marked_bytes = 0;
    }
    void show(int top, int row)
    {
        // paint() writes only rows that have an entry, so what an earlier case left on the screen
        // is cleared here.
        clear_list_area();
        page_top = file_table + top;
        cursor_row = row;
        paint();
    }
    // The browse loop's repaint: the page from page_top, as far as it goes.
    void paint()
    {
        paint_totals();
        shown = 0;
        // Stops at 22 rows or at the end of the table. Rows and slots past `shown` keep their old
        // content, so a row that turns blank after a key was cleared by the dispatcher and not by
        // this helper.
        for (FileEntry* e = page_top; shown < window_rows - 1 && e < file_table + entry_count; ++e) {
            page_index[shown] = e;
            paint_list_row(shown, shown + 3);
            ++shown;
        }
    }
    void press(const std::vector<int>& keys)
    {
        for (int key : keys) {
            ASSERT_EQ(dispatch_key(key), CommandResult::STAY);
            // Painting after each key and not once at the end gives a second key the page_index
            // that belongs to the moved page.
            paint();
            ASSERT_LT(cursor_row, shown) << "the cursor is on a row without an entry";
        }
    }
    // Taken from the painted page, not from page_top, so it tells what is on the screen.
    int top() const
    {
        return static_cast<int>(page_index[0] - file_table);
    }
    std::string marks() const
    {
        std::string out;
        for (int i = 0; i < entry_count; ++i) {
            out += (file_table[i].flags & FE_MARKED) != 0 ? '*' : '.';
        }
        return out;
    }

    std::vector<FileEntry> entries;
    std::vector<FileEntry*> slots;
    int shown = 0;
    // One text shared by all entries; it only has to outlive the table.
    char summary[8] = "x";
};

// The page has 22 rows. From top 30 and row 20 the cursor is on entry 50; a whole step would put
// it on 72, past the last entry 59, so entry 50 becomes the top instead. Ten entries are then left
// for screen rows 3 to 12, and 13 is the first blank one. END puts entry 59 on the bottom row,
// which makes the top 59 - 21 = 38.
TEST_F(CursorTest, MovementKeysPlaceThePageAndTheCursorRow)
{
    ASSERT_EQ(window_rows - 1, 22);
    struct Row {
        const char* name;
        int count, top, row;
        std::vector<int> keys; // dispatched
        const char* reads;     // the keys PREFIX reads itself
        int want_top, want_row;
        // A 0 skips the check of the rows below the list.
        int blank_from; // first screen row the repaint leaves empty; 0 when the page is full
    };
    const Row rows[] = {
        {"PgDn moves a whole page and keeps the row", 60, 0, 5, {KEY_PAGE_DOWN}, "", 22, 5, 0},
        {"PgDn with the last entry below the page puts the cursor's entry on top", 60, 30, 20,
         {KEY_PAGE_DOWN}, "", 50, 0, 13},
        {"a second PgDn reaches the last entry", 60, 30, 20, {KEY_PAGE_DOWN, KEY_PAGE_DOWN}, "", 50,
         9, 13},
        {"PgDn with the last entry on the page moves the cursor to it", 60, 44, 5, {KEY_PAGE_DOWN},
         "", 44, 15, 0},
        {"a whole page step that ends near the end clears the rows below", 60, 30, 0,
         {KEY_PAGE_DOWN}, "", 52, 0, 11},
        {"PgDn on the last entry changes nothing", 60, 38, 21, {KEY_PAGE_DOWN}, "", 38, 21, 0},
        {"N and n page down like PgDn", 60, 0, 5, {'N', 'n'}, "", 44, 5, 0},
        {"PgDn on a list shorter than a page goes to its last entry", 5, 0, 1, {KEY_PAGE_DOWN}, "",
         0, 4, 8},
        {"PgUp with fewer entries before the page goes to the first entry's row", 60, 10, 7,
         {KEY_PAGE_UP}, "", 0, 0, 0},
        {"PgUp with a whole page before it keeps the row", 60, 30, 4, {KEY_PAGE_UP}, "", 8, 4, 0},
        {"PgUp on the first page goes to the top row", 60, 0, 9, {KEY_PAGE_UP}, "", 0, 0, 0},
        {"P and p page up like PgUp", 60, 50, 3, {'P', 'p'}, "", 6, 3, 0},
        {"HOME goes to the top row of the page", 60, 44, 10, {KEY_HOME}, "", 44, 0, 0},
        {"HOME twice goes to the first entry", 60, 44, 10, {KEY_HOME, KEY_HOME}, "", 0, 0, 0},
        {"DOWN moves within the page", 60, 0, 3, {KEY_DOWN}, "", 0, 4, 0},
        {"DOWN on the bottom row scrolls by one line", 60, 0, 21, {KEY_DOWN}, "", 1, 21, 0},
        {"DOWN on the last entry changes nothing", 60, 38, 21, {KEY_DOWN}, "", 38, 21, 0},
        {"DOWN on the last entry of a short list changes nothing", 5, 0, 4, {KEY_DOWN}, "", 0, 4, 8},
        {"UP on the top row scrolls back by one line", 60, 10, 0, {KEY_UP}, "", 9, 0, 0},
        {"UP on the first entry changes nothing", 60, 0, 0, {KEY_UP}, "", 0, 0, 0},
        {"END from inside the page brings the last entry to the bottom row", 60, 0, 5, {KEY_END}, "",
         38, 21, 0},
        {"END from the bottom row brings the last entry to it", 60, 0, 21, {KEY_END}, "", 38, 21, 0},
        {"END on a short list goes to its last entry", 5, 0, 1, {KEY_END}, "", 0, 4, 8},
        {"PREFIX DOWN goes to the bottom row first", 60, 0, 5, {KEY_PREFIX}, "<DOWN>", 0, 21, 0},
        {"PREFIX DOWN on the bottom row scrolls the last entry up to it", 60, 10, 21, {KEY_PREFIX},
         "<DOWN>", 38, 21, 0},
        {"PREFIX DOWN twice is END", 60, 0, 5, {KEY_PREFIX, KEY_PREFIX}, "<DOWN><DOWN>", 38, 21, 0},
        {"PREFIX DOWN on the last entry changes nothing", 60, 38, 21, {KEY_PREFIX}, "<DOWN>", 38, 21,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        table(row.count);
        show(row.top, row.row);
        set_keys(row.reads);
        press(row.keys);
        EXPECT_EQ(top(), row.want_top);
        EXPECT_EQ(cursor_row, row.want_row);
        if (row.blank_from != 0) {
            // The row just above must hold an entry; together with the blank rows this fixes the
            // end of the list exactly.
            EXPECT_NE(row_text(row.blank_from - 1), "");
            // With 23 window rows this runs to screen row 24, the last list row, and leaves out
            // the status line below it.
            for (int r = row.blank_from; r <= window_rows + 1; ++r) {
                EXPECT_EQ(row_text(r), "") << "screen row " << r;
            }
        }
    }
}

// A file's size is its number plus one, so the byte total shows which files were counted. Marking
// F01.TXT and then all files gives 1 + 2 + 3 = 6 bytes; counting F01.TXT twice would give 8. On
// the bottom row of the long list + marks entry 21, of 22 bytes, and then scrolls.
TEST_F(CursorTest, MarksCountFilesOnlyAndMoveTheCursorLikeDown)
{
    struct Row {
        const char* name;
        int count, dirs, row;
        std::vector<int> keys;
        // Read by PREFIX itself; empty where the row has no PREFIX.
        const char* reads;
        int want_top, want_row;
        const char* want_marks; // one character per entry; "" for the long list
        int want_count;
        int64_t want_bytes;
    };
    // The short list: D00 D01 F00.TXT (1 byte) F01.TXT (2) F02.TXT (3).
    const Row rows[] = {
        {"+ on a directory neither marks nor moves", 5, 2, 0, {'+'}, "", 0, 0, ".....", 0, 0},
        {"+ on a file marks it and moves down", 5, 2, 2, {'+'}, "", 0, 3, "..*..", 1, 1},
        {"* marks like +", 5, 2, 3, {'*'}, "", 0, 4, "...*.", 1, 2},
        {"+ on a marked file only moves", 5, 2, 2, {'+', KEY_UP, '+'}, "", 0, 3, "..*..", 1, 1},
        {"+ on the last entry marks it and stays", 5, 2, 4, {'+'}, "", 0, 4, "....*", 1, 3},
        {"- unmarks and moves down", 5, 2, 2, {'+', KEY_UP, '-'}, "", 0, 3, ".....", 0, 0},
        {"- on an unmarked file only moves", 5, 2, 3, {'-'}, "", 0, 4, ".....", 0, 0},
        {"- on a directory neither unmarks nor moves", 5, 2, 1, {'-'}, "", 0, 1, ".....", 0, 0},
        {"+ on the bottom row scrolls by one line", 60, 0, 21, {'+'}, "", 1, 21, "", 1, 22},
        {"PREFIX + marks every file and no directory", 5, 2, 0, {KEY_PREFIX}, "+", 0, 0, "..***", 3,
         6},
        {"PREFIX * after single marks counts each file once", 5, 2, 3, {'+', KEY_PREFIX}, "*", 0, 4,
         "..***", 3, 6},
        {"PREFIX - clears every mark", 5, 2, 2, {'+', '+', KEY_PREFIX}, "-", 0, 4, ".....", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        table(row.count, row.dirs);
        show(0, row.row);
        set_keys(row.reads);
        press(row.keys);
        EXPECT_EQ(top(), row.want_top);
        EXPECT_EQ(cursor_row, row.want_row);
        if (*row.want_marks != '\0') {
            EXPECT_EQ(marks(), row.want_marks);
        }
        // Checked beside the flags, since count and bytes are kept as running totals and could
        // drift from them.
        EXPECT_EQ(marked_count, row.want_count);
        EXPECT_EQ(marked_bytes, row.want_bytes);
    }
}

} // namespace
} // namespace fh
