#include "viewers/help.h"

#include "console/pager.h"
#include "console/printing.h"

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

} // namespace fh
