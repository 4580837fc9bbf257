#include "browser/command_loop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "browser/browse_screen.h"
#include "browser/cursor.h"
#include "browser/history.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "filelist/file_table.h"
#include "filelist/sorting.h"
#include "fileops/copy_move.h"
#include "fileops/delete.h"
#include "fileops/find_files.h"
#include "fileops/rename.h"
#include "fileops/selection_list.h"
#include "frame/host_link.h"
#include "frame/sheet_options.h"
#include "platform/bios.h"
#include "platform/cp437.h"
#include "platform/drives.h"
#include "viewers/free_space.h"
#include "viewers/help.h"
#include "viewers/prompts.h"
#include "viewers/show_file.h"

namespace fh {

bool where_mode = false;
bool jump_pending = false;
char jump_name[13];
char jump_dir[64];

namespace {

struct LoopState {
    int status_cycle = 1;
    bool page_placed = false;   // the command set page_top itself
    bool status_wanted = false; // a dialogue left its text on the bottom row
    std::string note;           // said at the next wait, in place of the status
};

LoopState state;

// The keys of a command: up to three codes.
struct KeyCommand {
    int keys[3];
    bool needs_entries;
    CommandResult (*run)();
    // It asks or says something on the bottom row, which the status line
    // takes back at once when the list is back; the moves and marks leave
    // the row to the header's refresh.
    bool dialogue = true;
};

int list_rows()
{
    return window_rows - 1;
}

CommandResult placed(int answer)
{
    state.page_placed = answer != 0;
    return CommandResult::STAY;
}

// DOWN and the marks scroll the page by a line when the cursor is on its
// bottom row and entries follow.
CommandResult scroll_if_needed(int answer)
{
    if (answer == 1 && current_entry != last_entry()) {
        page_top = page_index[1];
        state.page_placed = true;
    }
    return CommandResult::STAY;
}

CommandResult after_show(int answer)
{
    return answer < 0    ? CommandResult::FATAL
           : answer == 0 ? CommandResult::LEAVE
                         : CommandResult::STAY;
}

CommandResult prefix_command()
{
    int key = read_key(status_line(4));
    if (key == '+' || key == '*') {
        mark_all();
    } else if (key == '-') {
        unmark_all();
    } else if (key == KEY_DOWN) {
        return placed(cursor_last());
    }
    return CommandResult::STAY;
}

// " D: is /home/me/src/project": the end of a long path says the most
// about where the list is.
std::string drive_note(char letter)
{
    std::string text = std::string(" ") + letter + ": is ";
    std::string host;
    utf8_to_cp437(drive_host_dir(letter), host);
    size_t room = VIDEO_COLUMNS - text.size();
    if (host.size() > room) {
        host = "..." + host.substr(host.size() - (room - 3));
    }
    return text + host;
}

// What the list says once: the drive the run made for a directory too deep
// for a DOS path, else what a command left to say.
std::string take_note()
{
    char letter = drive_made_to_say();
    return letter != 0 ? drive_note(letter) : std::exchange(state.note, {});
}

CommandResult up_command()
{
    if (cursor_up() == 1 && page_index[0] != file_table) {
        page_top = page_index[0] - 1;
        state.page_placed = true;
    }
    return CommandResult::STAY;
}

CommandResult right_command()
{
    if (is_directory(*current_entry) && current_entry->name[0] != '.') {
        return after_show(show_current_file());
    }
    return CommandResult::STAY;
}

CommandResult left_command()
{
    if (is_directory(*current_entry) && current_entry->name[0] == '.') {
        return after_show(show_current_file());
    }
    return CommandResult::STAY;
}

void resort()
{
    clear_grouped();
    sort_file_table();
    group_file_table();
    page_top = file_table;
    cursor_row = 0;
    state.page_placed = true;
}

CommandResult sort_command()
{
    sort_prompt();
    resort();
    return CommandResult::STAY;
}

CommandResult grouping_command()
{
    grouping_prompt();
    resort();
    return CommandResult::STAY;
}

void write_tutstack_code()
{
    int i = find_specification("TUTSTACK");
    if (i < 0 || atoi(spec_values[i]) != 1) {
        return;
    }
    const char* code = is_directory(*current_entry)                     ? "D@"
                       : strstr(current_entry->name, ".EDT") != nullptr ? "E@"
                                                                        : "F@";
    snprintf(tutstack_buffer, 80, "%s%s", code, current_entry->name);
}

// The bytes of the live entries and, for Where results, the directories
// they come from.
void sum_totals()
{
    total_bytes = 0;
    // Views of the table's own texts: a Where list names each directory
    // once per match, and a copy each would be made only to be compared.
    std::set<std::string_view> dirs;
    for (int i = 0; i < entry_count; ++i) {
        total_bytes += file_table[i].size;
        if (where_mode && file_table[i].directory != nullptr) {
            dirs.insert(file_table[i].directory);
        }
    }
    if (where_mode) {
        dir_count = static_cast<int>(dirs.size());
    }
}

// After a move or a delete: the removed entries go behind the live ones
// and the cursor goes where the command said. A directory whose last match
// went no longer counts among the Where results' directories.
CommandResult after_removal(int removed)
{
    if (removed != 0) {
        jump_pending = true;
        compact_file_table();
        sum_totals();
        clear_list_area();
    }
    return CommandResult::STAY;
}

CommandResult copy_command()
{
    // A copy into the list's own directory may have added files: read it again.
    return copy_or_move(CopyMode::COPY) > 0 ? CommandResult::LEAVE : CommandResult::STAY;
}

CommandResult where_command()
{
    int answer = find_files();
    return answer < 0                     ? CommandResult::FATAL
           : answer == FIND_RESULTS_READY ? CommandResult::WHERE_READY
                                          : CommandResult::STAY;
}

CommandResult leave_command()
{
    if (entry_count == 0) {
        return CommandResult::LEAVE;
    }
    write_tutstack_code();
    // Where results come from many directories: a node would pair the
    // filespec of before the search with a name from another directory,
    // restore nothing and hide that directory's own node.
    if (!where_mode &&
        append_selection(current_filespec, current_entry->name, sort_spec, grouping_spec) < 0) {
        return CommandResult::FATAL;
    }
    return CommandResult::LEAVE;
}

const KeyCommand KEY_COMMANDS[] = {
        {{KEY_PREFIX}, true, prefix_command, false},
        {{KEY_PAGE_UP, 'P', 'p'}, true, [] { return placed(page_up()); }, false},
        {{KEY_PAGE_DOWN, 'N', 'n'}, true, [] { return placed(page_down()); }, false},
        {{KEY_HOME}, true, [] { return placed(cursor_home()); }, false},
        {{KEY_END}, true, [] { return placed(cursor_end()); }, false},
        {{KEY_UP}, true, up_command, false},
        {{KEY_DOWN}, true, [] { return scroll_if_needed(cursor_down()); }, false},
        {{'+', '*'}, true, [] { return scroll_if_needed(mark_current()); }, false},
        {{'-'}, true, [] { return scroll_if_needed(unmark_current()); }, false},
        {{KEY_RIGHT}, true, right_command, false},
        {{KEY_LEFT}, true, left_command, false},
        {{KEY_ENTER, KEY_ESC}, true, [] { return after_show(show_current_file()); }},
        {{'S', 's'}, true, sort_command},
        {{'G', 'g'}, true, grouping_command},
        {{'L', 'l'}, false, [] { return after_show(load_prompt()); }},
        {{'C', 'c'}, true, copy_command},
        {{'M', 'm'}, true, [] { return after_removal(move_files()); }},
        {{'D', 'd'}, true, [] { return after_removal(delete_files()); }},
        {{'R', 'r'},
         true,
         [] {
             rename_entry();
             return CommandResult::STAY;
         }},
        {{'A', 'a'},
         true,
         [] {
             set_attributes();
             return CommandResult::STAY;
         }},
        {{KEY_F4}, false, [] { return after_show(choose_selection()); }},
        {{'W', 'w'}, false, where_command},
        {{'>'},
         false,
         [] {
             run_system_command();
             clear_list_area();
             return CommandResult::STAY;
         }},
        {{'F', 'f'},
         false,
         [] {
             free_space_report();
             return CommandResult::STAY;
         }},
        {{KEY_F1},
         false,
         [] {
             show_key_codes();
             return CommandResult::STAY;
         }},
        {{KEY_ALT_F6},
         true,
         [] {
             activate_data_file();
             return CommandResult::STAY;
         }},
        {{KEY_F7}, false, leave_command},
        {{KEY_F8}, false, leave_command},
};

const KeyCommand* command_of(int key)
{
    for (const KeyCommand& c : KEY_COMMANDS) {
        for (int k : c.keys) {
            if (k == key && k != 0) {
                return &c;
            }
        }
    }
    return nullptr;
}

// Puts the cursor on jump_name, on the page where paging from the top
// would meet it (pages overlap by one entry), or on the last entry.
void place_jump()
{
    page_top = file_table;
    int slot = 0;
    cursor_row = 0;
    for (FileEntry* e = file_table; e != last_entry(); ++e) {
        bool same_dir =
                !where_mode || (e->directory != nullptr && strcmp(e->directory, jump_dir) == 0);
        if (strcmp(e->name, jump_name) == 0 && same_dir) {
            break;
        }
        if (slot == list_rows() - 1) {
            page_top = e; // it heads the next page; the next entry takes slot 1
            slot = 1;
        } else {
            ++slot;
        }
        cursor_row = slot;
    }
    clear_list_area();
    paint_totals();
}

void paint_page()
{
    if (page_top < file_table || page_top > last_entry()) {
        page_top = file_table;
    }
    int slot = 0;
    for (FileEntry* e = page_top; slot < list_rows() && e <= last_entry(); ++e, ++slot) {
        page_index[slot] = e;
    }
    // A page shorter than the cursor's row (after a removal) keeps the
    // cursor on its last entry rather than on a row that shows nothing.
    cursor_row = std::min(cursor_row, slot - 1);
    for (int k = 0; k < slot; ++k) {
        paint_list_row(k, k + 3);
    }
}

// The newest selection left from this directory, when it names an entry of
// the list: its cursor place, sort and grouping come back.
void restore_from_history()
{
    for (SelectionNode* n = history_tail; n != nullptr && n != history_head; n = n->prev) {
        const char* slash = strrchr(n->filespec, '\\');
        if (slash == nullptr ||
            std::string(static_cast<const char*>(n->filespec), slash + 1) != data_path) {
            continue;
        }
        for (int i = 0; i < entry_count; ++i) {
            if (strcmp(file_table[i].name, n->last_file) == 0) {
                jump_pending = true;
                snprintf(jump_name, sizeof jump_name, "%s", n->last_file);
                snprintf(sort_spec, sizeof sort_spec, "%s", n->sort);
                snprintf(grouping_spec, sizeof grouping_spec, "%.31s", n->grouping);
                clear_grouped();
                sort_file_table();
                group_file_table();
                unlink_selection(n);
                return;
            }
        }
        return;
    }
}

BrowseOutcome outcome_of(CommandResult result, int key)
{
    switch (result) {
    case CommandResult::FATAL: return BrowseOutcome::FATAL;
    case CommandResult::WHERE_READY: where_mode = true; return BrowseOutcome::WHERE_READY;
    default: break;
    }
    where_mode = false;
    return key == KEY_F7   ? BrowseOutcome::KEEP_PATH
           : key == KEY_F8 ? BrowseOutcome::RESTORE_PATH
                           : BrowseOutcome::RELOAD;
}

} // namespace

void say_on_list(const std::string& text)
{
    state.note = text;
}

CommandResult dispatch_key(int key)
{
    if (entry_count > 0) {
        current_entry = page_index[cursor_row];
    }
    const KeyCommand* command = command_of(key);
    if (command == nullptr || (command->needs_entries && entry_count == 0)) {
        return CommandResult::STAY;
    }
    state.page_placed = false;
    CommandResult result = command->run();
    state.status_wanted = command->dialogue;
    if (result == CommandResult::STAY && !state.page_placed && entry_count > 0) {
        page_top = page_index[0];
    }
    return result;
}

BrowseOutcome browse_loop()
{
    // A note the command that ended the last list left is this one's to say.
    state = {.note = std::move(state.note)};
    unmark_all();
    cursor_row = 0;
    total_bytes = 0;
    clear_list_area();
    jump_pending = false;
    if (entry_count > 0) {
        sum_totals();
        if (!where_mode) {
            restore_from_history();
        }
        page_top = file_table;
    }
    for (;;) {
        paint_totals();
        if (entry_count > 0) {
            if (jump_pending) {
                jump_pending = false;
                place_jump();
            }
            paint_page();
        }
        if (std::exchange(state.status_wanted, false)) {
            refresh_header(status_line(state.status_cycle));
        }
        std::string note = take_note();
        if (!note.empty()) {
            show_bottom_message(note.c_str());
        }
        // A note stands until the key: the header's refresh paints no status over it.
        int key = read_key(note.empty() ? status_line(state.status_cycle) : "");
        state.status_cycle = state.status_cycle % 3 + 1;
        CommandResult result = dispatch_key(key);
        if (result != CommandResult::STAY) {
            return outcome_of(result, key);
        }
    }
}

} // namespace fh
