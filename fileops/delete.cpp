#include "fileops/delete.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "browser/browse_screen.h"
#include "browser/command_loop.h"
#include "browser/cursor.h"
#include "console/printing.h"
#include "console/screen.h"
#include "filelist/file_table.h"
#include "fileops/copy_move.h"
#include "frame/host_link.h"
#include "frame/module_main.h"
#include "platform/dos_files.h"

namespace fh {
namespace {

constexpr int PROGRESS_COLUMN = 60;

void set_jump(const FileEntry& e)
{
    snprintf(jump_name, sizeof jump_name, "%s", e.name);
    // Outside Where mode jump_dir keeps whatever it held before.
    if (where_mode && e.directory != nullptr) {
        snprintf(jump_dir, sizeof jump_dir, "%s", e.directory);
    }
}

bool confirmed(const std::string& question)
{
    return ask_yes_no(question.c_str(), "(Yes/No)") == 'Y';
}

// A marked entry that the delete is about: with `copied_as`, one a move copied.
bool to_delete(const FileEntry& e, const CopiedAs& copied_as)
{
    return (e.flags & FE_MARKED) && (!copied_as || copied_as(e) != nullptr);
}

const DosFileStamp* unchanged_since(const FileEntry& e, const CopiedAs& copied_as)
{
    return copied_as ? copied_as(e) : nullptr;
}

// The entry the cursor goes to when the files to delete are gone.
const FileEntry& place_after_marked(FileEntry* e, const CopiedAs& copied_as)
{
    FileEntry* last = file_table + entry_count - 1;
    if (e == last) {
        while (to_delete(*e, copied_as) && e != file_table) {
            --e;
        }
    } else {
        while (to_delete(*e, copied_as) && e != last) {
            ++e;
        }
    }
    return *e;
}

int delete_marked(const CopiedAs& copied_as)
{
    int count = 0;
    for (int i = 0; i < entry_count; ++i) {
        count += to_delete(file_table[i], copied_as) ? 1 : 0;
    }
    if (count == 0) {
        return 0;
    }
    set_jump(place_after_marked(current_entry, copied_as));
    char question[96];
    snprintf(question, sizeof question, " Are you sure you want to delete %d marked file%s ? ",
             count, count > 1 ? "s" : "");
    if (!confirmed(question)) {
        return 0;
    }
    int result = 0;
    int to_meet = count;
    int records = entry_count;
    int counter = 0;
    for (int i = 0; i < records && to_meet > 0; ++i) {
        FileEntry& e = file_table[i];
        if (!to_delete(e, copied_as)) {
            continue;
        }
        --to_meet;
        set_cursor(bottom_row(), PROGRESS_COLUMN);
        print_formatted("Deleting...%d", ++counter);
        if (delete_entry(e, unchanged_since(e, copied_as)) == 1) {
            result = 1;
        }
    }
    return result;
}

int delete_current(const CopiedAs& copied_as)
{
    FileEntry& e = *current_entry;
    if (strcmp(e.name, "..") == 0) {
        return 0;
    }
    FileEntry* last = file_table + entry_count - 1;
    set_jump(&e == last ? (&e == file_table ? e : *(&e - 1)) : *(&e + 1));
    bool dir = is_directory(e);
    std::string path;
    if (!locate_entry(e, path)) {
        return 0;
    }
    std::string question = std::string(dir ? " Are you sure you want to remove directory "
                                           : " Are you sure you want to delete ") +
                           path + " ? ";
    return confirmed(question) && delete_entry(e, unchanged_since(e, copied_as)) == 1 ? 1 : 0;
}

int delete_asked(const CopiedAs& copied_as)
{
    clear_prompt_line();
    yes_no_answer[0] = 'Y';
    yes_no_answer[1] = '\0';
    current_entry = page_index[cursor_row];
    return marked_count > 0 ? delete_marked(copied_as) : delete_current(copied_as);
}

} // namespace

int delete_entry(FileEntry& entry, const DosFileStamp* unchanged_since)
{
    std::string path;
    if (!locate_entry(entry, path)) {
        return 0;
    }
    uint8_t attrib = entry_attributes(entry);
    if (attrib & DOS_READ_ONLY) {
        message_wait_key(" File %s is marked as readonly!", path.c_str());
        return 0;
    }
    if (attrib & (DOS_SYSTEM | DOS_HIDDEN)) {
        std::string question =
                " Warning! File " + path + " has System/Hidden attributes. Delete ? ";
        yes_no_answer[0] = 'N';
        yes_no_answer[1] = '\0';
        // A protected file goes only on a plain yes: an emptied field or
        // Esc keeps it.
        if (ask_yes_no(question.c_str(), "(Yes/No)") != 'Y') {
            return 0;
        }
    }
    if (is_directory(entry)) {
        int rc = dos_remove_dir(path.c_str());
        if (rc != DOS_OK) {
            // DOS refuses a directory that is not empty as any other.
            message_wait_key(" Can not remove directory %s: %s!", path.c_str(),
                             rc == DOS_ACCESS_DENIED && dos_dir_has_entries(path.c_str())
                                     ? "not empty"
                                     : dos_error_reason(rc));
            return 0;
        }
        --dir_count;
    } else {
        int rc = (entry.flags & FE_LINK_ITSELF) != 0 ? dos_remove_link(path.c_str())
                                                     : dos_delete(path.c_str(), unchanged_since);
        if (rc == DOS_SOURCE_CHANGED) {
            message_wait_key(" File %s changed after it was copied: it stays!", path.c_str());
            return 0;
        }
        if (rc != DOS_OK) {
            message_wait_key(" Can not delete file %s: %s!", path.c_str(), dos_error_reason(rc));
            return 0;
        }
        total_bytes -= entry.size;
    }
    set_mark(entry, false);
    remove_entry(entry);
    return 1;
}

int delete_files()
{
    return delete_asked({});
}

int delete_moved(const CopiedAs& copied_as)
{
    return delete_asked(copied_as);
}

int leave_list(const std::vector<FileEntry*>& moved)
{
    if (moved.empty()) {
        return 0;
    }
    for (FileEntry* e : moved) {
        total_bytes -= e->size;
        set_mark(*e, false);
        remove_entry(*e);
    }
    // The table holds what left it until it is compacted: the cursor goes
    // to the next entry that stays, else the one before.
    auto stays = [](const FileEntry& e) { return (e.flags & FE_DELETED) == 0; };
    FileEntry* at = page_index[cursor_row];
    FileEntry* end = file_table + table_records;
    FileEntry* next = std::find_if(at, end, stays);
    if (next == end) {
        auto before = std::find_if(std::make_reverse_iterator(at),
                                   std::make_reverse_iterator(file_table), stays);
        next = before.base() == file_table ? nullptr : &*before;
    }
    if (next != nullptr) {
        set_jump(*next);
    }
    return 1;
}

} // namespace fh
