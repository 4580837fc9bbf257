#include "fileops/find_files.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "browser/browse_screen.h"
#include "browser/command_loop.h"
#include "console/keyboard.h"
#include "console/prompt.h"
#include "console/screen.h"
#include "filelist/file_table.h"
#include "fileops/copy_move.h"
#include "frame/host_link.h"
#include "frame/module_main.h"
#include "frame/sheet.h"
#include "platform/dos_files.h"
#include "platform/dos_names.h"

namespace fh {
namespace {

struct FindState {
    std::string file_pattern;
    std::string host_pattern;   // the answer's last level as typed, for host names
    std::set<uint64_t> entered; // directories already searched: a link loop ends here
    bool stopped = false;       // Esc or Ctrl-C was typed: the search goes no further
    int too_deep = 0;           // directories passed over: their paths would pass a DOS path's
};

FindState state;

// Where one drive's search starts: its directory and the name pattern.
struct SearchStart {
    std::string dir, pattern;
};

void show_searching(const std::string& scan_path)
{
    clear_row(2);
    char text[96];
    int n = snprintf(text, sizeof text, " Searching %s... ", scan_path.c_str());
    write_at(text, std::min(n, 80), COLOUR_HINT, 2, 1);
}

// One step of the search is done: false once the user has stopped it.
bool goes_on()
{
    state.stopped = state.stopped || stop_requested();
    return !state.stopped;
}

// Searches `dir` (drive and directory, ending in a backslash) and below it:
// the subdirectories first, each with its whole subtree, then its own
// matches. `volume_above` is the volume of the directory it was reached from.
int search_directory(const std::string& dir, uint64_t volume_above)
{
    show_searching(dir + "*.*");
    DosDirScan scan;
    if (dos_scan_directory(dir.c_str(), state.file_pattern.c_str(), 0, volume_above, scan,
                           state.host_pattern) != DOS_OK ||
        !state.entered.insert(scan.identity).second) {
        return 1;
    }
    for (const std::string& sub : scan.subdirs) {
        if (!goes_on()) {
            return 1;
        }
        std::string below = dir + sub + "\\";
        // A level deeper than a DOS path reaches cannot be named, so it is not searched.
        if (below.size() >= DOS_PATH_MAX) {
            ++state.too_deep;
        } else if (search_directory(below, scan.volume) < 0) {
            return -1;
        }
    }
    for (const DosFound& found : scan.matches) {
        if (!goes_on()) {
            return 1;
        }
        // A file whose DOS path would pass 63 characters could not be named.
        bool nameable = dir.size() + strlen(found.name) <= DOS_PATH_MAX;
        if (nameable && add_entry(found, dir.c_str()) < 0) {
            return -1;
        }
    }
    return 1;
}

// "C:*.DAT" searches C's root, "C:\X\*.DAT" that directory, "*.DAT" the
// current one.
std::string search_tail(const std::string& answer)
{
    size_t colon = answer.find(':');
    if (colon == std::string::npos) {
        return answer;
    }
    std::string tail;
    for (size_t i = colon; i < answer.size(); ++i) {
        if (answer[i] == ':') {
            if (i + 1 >= answer.size() || answer[i + 1] != '\\') {
                tail += '\\';
            }
        } else {
            tail += answer[i];
        }
    }
    return tail;
}

// Where the last level of an answer begins.
size_t last_level(const std::string& answer)
{
    size_t slash = answer.find_last_of("\\/:");
    return slash == std::string::npos ? 0 : slash + 1;
}

// One field of a name pattern as DOS takes it: at most `most` characters,
// and nothing after a '*', which fills the rest of the field anyway; a
// character DOS allows in no name stands for any one.
std::string dos_field(std::string_view field, size_t most)
{
    std::string cut(field.substr(0, std::min(field.size(), most)));
    size_t star = field.find('*');
    if (star != std::string_view::npos && star < most) {
        cut.resize(star + 1);
    }
    for (char& c : cut) {
        if (c != '*' && c != '?' && !dos_name_char(c)) {
            c = '?';
        }
    }
    return cut;
}

// The answer with its last level in 8.3 form, for the DOS match: a longer
// level, or one of more dots, is kept whole for host names only.
std::string dos_form(const std::string& answer)
{
    size_t at = last_level(answer);
    std::string_view level = std::string_view(answer).substr(at);
    size_t dot = level.find('.');
    std::string form = answer.substr(0, at) + dos_field(level.substr(0, dot), 8);
    if (dot != std::string_view::npos) {
        std::string_view ext = level.substr(dot + 1);
        form += "." + dos_field(ext.substr(0, ext.find('.')), 3);
    } else if (level.find_first_of("*?") != std::string_view::npos &&
               form.find_first_of("*?", at) == std::string::npos) {
        form += ".*"; // a wildcard cut off still matches any extension
    }
    return form;
}

} // namespace

int find_files()
{
    clear_prompt_line();
    prompt_line(" File(s) to find ? ", prompt_answer, 60, Field::TEXT);
    upcase_name(prompt_answer);
    std::string answer = prompt_answer;
    if (answer.empty()) {
        return 1;
    }
    size_t colon = answer.find(':');
    std::string letters =
            colon != std::string::npos ? answer.substr(0, colon) : std::string(1, data_path[0]);
    std::string host_pattern = answer.substr(last_level(answer));
    if (answer.find_first_of(".*?") == std::string::npos) {
        answer += ".";
    }
    std::string tail = search_tail(dos_form(answer));
    // Every drive is resolved before the list is let go: one that is not
    // there (a typing slip, a drive not ready) leaves the list as it was.
    std::vector<SearchStart> starts;
    for (char letter : letters) {
        std::string where = std::string(1, letter) + ":" + tail;
        if (resolve_path(where.c_str()) < 0) {
            return 1;
        }
        starts.push_back({std::string(path_drive) + path_dir, std::string(path_name) + path_ext});
    }
    free_file_table();
    file_seq = 1;
    largest_size = 0;
    read_count = dir_count = entry_count = table_records = 0;
    state = {};
    state.host_pattern = host_pattern;
    set_cursor(2, 1);
    current_colour = COLOUR_STATUS;
    clear_row(bottom_row());
    where_mode = true;
    begin_stoppable_work();
    int searched = 1;
    for (size_t i = 0; i < starts.size() && searched > 0 && !state.stopped; ++i) {
        state.file_pattern = starts[i].pattern;
        searched = search_directory(starts[i].dir, 0);
    }
    dos_scan_done();
    if (searched < 0) {
        return -1;
    }
    clear_row(2, COLOUR_STATUS);
    if (state.stopped) {
        message_wait_key(" Search stopped by the user!");
    } else if (read_count == 0) {
        message_wait_key(" No files found (%s)!", answer.c_str());
    }
    if (state.too_deep > 0) {
        say_on_list(" " + std::to_string(state.too_deep) +
                    (state.too_deep > 1 ? " directories were" : " directory was") +
                    " too deep to be searched.");
    }
    if (read_count == 0) {
        return FIND_RESULTS_READY;
    }
    return finish_file_table() < 0 ? -1 : FIND_RESULTS_READY;
}

} // namespace fh
