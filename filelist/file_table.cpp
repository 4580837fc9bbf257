#include "filelist/file_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <malloc.h>

#include "browser/browse_screen.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "fileops/summaries.h"
#include "frame/host_link.h"
#include "frame/module_main.h"
#include "frame/sheet.h"
#include "platform/dos_files.h"

namespace fh {

FileEntry* file_table = nullptr;
int entry_count = 0;
int table_records = 0;
int read_count = 0;
int dir_count = 0;
int file_seq = 0;
int64_t largest_size = 0;
int size_width = 1;
char current_filespec[64];
FileEntry** page_index = nullptr;
int cursor_row = 0;
FileEntry* current_entry = nullptr;
FileEntry* page_top = nullptr;

namespace {

constexpr int TUTOR_NEW_YEAR = 1995;
constexpr int TUTOR_NEW_MONTH = 6;

struct Extension {
    std::string_view text;
    int code;
};

// The texts of a table's entries, copied one after another into blocks
// of a fixed size: one allocation for every few hundred texts rather than
// one each, all freed with the table. Fixed blocks waste at most one
// block's tail, where doubling ones could leave half the last unused.
class TextPool {
  public:
    // A copy of `text`, or null when memory ran out.
    char* copy(const char* text)
    {
        size_t n = strlen(text) + 1;
        if (n > room_) {
            size_t size = std::max(n, BLOCK);
            char* block = new (std::nothrow) char[size];
            if (block == nullptr) {
                return nullptr;
            }
            try {
                blocks_.emplace_back(block);
            } catch (const std::bad_alloc&) {
                delete[] block;
                return nullptr;
            }
            free_ = block;
            room_ = size;
        }
        char* copied = free_;
        memcpy(copied, text, n);
        free_ += n;
        room_ -= n;
        return copied;
    }

