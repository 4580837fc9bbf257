#include "viewers/help.h"

#include <cstdio>
#include <string>

#include "browser/browse_screen.h"
#include "console/pager.h"
#include "console/printing.h"
#include "console/screen.h"
#include "filelist/file_table.h"
#include "frame/host_link.h"
#include "viewers/show_file.h"

namespace fh {
namespace {

constexpr const char* HELP_LINES[] = {
        "",
        " Browse by arrow keys, PgDn, PgUp, HOME and END. Also N=Next, P=Prev and",
        " PREFIX down can be used (PREFIX=F2). For action, press:",
        "",
        "  ENTER to display current file or directory (also ESC can be used)",
        "      L to Load another selection of files",
        "    +/- to mark/unmark a file (PREFIX+/- to mark/unmark all)",
        "      C to Copy a file or all marked files to a new destination",
        "      M to Move a file or all marked files to a new destination",
        "      D to Delete a file or all marked files or to remove a directory",
        "      R to Rename a file or a directory",
        "      F to display the Free disk space information of all disks",
        "      S to Sort the files (also with specification SORT)",
        "      G to Group the files (also with specification GROUPING)",
        "      A to display and set the file Attributes",
        "      W to find your files (Where ever they are)",
        " alt-F6 to display the variable activations of a Tavik data file",
        "     F4 to choose a path of the directories visited earlier",
        "     F1 to display this help (`FH?' to get more help!)",
        "     F8 to return back to TAVIK 61B EDITOR and to restore the original path",
        "     F7 to return back to TAVIK 61B EDITOR and to select the current path",
        "",
};
static_assert(sizeof HELP_LINES / sizeof HELP_LINES[0] == 22);

} // namespace

void show_usage()
{
    print_and_wait("Usage: FH <filespec>");
}

void show_help()
{
    pager_begin();
    for (const char* line : HELP_LINES) {
        pager_line(line);
    }
    pager_end();
}

// A second copy of the module shows the help below the activated line,
// where FH ?? typed on the sheet would, with its "+" to load the lines.
void show_key_codes()
{
    clear_prompt_line();
    clear_row(2, COLOUR_NORMAL);
    static constexpr char TITLE[] = " Key codes in Folderhop (FH):";
    write_at(TITLE, sizeof TITLE - 1, COLOUR_NORMAL, 2, 1);
    launch_sibling("FH ??", "!FH.EXE");
    clear_list_area();
}

void activate_data_file()
{
    clear_prompt_line();
    clear_row(2, COLOUR_NORMAL);
    current_entry = page_index[cursor_row];
    std::string full_name;
    if (current_entry->file_type != FT_DATA || !locate_entry(*current_entry, full_name)) {
        return;
    }
    paint_viewer_line(formatted("loading FILE ACTIVATE for %s...", full_name));
    // A save of the program renames a new file over the one listed: the
    // entry is that file now. The host learns which file was activated only
    // once the program ran, and only a name the buffer holds whole: a cut
    // one names another file.
    if (launch_sibling("FILE ACTIVATE " + full_name, "DF\\VARON.EXE")) {
        renew_entry(*current_entry);
        if (full_name.size() < LINK_BUFFER_SIZE) {
            snprintf(activate_buffer, LINK_BUFFER_SIZE, "%s", full_name.c_str());
        }
    }
    clear_list_area();
}

} // namespace fh
