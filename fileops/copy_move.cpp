#include "fileops/copy_move.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <strings.h>

#include "browser/browse_screen.h"
#include "browser/command_loop.h"
#include "browser/cursor.h"
#include "console/keyboard.h"
#include "console/printing.h"
#include "console/prompt.h"
#include "console/screen.h"
#include "filelist/file_table.h"
#include "fileops/delete.h"
#include "frame/host_link.h"
#include "frame/module_main.h"
#include "frame/sheet.h"
#include "platform/bios.h"
#include "platform/devices.h"
#include "platform/dos_files.h"
#include "platform/dos_names.h"
#include "platform/host_calls.h"
#include "platform/interpreter.h"
#include "platform/render.h"

namespace fh {

char yes_no_answer[2] = "Y";

char resolved_path[64];
char path_drive[3];
char path_dir[64];
char path_name[9];
char path_ext[5];

namespace {

// " Path too long: C:\DATA\...\NEW\!", its path losing levels from its
// middle so that the message keeps to the bottom row.
void say_path_too_long(const std::string& path)
{
    std::string text = fit_question(" Path too long: " + path + "!",
                                    VIDEO_COLUMNS - (sizeof PRESS_ANY_KEY - 1));
    message_wait_key("%s", text.c_str());
}

} // namespace

int resolve_path(const char* text)
{
    char w[256];
    snprintf(w, sizeof w, "%s", text);
    upcase_name(w);
    std::string path = complete_filespec(w);
    std::string full;
    int rc = dos_full_path(path, full);
    if (rc != DOS_OK && full.size() > DOS_PATH_MAX) {
        say_path_too_long(full);
        return -1;
    }
    if (rc != DOS_OK || !dos_drive_ready(full[0] - 'A')) {
        message_wait_key(" Bad path or device not ready! (%s)", text);
        return -1;
    }
    size_t slash = full.rfind('\\');
    std::string dir = full.substr(2, slash - 1);
    std::string file = full.substr(slash + 1);
    size_t dot = file.find('.');
    std::string name = file.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : file.substr(dot);
    // A name without an extension is a directory.
    if (ext.empty() && !name.empty()) {
        dir += name + "\\";
        name.clear();
    }
    if (dir.size() + 2 > DOS_PATH_MAX) {
        say_path_too_long(full.substr(0, 2) + dir);
        return -1;
    }
    snprintf(resolved_path, sizeof resolved_path, "%s", full.c_str());
    snprintf(path_drive, sizeof path_drive, "%.2s", full.c_str());
    snprintf(path_dir, sizeof path_dir, "%s", dir.c_str());
    snprintf(path_name, sizeof path_name, "%s", name.c_str());
    snprintf(path_ext, sizeof path_ext, "%s", ext.c_str());
    return 1;
}

namespace {

constexpr int PROGRESS_COLUMN = 60;
constexpr int DESTINATION_MIN = 32;

struct Words {
    const char* question; // "Copy" / "Move"
    const char* progress; // "Copy" / "Mov"
    const char* message;  // "copy" / "mov"
};

constexpr Words COPY_WORDS = {"Copy", "Copy", "copy"};
constexpr Words MOVE_WORDS = {"Move", "Mov", "mov"};

// One copy or move: what was asked and what became of each file.
struct CopyState {
    const Words* words = &COPY_WORDS;
    bool moving = false;
    bool marked = false;
    bool device = false;
    bool overwrite_all = false;
    std::string device_name; // what the typed destination names: PRN is LPT1
    std::string destination_dir;
    std::string single_destination;
    int counter = 0;
    int failed = 0;             // copies the interpreter could not make
    int changed = 0;            // copied as read while they were written to
    int reason = DOS_OK;        // why the first copy failed or changed
    bool other_reasons = false; // and a later one for another reason
    bool stopped = false;       // by Esc or Ctrl-C between two marked files
    // What a move may delete, each as its file stood when it was copied.
    std::unordered_map<const FileEntry*, DosFileStamp> copied;
    // What a move renamed into place: gone from here, nothing to delete.
    std::vector<FileEntry*> renamed;
    int64_t renamed_bytes = 0;
    bool space_checked = false; // before the first file a move copies
};

CopyState state;

void clear_bottom()
{
    clear_row(bottom_row());
    set_cursor(bottom_row(), 1);
}

void show_progress()
{
    set_cursor(bottom_row(), PROGRESS_COLUMN);
    print_formatted("%sing...%d", state.words->progress, state.counter);
}

void note_reason(int status)
{
    if (state.reason == DOS_OK) {
        state.reason = status;
    } else if (status != state.reason) {
        state.other_reasons = true;
    }
}

// ": disk full" for a message about the files that went wrong.
std::string reason_text()
{
    if (state.reason == DOS_OK) {
        return "";
    }
    // A source that may not be read says so; every other refusal is the
    // destination's.
    return std::string(": ") +
           (state.reason == DOS_ACCESS_DENIED ? "access denied to the destination"
                                              : dos_error_reason(state.reason)) +
           (state.other_reasons ? " and more" : "");
}

// A refusal: one file stops the operation; among marked files the user
// may go on with the next. True to go on.
bool refuse(const std::string& text)
{
    clear_bottom();
    if (!state.marked) {
        message_wait_key("%s", text.c_str());
        return false;
    }
    return ask_yes_no((text + " Continue ? ").c_str(), "(Yes/No)") == 'Y';
}

// The directories of the destination that do not exist yet, level by level.
int make_missing_levels()
{
    const std::string& dir = state.destination_dir;
    for (size_t at = dir.find('\\', 3); at != std::string::npos; at = dir.find('\\', at + 1)) {
        std::string level = dir.substr(0, at);
        DosFound found{};
        if (level.size() <= 2 ||
            dos_find_one((level + "\\*.*").c_str(), DOS_SEARCH_ALL, found) == DOS_OK) {
            continue;
        }
        int rc = dos_make_dir(level.c_str());
        if (rc != DOS_OK) {
            // A name that cannot be a directory here is the user's to mend;
            // a directory the file system refuses says why.
            bool bad_name = rc == DOS_PATH_NOT_FOUND || rc == DOS_NAME_TOO_LONG ||
                            !device_of(level).empty() ||
                            dos_find_one(level.c_str(), DOS_SEARCH_ALL, found) == DOS_OK;
            if (bad_name) {
                message_wait_key(" Bad directory name (%s)!", level.c_str());
            } else {
                message_wait_key(" Cannot make directory %s: %s!", level.c_str(),
                                 dos_error_reason(rc));
            }
            return -1;
        }
    }
    return 1;
}

// Where one file goes: a device, a typed name, or a directory (ending in a
// backslash), where the copy keeps the file's own host name.
std::string destination_for()
{
    if (state.device) {
        return state.device_name;
    }
    return state.marked ? state.destination_dir : state.single_destination;
}

enum class Renamed { DONE, COPY, STOP };

// A move within one file system renames the file, which needs no room and
// leaves nothing to delete; another is copied, once the room for the files
// not yet moved is known to be free. A read-only file is copied and then
// kept, as its delete refuses it.
Renamed move_by_rename(FileEntry& e, const std::string& source, const std::string& destination,
                       bool replace)
{
    if ((entry_attributes(e) & DOS_READ_ONLY) == 0) {
        int rc = dos_move_file(source.c_str(), destination.c_str(), replace);
        if (rc == DOS_OK) {
            state.renamed.push_back(&e);
            state.renamed_bytes += e.size;
            return Renamed::DONE;
        }
        if (rc != DOS_NOT_SAME_DEVICE) {
            ++state.failed;
            note_reason(rc);
            return Renamed::DONE;
        }
    }
    if (!state.space_checked) {
        state.space_checked = true;
        if (check_free_space(path_drive, state.renamed_bytes) < 0) {
            return Renamed::STOP;
        }
    }
    return Renamed::COPY;
}

// Copies one entry; false when the operation stops.
bool copy_entry(FileEntry& e)
{
    std::string destination = destination_for();
    if (state.marked) {
        ++state.counter;
        show_progress();
    } else {
        state.counter = 1;
    }
    std::string source;
    if (!locate_entry(e, source)) {
        ++state.failed;
        return true;
    }
    if (!state.device) {
        if (entry_attributes(e) & (DOS_SYSTEM | DOS_HIDDEN)) {
            return refuse(std::string(" Attributes prevent ") + state.words->message +
                          "ing of file " + source + ".");
        }
        // The file the copy will write, whatever letters its name has.
        std::string target = destination;
        bool wild = destination.find_first_of("*?") != std::string::npos;
        DosFound found{};
        bool exists = false;
        if (wild) {
            exists = dos_find_one(destination.c_str(), DOS_SEARCH_ALL, found) == DOS_OK;
        } else if (dos_copy_target(source.c_str(), destination.c_str(), target, exists) != DOS_OK) {
            target = destination;
        }
        // Two names of one file (another mount, a link, an alias) are caught
        // before anything is opened for writing.
        if (source == target || (!wild && dos_same_file(source.c_str(), target.c_str()))) {
            return refuse(" File can not copied onto itself (" + source + ")!");
        }
        if (!state.overwrite_all && exists) {
            clear_bottom();
            std::string q = " File " + target + " exists. Overwrite ? ";
            char answer = ask_yes_no(q.c_str(), "(Yes/No/All/Quit)");
            if (answer == 'N') {
                return true;
            }
            if (answer == 'A') {
                state.overwrite_all = true;
            } else if (answer != 'Y') {
                return false;
            }
        }
        if (state.moving && !wild) {
            Renamed renamed = move_by_rename(e, source, destination, exists);
            if (renamed != Renamed::COPY) {
                return renamed == Renamed::DONE;
            }
        }
    }
    show_progress();
    // Taken before the copy reads it: a write after this moment either
    // shows in what the copy reads or keeps the source of a move.
    DosFileStamp before{};
    if (!dos_path_stamp(source.c_str(), before)) {
        ++state.failed;
        note_reason(DOS_FILE_NOT_FOUND);
        return true;
    }
    // The interpreter is ours: the line goes whole, however long its paths,
    // to the code COMMAND.COM runs, here in this process, so that a
    // thousand files are not a thousand programs started.
    std::string command = "COPY " + source + " " + destination + " > NUL";
    long module_calls = host_calls_count_from(0);
    int status = interpreter_run(command.c_str());
    host_calls_count_from(module_calls);
    if (status == DOS_OK) {
        state.copied.emplace(&e, before);
        return true;
    }
    // A source written to meanwhile was copied as read; a move keeps it, so
    // that nothing written to it is lost.
    if (status == DOS_SOURCE_CHANGED) {
        ++state.changed;
    } else {
        ++state.failed;
        note_reason(status);
    }
    return true;
}

int ask_destination(std::string& answer)
{
    char question[160];
    if (state.marked) {
        snprintf(question, sizeof question, " %s %d marked file%s to ? ", state.words->question,
                 marked_count, marked_count > 1 ? "s" : "");
    } else {
        snprintf(question, sizeof question, " %s %s to ? ", state.words->question,
                 entry_path(*current_entry).c_str());
    }
    // A long source path gives way to the field, down to a field that
    // holds a path of its own.
    int width = std::clamp(79 - static_cast<int>(strlen(question)), DESTINATION_MIN, 64);
    prompt_answer[0] = '\0';
    prompt_line(question, prompt_answer, width, Field::TEXT);
    answer = prompt_answer;
    return answer.empty() ? -1 : 1;
}

// The destination of one file, from what resolve_path left: a typed name,
// else the directory.
std::string single_destination()
{
    std::string name = path_name;
    std::string ext = path_ext;
    if ((name == "*" && ext == ".*") || (name.empty() && ext.empty())) {
        return state.destination_dir;
    }
    return state.destination_dir + name + ext;
}

// Checks and prepares a path destination; -1 when the operation stops.
int prepare_path(const std::string& answer, CopyMode mode, bool& same_dir)
{
    // A move knows whether it needs room only when a rename fails.
    if (resolve_path(answer.c_str()) < 0 ||
        (mode == CopyMode::COPY && check_free_space(path_drive) < 0)) {
        return -1;
    }
    clear_bottom();
    state.destination_dir = std::string(path_drive) + path_dir;
    // A directory the module could not list is not copied into either.
    if (!dos_dir_listable(state.destination_dir)) {
        say_path_too_long(state.destination_dir);
        return -1;
    }
    same_dir = strcasecmp(state.destination_dir.c_str(), data_path) == 0;
    if (mode == CopyMode::MOVE && same_dir) {
        message_wait_key(" Files can not be moved to the same directory!");
        return -1;
    }
    state.single_destination = single_destination();
    bool into_dir = state.marked || state.single_destination == state.destination_dir;
    std::string pattern = into_dir ? state.destination_dir + "*.*" : state.single_destination;
    DosFound found{};
    if (dos_find_one(pattern.c_str(), DOS_SEARCH_ALL, found) != DOS_OK &&
        make_missing_levels() < 0) {
        return -1;
    }
    set_cursor(bottom_row(), PROGRESS_COLUMN);
    print_formatted("%sing...", state.words->progress);
    return 1;
}

// A move would delete files that only a printer or a port then holds, and
// the console is the screen the module itself draws on; true after saying so.
bool device_refused(CopyMode mode)
{
    if (mode == CopyMode::MOVE) {
        message_wait_key(" Files can not be moved to a device!");
        return true;
    }
    if (state.device_name == "CON") {
        message_wait_key(" Files can not be copied to the console!");
        return true;
    }
    return false;
}

// Said once, after the walk: a copy that failed is never passed over, and a
// move that runs to its end tells how many files stay where they were.
void report_failures(CopyMode mode, bool ran_to_end)
{
    if (state.stopped) {
        int done = static_cast<int>(state.copied.size() + state.renamed.size()) +
                   (mode == CopyMode::COPY ? state.changed : 0);
        std::string failed = state.failed > 0 ? ", " + std::to_string(state.failed) +
                                                        " could not be" + reason_text()
                                              : std::string();
        message_wait_key(" %s stopped by the user: %d of %d files copied%s!", state.words->question,
                         done, marked_count, failed.c_str());
        return;
    }
    bool moving = mode == CopyMode::MOVE && ran_to_end;
    int not_done = moving ? (state.marked ? marked_count : 1) -
                                    static_cast<int>(state.copied.size() + state.renamed.size())
                          : state.failed;
    // A move keeps the sources written to while they were copied: that is
    // their reason when no copy failed.
    if (moving && state.changed > 0) {
        note_reason(DOS_SOURCE_CHANGED);
    }
    if (not_done > 0) {
        message_wait_key(" %d file%s could not be %s%s!", not_done, not_done > 1 ? "s" : "",
                         moving ? "moved" : "copied", reason_text().c_str());
    } else if (state.changed > 0) {
        message_wait_key(" %d file%s changed while copied: copied as read!", state.changed,
                         state.changed > 1 ? "s" : "");
    }
}

} // namespace

char ask_yes_no(const char* question, const char* hint)
{
    clear_row(bottom_row());
    set_cursor(bottom_row(), 1);
    if (!prompt_line(question, yes_no_answer, 1, Field::TEXT, hint)) {
        snprintf(yes_no_answer, sizeof yes_no_answer, "N"); // Esc says no
    }
    upcase_name(yes_no_answer);
    clear_row(bottom_row());
    return yes_no_answer[0];
}

int check_free_space(const char* drive, int64_t moved_bytes)
{
    int64_t needed = (marked_count > 0 ? marked_bytes : current_entry->size) - moved_bytes;
    uint64_t free_bytes = 0, total = 0;
    if (dos_free_space(drive[0] - 'A', free_bytes, total) != DOS_OK) {
        message_wait_key(" Invalid drive! (%s)", drive);
        return -1;
    }
    if (free_bytes < static_cast<uint64_t>(std::max<int64_t>(needed, 0))) {
        message_wait_key(" Not enough space on drive %s!", drive);
        return -1;
    }
    return 1;
}

int copy_or_move(CopyMode mode)
{
    clear_prompt_line();
    state = {};
    state.words = mode == CopyMode::MOVE ? &MOVE_WORDS : &COPY_WORDS;
    state.moving = mode == CopyMode::MOVE;
    state.marked = marked_count > 0;
    if (!state.marked && is_directory(*current_entry)) {
        return -1;
    }
    std::string answer;
    if (ask_destination(answer) < 0) {
        return -1;
    }
    bool same_dir = false;
    state.device_name = device_of(answer);
    state.device = !state.device_name.empty();
    if (state.device) {
        clear_bottom();
        if (device_refused(mode)) {
            return -1;
        }
    } else if (prepare_path(answer, mode, same_dir) < 0) {
        return -1;
    }
    yes_no_answer[0] = 'Y';
    yes_no_answer[1] = '\0';
    bool went_on = true;
    if (state.marked) {
        // The file in progress is done whole; a stop comes between files.
        for (int i = 0; i < entry_count && went_on && !state.stopped; ++i) {
            if (!(file_table[i].flags & FE_MARKED)) {
                continue;
            }
            state.stopped = state.counter > 0 && stop_key_next();
            if (!state.stopped) {
                went_on = copy_entry(file_table[i]);
            }
        }
        // Each count reaches the screen at the look for a stop key before the
        // next file; the last is drawn here, as the operation ends.
        render_flush();
    } else {
        went_on = copy_entry(*current_entry);
    }
    report_failures(mode, went_on);
    if (!went_on) {
        return -1;
    }
    return state.device ? 0 : same_dir ? 1 : 0;
}

int move_files()
{
    // A stopped move deletes nothing: the copies made so far stay. Only
    // files that were copied are deleted, and only while unchanged since: a
    // full disk, a refused target, a skipped file or a write made after the
    // copy must never cost the source. The others stay marked for the user
    // to see.
    int deleted = 0;
    if (copy_or_move(CopyMode::MOVE) >= 0 && !state.copied.empty()) {
        deleted = delete_moved([](const FileEntry& e) -> const DosFileStamp* {
            auto it = state.copied.find(&e);
            return it != state.copied.end() ? &it->second : nullptr;
        });
    }
    // What was renamed is gone from here, a stopped move's too.
    return leave_list(state.renamed) | deleted;
}

} // namespace fh
