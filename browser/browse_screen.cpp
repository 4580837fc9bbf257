/*
 * Builds the list screen's text and paints it: totals on row 2, one entry per row below, a status
 * line on the bottom row. The date and time widths feed the per-list widths, which the line
 * formatter uses to fill 80 columns. The widths and the byte total are globals, so they must be
 * current before a row or the totals are painted.
 */
#include "browser/browse_screen.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "browser/command_loop.h"
#include "browser/cursor.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "filelist/date_time.h"
#include "filelist/file_table.h"
#include "frame/host_link.h"

namespace fh {

int date_width = 9, time_width = 6, base_width = 30, size_column = 5, summary_width = 44;
int64_t total_bytes = 0;
char prompt_answer[65];

namespace {

// Each text is exactly 80 characters, the length clear_list_area writes without measuring.
constexpr const char* STATUS_LINES[] = {
        "FH: F8=Exit ENTER=Show L=Load C=Copy D=Delete M=Move R=Rename        F1=HELP    ",
        "FH: F8=Exit ENTER=Show L=Load +=Mark -=Unmark A=Attributes           F1=HELP    ",
        "FH: F8=Exit ENTER=Show L=Load S=Sort G=Grouping F=Free W=Where       F1=HELP    ",
        "FH: PREFIX+ marks all, PREFIX- unmarks all, PREFIX-down=Last file  (PREFIX=F2)  ",
};

constexpr uint8_t PROTECTED = DOS_READ_ONLY | DOS_HIDDEN | DOS_SYSTEM;

const char* plural(int64_t n, const char* many, const char* one)
{
    return n == 1 ? one : many;
}

std::string count_text(int64_t n, const char* word)
{
    char text[64];
    snprintf(text, sizeof text, "%" PRId64 " %s%s", n, word, plural(n, "s", ""));
    return text;
}

std::string directories_text(int n)
{
    return std::to_string(n) + " director" + (n > 1 ? "ies" : "y");
}

} // namespace

const char* status_line(int number)
{
    // The mask keeps the index within the four texts: 1 to 4 give 0 to 3, and 5 wraps to the
    // first.
    return STATUS_LINES[(number - 1) & 3];
}

void set_column_widths()
{
    date_width = date_text_width(date_format);
    time_width = time_text_width(time_format);
    // The 15 is the leading space, the 12-character name and the spaces on either side of the
    // size.
    base_width = 15 + date_width + time_width;
}

void compute_list_widths()
{
    // Five is the least that holds "<DIR>".
    size_column = std::max(size_width, 5);
    // The last 1 is the line's closing space. With base_width 30 and sizes 8 wide, 80 - 30 - 8 - 1
    // leaves 41 for the summary.
    summary_width = 80 - base_width - size_column - 1;
}

namespace {

// The summary column of an entry, `width` characters: its summary, and for
// a Where result its directory at the column's end where both fit, so that
// results of one name in several directories are told apart.
std::string summary_column(const FileEntry& entry, int width)
{
    std::string column(static_cast<size_t>(width), ' ');
    std::string_view summary = entry.summary;
    // A blank summary makes find_last_not_of return npos, and npos + 1 wraps to 0, so it comes out
    // empty.
    summary = summary.substr(0, std::min(summary.find_last_not_of(' ') + 1, column.size()));
    column.replace(0, summary.size(), summary);
    if (entry.directory != nullptr) {
        std::string_view dir = entry.directory;
        // The extra 1 keeps a space between the two: in 44 columns a 20-character summary leaves
        // 23 for the directory. A longer directory is left out, not cut.
        size_t used = summary.empty() ? 0 : summary.size() + 1;
        if (used + dir.size() <= column.size()) {
            column.replace(column.size() - dir.size(), dir.size(), dir);
        }
    }
    return column;
}

} // namespace

void format_list_line(const FileEntry& entry, char* line)
{
    char name_size[48];
    if (is_directory(entry)) {
        snprintf(name_size, sizeof name_size, "%-12s %*s", entry.name, size_column, "<DIR>");
    } else {
        snprintf(name_size, sizeof name_size, "%-12s %*" PRId64, entry.name, size_column,
                 entry.size);
    }
    // Years from 2000 on would print three digits and push every column
    // right: the list shows the last two, as the two-digit formats mean.
    FileEntry shown = entry;
    // Only the copy changes, 124 to 24; the table's entry keeps its full year.
    shown.year = static_cast<uint8_t>(shown.year % 100);
    char date_time[32];
    format_date_time(date_time, shown);
    // Wide sizes can push summary_width below zero, which summary_column would turn into a huge
    // unsigned length.
    std::string summary = summary_column(entry, std::max(summary_width, 0));
    char text[160];
    snprintf(text, sizeof text, " %s %s%s ", name_size, date_time, summary.c_str());
    // An oversized size or name shifts the rest right, and the cut at 80 drops the overflow from
    // the summary's end.
    snprintf(line, 81, "%.80s", text);
}

void paint_list_row(int slot, int screen_row)
{
    // The slot must already be filled in page_index, as paint_page does before painting.
    FileEntry& e = *page_index[slot];
    bool cursor = slot == cursor_row;
    bool guarded = (entry_attributes(e) & PROTECTED) != 0;
    int colour = cursor ? (guarded ? COLOUR_CURSOR_GUARDED : COLOUR_CURSOR_ROW)
                        : (guarded ? COLOUR_ROW_GUARDED : COLOUR_ROW);
    char line[96];
    format_list_line(e, line);
    clear_row(screen_row, colour);
    write_at(line, static_cast<int>(strnlen(line, 80)), colour, screen_row, 1);
    // The star replaces the line's leading space, so no text is covered.
    if (e.flags & FE_MARKED) {
        write_at("*", 1, cursor ? COLOUR_MARK_CURSOR : COLOUR_MARK, screen_row, 1);
    }
    // The header names the directory of the Where result under the cursor
    // as soon as the cursor is there, not at the clock's next repaint.
    if (cursor && where_mode && e.directory != nullptr && strcmp(data_path, e.directory) != 0) {
        // Storing the directory makes the next comparison equal, so the header is repainted only
        // when the directory changes.
        snprintf(data_path, 64, "%s", e.directory);
        refresh_header("");
    }
}

void paint_totals()
{
    set_cursor(bottom_row(), 1);
    std::string text;
    std::string bytes = count_text(total_bytes, "byte");
    if (where_mode) {
        text = " " + count_text(entry_count, "file") +
               (dir_count > 0 ? " from " + directories_text(dir_count) : "") + ", " + bytes + ".";
    } else {
        // Here dir_count counts entries of the list itself, so 12 entries with 2 directories read
        // "10 files + 2 directories". In Where mode it counts the directories the matches come
        // from, and nothing is subtracted.
        int files = entry_count - dir_count;
        text = " " + count_text(files, "file") +
               (dir_count > 0 ? " + " + directories_text(dir_count) : "") + ", " + bytes + ".";
    }
    if (marked_count > 0) {
        text += " Marked: " + count_text(marked_count, "file") + ", " +
                count_text(marked_bytes, "byte") + ".";
    }
    clear_row(2, COLOUR_STATUS);
    write_at(text.c_str(), static_cast<int>(std::min<size_t>(text.size(), 80)), COLOUR_STATUS, 2,
             1);
}

void clear_list_area()
{
    set_cursor(bottom_row(), 1);
    for (int row = 2; row <= bottom_row(); ++row) {
        clear_row(row, COLOUR_STATUS);
    }
    // Written after the loop, which blanks the bottom row too.
    write_at(status_line(1), 80, COLOUR_STATUS, bottom_row(), 1);
}

void clear_prompt_line()
{
    prompt_answer[0] = '\0';
    clear_row(bottom_row(), COLOUR_STATUS);
    set_cursor(bottom_row(), 1);
}

} // namespace fh
