/*
 * Moves the cursor through the file table and keeps the marks with their totals. A move within the
 * painted page mostly changes cursor_row alone; otherwise page_top is set or the answer 1 leaves
 * the placing to the dispatcher. Scrolling is mostly reckoned from page_index[0], the page last
 * painted, so two scrolls without a repaint between them do not add up.
 */
#include "browser/cursor.h"

#include <algorithm>

#include "browser/browse_screen.h"
#include "filelist/file_table.h"
#include "frame/host_link.h"

namespace fh {

int marked_count = 0;
int64_t marked_bytes = 0;

namespace {

FileEntry* first_entry()
{
    return file_table;
}

int bottom_list_row()
{
    return window_rows - 2;
}

} // namespace

void set_mark(FileEntry& e, bool marked)
{
    // An entry already in the wanted state is left alone: it is not counted twice, and the flip
    // below goes the right way.
    if (((e.flags & FE_MARKED) != 0) == marked) {
        return;
    }
    e.flags ^= FE_MARKED;
    marked_count += marked ? 1 : -1;
    marked_bytes += marked ? e.size : -e.size;
}

int cursor_up()
{
    if (cursor_row > 0) {
        --cursor_row;
        return 0;
    }
    return 1;
}

int cursor_down()
{
    if (current_entry == last_entry()) {
        return 0;
    }
    if (cursor_row < bottom_list_row() && cursor_row < entry_count - 1) {
        ++cursor_row;
        return 0;
    }
    return 1;
}

int cursor_home()
{
    if (cursor_row != 0) {
        cursor_row = 0;
        return 0;
    }
    page_top = first_entry();
    return 1;
}

int cursor_last()
{
    FileEntry* e = current_entry;
    page_top = page_index[0];
    if (e == last_entry()) {
        return 1;
    }
    // With 20 window rows and 50 entries b is 18. From row 5 the cursor walks down to row 18; from
    // row 18 on entry 18 the page moves by 31 and entry 49 lands on that row.
    int b = std::min(bottom_list_row(), entry_count - 1);
    if (cursor_row < b) {
        while (cursor_row < b && e != last_entry()) {
            ++cursor_row;
            ++e;
        }
    } else {
        page_top += last_entry() - e;
        e = last_entry();
    }
    current_entry = e;
    return 1;
}

int cursor_end()
{
    cursor_last();
    // From the bottom row the first step already scrolled the last entry up;
    // a second would start again from the page last painted.
    if (current_entry == last_entry()) {
        return 1;
    }
    return cursor_last();
}

int page_down()
{
    FileEntry* e = current_entry;
    if (e == last_entry()) {
        return 0;
    }
    int lim = std::min(window_rows - 1, entry_count);
    int k = static_cast<int>(std::min<long>(lim, last_entry() - e));
    // Fewer than lim entries follow the cursor. With 20 window rows, entry 40 of 0 to 49 on row 10
    // gives k = 9; row 19 would pass bottom row 18, so entry 40 becomes the page top.
    bool hit = k < lim;
    bool overflow = cursor_row + k > bottom_list_row();
    if (hit && !overflow) {
        cursor_row += k;
    } else if (hit) {
        page_top = e;
        cursor_row = 0;
    } else {
        page_top = page_index[0] + lim;
    }
    if (overflow && last_entry() - page_top < lim) {
        clear_list_area();
    }
    return 1;
}

int page_up()
{
    FileEntry* t = page_index[0];
    for (int k = 0; k < window_rows - 1; ++k) {
        // Only a step cut short by the first entry resets the row; 19 full steps from entry 19
        // keep it.
        if (t == first_entry()) {
            if (k > 0) {
                clear_list_area();
            }
            cursor_row = 0;
            break;
        }
        --t;
    }
    page_top = t;
    return 1;
}

int mark_current()
{
    if (is_directory(*current_entry)) {
        return 0;
    }
    set_mark(*current_entry, true);
    return cursor_down();
}

int unmark_current()
{
    if (is_directory(*current_entry)) {
        return 0;
    }
    set_mark(*current_entry, false);
    return cursor_down();
}

void mark_all()
{
    for (int i = 0; i < entry_count; ++i) {
        set_mark(file_table[i], !is_directory(file_table[i]));
    }
}

void unmark_all()
{
    for (int i = 0; i < entry_count; ++i) {
        file_table[i].flags &= static_cast<uint8_t>(~FE_MARKED);
    }
    marked_count = 0;
    marked_bytes = 0;
}

} // namespace fh
