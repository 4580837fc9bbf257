/*
 * Offers the earlier selections as a numbered list to return to, and runs a typed system command.
 * Painting and choosing both walk the history back from its tail, so number 1 is the newest and
 * number k lies k - 1 steps before it. The present selection is appended to the history before the
 * chosen one replaces current_filespec.
 */
#include "fileops/selection_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "browser/browse_screen.h"
#include "browser/history.h"
#include "console/keyboard.h"
#include "console/printing.h"
#include "console/prompt.h"
#include "console/screen.h"
#include "filelist/file_table.h"
#include "filelist/sorting.h"
#include "fileops/copy_move.h"
#include "frame/host_link.h"
#include "platform/child.h"
#include "platform/screen_child.h"

namespace fh {
namespace {

// Paints the newest selections, two columns at most; the number listed last.
int list_selections()
{
    // Rows 3 to window_rows + 1 hold the list, above the bottom row: with 22 window rows that is
    // 21 a column, 42 numbers at most.
    int last_row = window_rows + 1;
    int row = 3, column = 1, width = 80, number = 0;
    // The walk stops before history_head, which is not listed; an empty history gives 0.
    for (SelectionNode* n = history_tail; n != nullptr && n != history_head; n = n->prev) {
        if (row > last_row) {
            if (column == 41) {
                break;
            }
            row = 3;
            column = 41;
            // The first column was painted 80 wide, so the second overwrites its right half,
            // cutting long filespecs there.
            width = 40;
        }
        char text[96];
        snprintf(text, sizeof text, "      %s ", n->filespec);
        write_at(blank_line, width, COLOUR_ROW, row, column);
        write_at(text, std::min(static_cast<int>(strlen(text)), width), COLOUR_ROW, row, column);
        snprintf(text, sizeof text, " %2d ", ++number);
        write_at(text, 4, COLOUR_CURSOR_ROW, row, column + 1);
        ++row;
    }
    return number;
}

} // namespace

int choose_selection()
{
    clear_list_area();
    clear_prompt_line();
    constexpr char TITLE[] = " List of directory and file selections: ";
    clear_row(2, COLOUR_STATUS);
    write_at(TITLE, sizeof TITLE - 1, COLOUR_STATUS, 2, 1);
    int listed = list_selections();
    clear_row(bottom_row());
    clear_prompt_line();
    prompt_line(" Select directory by number : ", prompt_answer, 2, Field::TEXT);
    clear_list_area();
    char* end = nullptr;
    long number = strtol(prompt_answer, &end, 10);
    // The whole answer must be a number, so "3x" is refused. The upper bound keeps the walk below
    // on nodes that were listed.
    if (prompt_answer[0] == '\0' || *end != '\0' || number < 1 || number > listed) {
        return 1;
    }
    SelectionNode* chosen = history_tail;
    for (long k = 1; k < number; ++k) {
        chosen = chosen->prev;
    }
    // Resolving works on a copy, so a path that fails leaves current_filespec and the history node
    // as they were.
    char filespec[64];
    snprintf(filespec, sizeof filespec, "%s", chosen->filespec);
    if (resolve_path(filespec) < 0) {
        return 1;
    }
    // With an empty table there is no current entry to read a name from.
    const char* last = entry_count > 0 ? current_entry->name : "";
    if (append_selection(current_filespec, last, sort_spec, grouping_spec) < 0) {
        return -1;
    }
    snprintf(current_filespec, sizeof current_filespec, "%s", filespec);
    return 0;
}

void run_system_command()
{
    clear_prompt_line();
    prompt_line(" System command ? ", prompt_answer, 60, Field::TEXT);
    if (prompt_answer[0] == '\0') {
        return;
    }
    char line[sizeof prompt_answer];
    snprintf(line, sizeof line, "%s", prompt_answer);
    dos_run_command("CLS");
    dos_run_command_on_screen(line);
    current_colour = COLOUR_STATUS;
    print_text("\nPress any key!");
    // The header would cover the first line of the command's output: it
    // comes back with the list.
    read_keyboard_bare();
    show_header("");
}

} // namespace fh
