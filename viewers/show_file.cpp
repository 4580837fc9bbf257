#include "viewers/show_file.h"

#include <cstdio>
#include <string>

#include "browser/browse_screen.h"
#include "browser/history.h"
#include "console/screen.h"
#include "filelist/file_table.h"
#include "filelist/sorting.h"
#include "frame/host_link.h"
#include "frame/module_main.h"
#include "platform/dos_names.h"

namespace fh {

namespace {

// 0 when the directory is the next selection, 1 when it cannot be, -1
// when memory ran out.
int enter_directory()
{
    std::string found, path;
    if (!locate_entry(*current_entry, found)) {
        return 1;
    }
    if (dos_full_path(found, path) != DOS_OK) {
        // Deeper than a DOS path reaches: never a cut path.
        report_path_too_long(path);
        return 1;
    }
    if (append_selection(current_filespec, current_entry->name, sort_spec, grouping_spec) < 0) {
        return -1;
    }
    snprintf(current_filespec, sizeof current_filespec, "%s", path.c_str());
    return 0;
}

} // namespace

int show_current_file()
{
    clear_prompt_line();
    clear_row(2, COLOUR_STATUS);
    current_entry = page_index[cursor_row];
    int shown = current_entry->file_type;
    if (shown == FT_DIRECTORY && (shown = enter_directory()) < 0) {
        return -1;
    }
    clear_list_area();
    return shown;
}

} // namespace fh
