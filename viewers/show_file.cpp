#include "viewers/show_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "browser/browse_screen.h"
#include "browser/history.h"
#include "console/screen.h"
#include "filelist/file_table.h"
#include "filelist/sorting.h"
#include "frame/host_link.h"
#include "frame/module_main.h"
#include "frame/sheet.h"
#include "platform/child.h"
#include "platform/dos_files.h"
#include "platform/dos_names.h"
#include "platform/screen_child.h"
#include "viewers/drovo_display.h"
#include "viewers/matrix_display.h"

namespace fh {

namespace {

// The longest program path a sibling is started by, as DOS's EXEC takes it.
constexpr size_t PROGRAM_PATH_MAX = 63;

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

// A text or data file: its message on row 2, then its viewer.
void show_with_message(const char* message, const char* command, const char* program)
{
    clear_row(2, COLOUR_NORMAL);
    std::string full_name;
    if (!locate_entry(*current_entry, full_name)) {
        return;
    }
    paint_viewer_line(formatted(message, full_name));
    launch_sibling(formatted(command, full_name), program);
}

void show_picture()
{
    std::string full_name;
    if (locate_entry(*current_entry, full_name)) {
        launch_sibling(formatted("DIAGR FILE %s / %s", full_name, current_entry->summary),
                       "D\\PICVU.EXE");
    }
}

// An archive's listing, written by its archiver into the temporary file,
// shown by the text viewer whatever the archiver's exit status: what it
// could list and its complaint are the user's answer either way.
void show_archive(const char* label, const char* program, const char* option)
{
    clear_row(2, COLOUR_NORMAL);
    set_cursor(2, 1);
    std::string full_name;
    if (!locate_entry(*current_entry, full_name)) {
        return;
    }
    paint_viewer_line(formatted(" %s file %s", label, full_name));
    FILE* listing = create_temp_file();
    if (listing == nullptr) {
        return;
    }
    int status = dos_exec_listing(program, {option, full_name}, listing);
    fclose(listing);
    if (status < 0) {
        message_wait_key(" %s program could not be found!", program);
    } else {
        launch_sibling("SHOW " + temp_file(), "!TEXVU.EXE");
    }
    delete_temp_file();
}

} // namespace

void paint_viewer_line(const std::string& text)
{
    write_at(text.c_str(), std::min(static_cast<int>(text.size()), 80 - 6), COLOUR_NORMAL, 2, 7);
}

std::string formatted(const char* format, const std::string& a, const std::string& b)
{
    std::vector<char> text(strlen(format) + a.size() + b.size() + 1);
    snprintf(text.data(), text.size(), format, a.c_str(), b.c_str());
    return text.data();
}

bool post_command(const std::string& command)
{
    if (command.size() > static_cast<size_t>(line_length - 1)) {
        message_wait_key(" Command too long for the sheet line (%zu > %d characters)!",
                         command.size(), line_length - 1);
        return false;
    }
    write_sheet_line(blank_line, first_line, 1);
    write_sheet_line(command.c_str(), first_line, 1);
    return true;
}

void run_sibling_module(const char* program)
{
    std::string path = std::string(system_path) + program;
    if (path.size() > PROGRAM_PATH_MAX || dos_exec_on_screen(path.c_str(), {link_text}) < 0) {
        // Said, as for an archiver: else the key would seem to do nothing.
        message_wait_key(" %s program could not be found!", program);
    }
}

bool launch_sibling(const std::string& command, const char* program)
{
    if (!post_command(command)) {
        return false;
    }
    run_sibling_module(program);
    return true;
}

std::string temp_file()
{
    return std::string(temp_path) + "FH.TMP";
}

FILE* create_temp_file()
{
    std::string name = temp_file();
    // What an earlier run left goes first: the file is then made anew, and
    // whatever appears at its name meanwhile is refused, never written through.
    dos_delete(name.c_str());
    FILE* file = dos_fcreate_new(name.c_str());
    if (file == nullptr) {
        message_wait_key(" Could not open temporary file %s!", name.c_str());
    }
    return file;
}

void delete_temp_file()
{
    std::string name = temp_file();
    dos_run_command_quietly(formatted("if exist %s DEL %s", name, name).c_str());
}

int show_current_file()
{
    clear_prompt_line();
    clear_row(2, COLOUR_STATUS);
    current_entry = page_index[cursor_row];
    int shown = current_entry->file_type;
    switch (shown) {
    case FT_DIRECTORY:
        if ((shown = enter_directory()) < 0) {
            return -1;
        }
        break;
    case FT_TEXT: show_with_message(" File %s", "SHOW %s", "!TEXVU.EXE"); break;
    case FT_DATA:
        show_with_message(" loading FILE SHOW for %s...", "FILE SHOW %s", "DF\\DATVU.EXE");
        break;
    case FT_GRAPHICS: show_picture(); break;
    case FT_ZIP: show_archive("Zip", "PKUNZIP", "-vb"); break;
    case FT_LZH: show_archive("Lzh", "LHA", "l"); break;
    case FT_MATRIX: show_matrix_file(); break;
    case FT_DROVO: show_drovo_file(); break;
    default: break;
    }
    clear_list_area();
    return shown;
}

} // namespace fh
