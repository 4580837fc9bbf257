/*
 * Asks the user for a new file selection, a sort order or a grouping and keeps the answer in the
 * browser's shared settings. The questions are edited in the shared buffer prompt_answer, so a
 * setting holds its old value until its answer is taken over. Nothing is loaded or sorted here.
 */
#include "viewers/prompts.h"

#include <cstdio>
#include <cstring>

#include "browser/browse_screen.h"
#include "browser/command_loop.h"
#include "browser/history.h"
#include "console/prompt.h"
#include "console/screen.h"
#include "filelist/file_table.h"
#include "filelist/sorting.h"
#include "fileops/copy_move.h"
#include "frame/host_link.h"
#include "frame/sheet.h"

namespace fh {
namespace {

constexpr char SORT_HINT[] = "(One of: DOS,DATE,TIME,SIZE,NAME,TYPE. Descending: e.g. -DATE.)";

// Asks with the current value as proposal; the upper-cased answer replaces it.
// Key codes stay in it for the setting's own check to refuse.
void ask_setting(const char* prompt, char* value, size_t size, int width, const char* hint)
{
    snprintf(prompt_answer, sizeof prompt_answer, "%s", value);
    prompt_line(prompt, prompt_answer, width, Field::KEY_CODES, hint);
    upcase_name(prompt_answer);
    // The comparison needs value untouched during the edit; an unchanged answer writes nothing.
    if (strcmp(prompt_answer, value) != 0) {
        snprintf(value, size, "%.*s", static_cast<int>(size - 1),
                 prompt_answer); // the field is no wider
    }
}

} // namespace

int load_prompt()
{
    if (entry_count > 0) {
        current_entry = page_index[cursor_row];
    }
    clear_prompt_line();
    if (where_mode) {
        // The strict comparison leaves one byte for the terminating zero after the three
        // characters of the pattern.
        bool fits = strlen(data_path) + 3 < sizeof prompt_answer;
        snprintf(prompt_answer, sizeof prompt_answer, "%s%s", data_path, fits ? "*.*" : "");
    }
    prompt_line(" Files to load ? ", prompt_answer, 62, Field::TEXT);
    upcase_name(prompt_answer);
    // Leaving here comes before the directory change, so the drive, history and current_filespec
    // stay as they were.
    if (prompt_answer[0] == '\0' || resolve_path(prompt_answer) < 0) {
        return 1;
    }
    change_drive_dir(path_drive, path_dir);
    if (!where_mode) {
        // With no entries current_entry was not refreshed above, so an empty name is recorded
        // instead.
        const char* last = entry_count > 0 ? current_entry->name : "";
        // The old selection must be saved before current_filespec is overwritten below.
        if (append_selection(current_filespec, last, sort_spec, grouping_spec) < 0) {
            return -1;
        }
    }
    snprintf(current_filespec, sizeof current_filespec, "%s", resolved_path);
    clear_list_area();
    return 0;
}

void sort_prompt()
{
    clear_prompt_line();
    clear_row(2, COLOUR_STATUS);
    clear_row(bottom_row());
    // Five characters hold a minus sign and a four-letter key, as in -DATE.
    ask_setting(" SORT=", sort_spec, sizeof sort_spec, 5, SORT_HINT);
}

void grouping_prompt()
{
    clear_prompt_line();
    clear_row(2, COLOUR_STATUS);
    ask_setting(" GROUPING=", grouping_spec, sizeof grouping_spec, 31, "");
}

} // namespace fh