  private:
    static constexpr size_t BLOCK = 16384;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    size_t room_ = 0;
};

struct TableState {
    Extension extensions[8] = {{".TUT", FT_TEXT},   {".EDT", FT_TEXT}, {".QDA", FT_DATA},
                               {".MAT", FT_MATRIX}, {".M", FT_MATRIX}, {".SPX", FT_GRAPHICS},
                               {".ZIP", FT_ZIP},    {".LZH", FT_LZH}};
    // The collection, in search order, and its texts; they become the
    // table's when it is finished.
    std::vector<FileEntry> collected;
    TextPool collected_texts;
    std::vector<FileEntry> table; // what file_table points into
    TextPool table_texts;
    bool truncated = false; // more entries than one list holds
};

TableState state;

// The summary of most entries, shared rather than allocated for each: a
// large directory holds mostly files without one.
char blank_summary[] = " ";

// Assigning {} to a vector would only empty it and keep its room.
void release_collection()
{
    state.collected = std::vector<FileEntry>();
    state.collected_texts = {};
}

int digits_of(int64_t n)
{
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

// The parts of a full path: drive "C:", directory "\X\", name, extension ".E".
struct PathParts {
    std::string drive, dir, name, ext;
};

PathParts split_path(const std::string& p)
{
    PathParts parts;
    size_t slash = p.rfind('\\');
    parts.drive = p.substr(0, 2);
    parts.dir = p.substr(2, slash - 1);
    std::string file = p.substr(slash + 1);
    size_t dot = file.find('.');
    parts.name = file.substr(0, dot);
    parts.ext = dot == std::string::npos ? "" : file.substr(dot);
    return parts;
}

// The count of entries read so far, at the header's right end, as "  %5d"
// would print it: written for every entry of a large directory, so built
// here rather than formatted. A Where list can pass 99999 entries: the
// count then takes more room.
void paint_running_count(int count)
{
    char text[16];
    char* end = text + sizeof text;
    char* at = end;
    do {
        *--at = static_cast<char>('0' + count % 10);
        count /= 10;
    } while (count > 0);
    while (end - at < 5) {
        *--at = ' ';
    }
    *--at = ' ';
    *--at = ' ';
    write_at(at, static_cast<int>(end - at), COLOUR_CURSOR_ROW, 1, 72);
}

// A search that tells only whether anything matches, and the first match.
int find_any(const std::string& pattern, DosFound& found)
{
    return dos_find_one(pattern.c_str(), DOS_SEARCH_ALL, found);
}

int fail_search(int code, const std::string& path)
{
    report_find_error(code, path.c_str());
    return -1;
}

} // namespace

uint8_t entry_attributes(FileEntry& entry)
{
    if ((entry.flags & FE_ATTRIBUTES_UNREAD) != 0) {
        entry.attrib = dos_found_attributes(entry_directory(entry), entry.name, entry.long_name,
                                            entry.spelling, entry.id, entry.attrib);
        entry.flags &= static_cast<uint8_t>(~FE_ATTRIBUTES_UNREAD);
    }
    return entry.attrib;
}

void remove_entry(FileEntry& entry)
{
    --entry_count;
    entry.flags |= FE_DELETED;
}

const char* entry_directory(const FileEntry& entry)
{
    return entry.directory != nullptr ? entry.directory : data_path;
}

std::string entry_path(const FileEntry& entry)
{
    return std::string(entry_directory(entry)) + entry.name;
}

bool locate_entry(FileEntry& entry, std::string& path)
{
    if (strcmp(entry.name, "..") == 0) {
        path = entry_path(entry); // the way up, whatever is there
        return true;
    }
    if (dos_name_now(entry_directory(entry), entry.name, entry.long_name, entry.id, path) !=
        DOS_OK) {
        message_wait_key(" %s is no longer the file listed!", entry_path(entry).c_str());
        return false;
    }
    snprintf(entry.name, sizeof entry.name, "%s", path.c_str() + path.rfind('\\') + 1);
    return true;
}

std::string complete_filespec(std::string typed)
{
    bool wild = typed.find_first_of("*?") != std::string::npos;
    // Only the last level says whether the name has an extension: the dot
    // of a directory above it (C:\OLD.DIR\*) does not.
    size_t level = typed.find_last_of("\\/:");
    bool dotted = typed.find('.', level == std::string::npos ? 0 : level + 1) != std::string::npos;
    // A drive, or a host path, says where it is.
    bool host_path = !typed.empty() && typed[0] == '/';
    if (typed.find(':') != std::string::npos || host_path) {
        if (typed.size() == 2 && !host_path) {
            typed += "*.*";
        }
        return wild && !dotted ? typed + ".*" : typed;
    }
    if (wild && !dotted) {
        typed += ".*";
    }
    return !typed.empty() && typed[0] == '\\' ? std::string(1, data_path[0]) + ":" + typed
                                              : std::string(data_path) + typed;
}

int file_type_of(const char* name)
{
    // The extension's first appearance must end the name. Each extension's
    // only dot leads it, so only the name's text from its last dot can be
    // one, and almost no name's is.
    const char* dot = strrchr(name, '.');
    if (dot == nullptr) {
        return FT_TEXT;
    }
    std::string_view ending = dot;
    for (const Extension& x : state.extensions) {
        if (ending == x.text) {
            return std::string_view(name).find(x.text) == static_cast<size_t>(dot - name) ? x.code
                                                                                          : FT_TEXT;
        }
    }
    return FT_TEXT;
}

int report_path_too_long(const std::string& path)
{
    message_wait_key(" Path longer than %d characters (%.40s...)!", DOS_PATH_MAX, path.c_str());
    return -1;
}

void report_find_error(int code, const char* path)
{
    if (code == DOS_FILE_NOT_FOUND) {
        message_wait_key(" No files found (%s)!", path);
    } else if (code == DOS_ACCESS_DENIED) {
        message_wait_key(" Can not read directory %s: %s!", path, dos_error_reason(code));
    } else {
        message_wait_key(" Bad path or device not ready (%s)!", path);
    }
}

int select_initial()
{
    if (command_word_count > 1) {
        snprintf(current_filespec, sizeof current_filespec, "%s", command_words[1]);
        // A host path may be longer than the DOS path it leads to.
        if (command_words[1][0] == '/') {
            return select_filespec(command_words[1]);
        }
        if (strlen(command_words[1]) > DOS_PATH_MAX) {
            return report_path_too_long(command_words[1]);
        }
    }
    return select_filespec(current_filespec);
}

int select_filespec(const char* filespec)
{
    char w[256];
    snprintf(w, sizeof w, "%s", filespec);
    upcase_name(w);
    if (w[0] == '\0') {
        return fail_search(DOS_PATH_NOT_FOUND, filespec);
    }
    std::string p;
    int rc = dos_full_path(complete_filespec(w), p);
    if (rc != DOS_OK) {
        if (p.size() > DOS_PATH_MAX) {
            return report_path_too_long(p);
        }
        return fail_search(DOS_PATH_NOT_FOUND, filespec);
    }
    PathParts parts = split_path(p);
    DosFound found{};
    if (parts.ext.empty()) {
        std::string t = parts.name.empty() ? p + "*.*" : p + "\\*.*";
        if (t.size() > DOS_PATH_MAX) {
            return report_path_too_long(t);
        }
        bool not_ready = false;
        rc = watching_hard_error(not_ready, [&] { return find_any(t, found); });
        // A directory that is there but not ready or not readable says
        // so; any other failure may still be a file of that name.
        if (rc == DOS_OK) {
            p = t;
        } else if (not_ready || rc == DOS_ACCESS_DENIED || (rc = find_any(p, found)) != DOS_OK) {
            return fail_search(rc, p);
        }
    } else {
        rc = find_any(p, found);
        if (rc != DOS_OK) {
            return fail_search(rc, p);
        }
        if (p.find_first_of("*?") == std::string::npos && (found.attrib & DOS_DIRECTORY)) {
            p += "\\*.*";
        }
    }
    if (p.size() > DOS_PATH_MAX) {
        return report_path_too_long(p);
    }
    snprintf(current_filespec, sizeof current_filespec, "%s", p.c_str());
    parts = split_path(p);
    return change_drive_dir(parts.drive.c_str(), parts.dir.c_str());
}

int change_drive_dir(const char* drive, const char* directory)
{
    if (dos_set_drive(drive[0] - 'A') != DOS_OK) {
        message_wait_key(" Can't change to drive %s!", drive);
        return -1;
    }
    std::string d = directory;
    if (d.size() > 2 && d.back() == '\\') {
        d.pop_back();
    }
    if (dos_change_dir(d.c_str()) != DOS_OK) {
        message_wait_key(" Can't change to directory %s!", d.c_str());
        return -1;
    }
    snprintf(data_path, 64, "%s%s", drive, directory);
    show_header("");
    return 1;
}

namespace {

// The length of a summary made in a buffer of blanks, without its trailing
// ones; its first character stays.
int unpadded_length(const char* summary)
{
    int end = static_cast<int>(strlen(summary));
    while (end > 1 && summary[end - 1] == ' ') {
        --end;
    }
    return end;
}

// Reads the summaries of the host's files while the search asks about them,
// on its threads, relative to the directory: a large directory of them
// would otherwise be read file by file, each by its full path, after the search.
class SummaryReader final : public DosFileReader {
  public:
    bool wants(const char* name) const override
    {
        return has_summary(name);
    }

    void read(int fd, DosFound& found, char* summary) const override
    {
        FileEntry e{};
        memcpy(e.name, found.name, sizeof e.name);
        e.file_type = static_cast<uint8_t>(file_type_of(e.name));
        memset(summary, ' ', DOS_READER_TEXT_ROOM - 1);
        summary[DOS_READER_TEXT_ROOM - 1] = '\0';
        make_summary_from(fd, e, summary, 80 - base_width);
        // Kept without its padding: thousands of them are held until the
        // list is built.
        summary[unpadded_length(summary)] = '\0';
        found.header_code = e.file_type;
    }
};

// Shared by the directory read and the one begun ahead of it, which must
// name the same reader.
const SummaryReader SUMMARY_READER;

// The most entries of a listed directory whose names stay kept.
constexpr size_t NAMES_KEPT_MOST = 10000;

// One more than a list holds: "." is found but not listed.
constexpr size_t SEARCH_MOST = static_cast<size_t>(FILE_TABLE_MAX) + 1;

// What a listed directory's search finds: everything, its attributes read
// for the entries shown or acted on.
constexpr int LISTED = DOS_SEARCH_ALL | DOS_ATTRIBUTES_LATER;

} // namespace

void read_directory_ahead()
{
    dos_find_ahead(current_filespec, LISTED, &SUMMARY_READER, SEARCH_MOST);
}

int load_directory()
{
    file_seq = 1;
    largest_size = 0;
    read_count = dir_count = entry_count = table_records = 0;
    state.truncated = false;
    DosSearch search;
    int rc = dos_find_first(current_filespec, LISTED, search, &SUMMARY_READER, SEARCH_MOST);
    if (rc != DOS_OK) {
        return 0;
    }
    // The search found them all at once: the collection takes its size
    // once, and becomes the table without a copy.
    try {
        state.collected.reserve(
                std::min(search.entries.size(), static_cast<size_t>(FILE_TABLE_MAX)));
    } catch (const std::bad_alloc&) {
        report_out_of_memory();
        return -1;
    }
    do {
        if (read_count == FILE_TABLE_MAX) {
            state.truncated = true;
            break;
        }
        if (add_entry(search.found, nullptr) < 0) {
            release_collection();
            return -1;
        }
    } while (dos_find_next(search) == DOS_OK);
    state.truncated = state.truncated || search.more > 0;
    if (finish_file_table() < 0) {
        return -1;
    }
    size_t found = search.entries.size() + search.more;
    search = {};
    // The table now holds what the list shows of each entry. A large
    // directory's names, kept to speed up the next search there, would
    // weigh half as much again as its table; read anew they cost about a
    // microsecond an entry, once, at the next command that looks a file up.
    dos_forget_names(current_filespec, NAMES_KEPT_MOST);
    // What the search and the collection held is free now but stays with the
    // process unless handed back: a large directory's would outweigh the table.
    malloc_trim(0);
    if (state.truncated) {
        message_wait_key(" Only the first %d of %zu entries are listed!", FILE_TABLE_MAX, found);
    }
    return read_count;
}

namespace {

// What the summary column shows of an entry without a summary: its host
// name where that is not its DOS name (`long_name`, or null), and where a
// link leads.
std::string host_name_text(const char* long_name, const std::string& link_target)
{
    std::string shown = long_name != nullptr ? dos_long_name_text(long_name) : "";
    if (!link_target.empty()) {
        shown += (shown.empty() ? "-> " : " -> ") + dos_long_name_text(link_target.c_str());
    }
    return shown;
}

// What a search tells of a file: its attributes, size, time and identity.
void take_found(FileEntry& e, const DosFound& found)
{
    e.attrib = found.attrib;
    e.spelling = found.spelling;
    e.flags = static_cast<uint8_t>(found.attributes_unread ? e.flags | FE_ATTRIBUTES_UNREAD
                                                           : e.flags & ~FE_ATTRIBUTES_UNREAD);
    e.flags = static_cast<uint8_t>(found.link_itself ? e.flags | FE_LINK_ITSELF
                                                     : e.flags & ~FE_LINK_ITSELF);
    e.size = found.size;
    e.year = static_cast<uint8_t>((found.date >> 9) + 80);
    e.month = (found.date >> 5) & 15;
    e.day = found.date & 31;
    e.hour = found.time >> 11;
    e.minute = (found.time >> 5) & 63;
    e.second = static_cast<uint8_t>((found.time & 31) * 2);
    e.id = found.id;
}

} // namespace

void renew_entry(FileEntry& entry)
{
    DosFound found;
    if (dos_find_one(entry_path(entry).c_str(), DOS_SEARCH_ALL, found) == DOS_OK &&
        strcmp(found.name, entry.name) == 0) {
        take_found(entry, found);
    }
}

int add_entry(const DosFound& found, const char* directory)
{
    bool is_dir = (found.attrib & DOS_DIRECTORY) != 0;
    if (is_dir && found.name[0] == '.' && found.name[1] != '.') {
        return 1;
    }
    FileEntry* e = nullptr;
    try {
        e = &state.collected.emplace_back();
    } catch (const std::bad_alloc&) {
        report_out_of_memory();
        return -1;
    }
    paint_running_count(read_count + 1);
    memcpy(e->name, found.name, sizeof e->name);
    take_found(*e, found);
    if (is_dir) {
        ++dir_count;
        e->search_order = 1;
        e->file_type = FT_DIRECTORY;
    } else {
        e->search_order = ++file_seq;
        largest_size = std::max(largest_size, e->size);
        // The reader made the type of a file it read, with its summary.
        e->file_type =
                static_cast<uint8_t>(found.header_read ? found.header_code : file_type_of(e->name));
    }
    TextPool& texts = state.collected_texts;
    if (!found.long_name.empty() &&
        (e->long_name = texts.copy(found.long_name.c_str())) == nullptr) {
        report_out_of_memory();
        return -1;
    }
    // Where finds a directory's matches one after another: they share its text.
    const FileEntry* previous = state.collected.size() > 1 ? &state.collected.end()[-2] : nullptr;
    if (directory != nullptr && previous != nullptr && previous->directory != nullptr &&
        strcmp(previous->directory, directory) == 0) {
        e->directory = previous->directory;
    } else if (directory != nullptr && (e->directory = texts.copy(directory)) == nullptr) {
        report_out_of_memory();
        return -1;
    }
    char summary[257];
    int width = 80 - base_width;
    int end = 1;
    summary[0] = ' ';
    // Most files have no summary: what their name promises none is blank
    // without being made.
    // A link listed as itself leads nowhere on the drive: nothing is read through it.
    if (found.header_read || (!is_dir && !found.link_itself && has_summary(e->name))) {
        memset(summary, ' ', 256);
        summary[256] = '\0';
        if (found.header_read) {
            memcpy(summary, found.header.c_str(), found.header.size() + 1);
        } else {
            make_summary(*e, summary, width);
        }
        end = unpadded_length(summary);
    }
    // Without a summary, the host's own name tells an entry from its
    // neighbours, and a link says where it leads.
    if (end <= 1 && summary[0] == ' ' && width > 0 && (e->long_name != nullptr || found.link)) {
        std::string target = found.link ? dos_link_text(entry_directory(*e), found) : "";
        std::string shown = host_name_text(e->long_name, target);
        end = static_cast<int>(std::min(shown.size(), static_cast<size_t>(std::min(width, 256))));
        memcpy(summary, shown.data(), static_cast<size_t>(end));
    }
    summary[std::max(end, 1)] = '\0';
    if (strcmp(summary, blank_summary) == 0) {
        e->summary = blank_summary;
    } else if (e->long_name != nullptr && strcmp(summary, e->long_name) == 0) {
        e->summary = e->long_name; // an alias's own name, shown as its summary
    } else if ((e->summary = texts.copy(summary)) == nullptr) {
        report_out_of_memory();
        return -1;
    }
    ++read_count;
    return 1;
}

int finish_file_table()
{
    std::vector<FileEntry> table = std::move(state.collected);
    TextPool texts = std::move(state.collected_texts);
    release_collection();
    try {
        if (table.empty()) {
            table.emplace_back(); // a table is never null once read
        } else if (table.capacity() - table.size() > table.size() / 16) {
            table.shrink_to_fit(); // a Where list grew by doubling
        }
    } catch (const std::bad_alloc&) {
        report_out_of_memory();
        return -1;
    }
    free_file_table();
    state.table = std::move(table);
    state.table_texts = std::move(texts);
    file_table = state.table.data();
    size_width = digits_of(largest_size);
    compute_list_widths();
    entry_count = table_records = read_count;
    return 1;
}

void free_file_table()
{
    release_collection(); // what a failed read left
    state.table = std::vector<FileEntry>();
    state.table_texts = {};
    file_table = nullptr;
    entry_count = table_records = 0;
}

void setup_tutor_type()
{
    state.extensions[0].code = FT_TEXT;
    std::string program = std::string(system_path) + "KPLAY.EXE";
    DosFound found{};
    if (dos_find_one(program.c_str(), DOS_SEARCH_ALL, found) != DOS_OK) {
        return;
    }
    int year = (found.date >> 9) + 1980;
    int month = (found.date >> 5) & 15;
    if (year > TUTOR_NEW_YEAR || (year == TUTOR_NEW_YEAR && month >= TUTOR_NEW_MONTH)) {
        state.extensions[0].code = FT_DROVO;
    }
}

} // namespace fh
