// The file table of the current selection: reading a directory into it, the
// counters the screen and the commands use, and the page index.
#pragma once
#include <cstdint>
#include <string>

#include "platform/dos_files.h"

namespace fh {

constexpr uint8_t FE_GROUPED = 0x01;
constexpr uint8_t FE_MARKED = 0x02;
constexpr uint8_t FE_DELETED = 0x04;
// Its hidden, system and archive bits are still to be read: entry_attributes.
constexpr uint8_t FE_ATTRIBUTES_UNREAD = 0x08;
// A symbolic link listed as itself (its target is missing or off the drive).
constexpr uint8_t FE_LINK_ITSELF = 0x10;

// file_type codes: what showing the entry does.
constexpr int FT_DIRECTORY = 0;
constexpr int FT_TEXT = 1;
constexpr int FT_DATA = 2;
constexpr int FT_GRAPHICS = 3;
constexpr int FT_ZIP = 4;
constexpr int FT_LZH = 5;
constexpr int FT_MATRIX = 6;
constexpr int FT_DROVO = 7;

// One file or directory found. The widest fields come first, so that the
// record, of which a Where list holds one per match, carries no padding
// between them. Its texts belong to the table and live as long as it does.
struct FileEntry {
    int64_t size;    // true size: DOS's 32 bits cannot show today's files
    char* summary;   // at least one character
    char* directory; // Where results only, else null
    char* long_name; // the file's own name when it is not `name` as it stands, else null
    DosFileId id;    // the file it was read as
    // Both count up to the number of entries read, which a Where list does
    // not bound: 16 bits would wrap the order past 65,535 entries.
    int32_t search_order;
    int32_t group_key;
    uint16_t spelling; // the search's, for reading the attributes later
    uint8_t year;      // years since 1900: DOS dates end in 2107
    uint8_t file_type;
    uint8_t month, day, hour, minute, second;
    char name[13];
    uint8_t attrib; // read through entry_attributes where it is shown or acted on
    uint8_t flags;
};

static_assert(sizeof(FileEntry) == 80, "a large list holds tens of thousands");

} // namespace fh

namespace fh {

// Written by the directory read (load_directory, free_file_table), by
// Where as it loads its results, by init_settings at start-up and, for
// entry_count, by remove_entry; read by every browser command.
extern FileEntry* file_table;
extern int entry_count;   // live entries, first in the table
extern int table_records; // live and deleted
extern int read_count;
extern int dir_count;
extern int file_seq;
extern int64_t largest_size;
extern int size_width;
extern char current_filespec[64];
// page_index[k] is the entry painted on list row k; cursor_row holds the cursor.
extern FileEntry** page_index;
extern int cursor_row;
extern FileEntry* current_entry;
extern FileEntry* page_top;

inline bool is_directory(const FileEntry& e)
{
    return (e.attrib & DOS_DIRECTORY) != 0;
}

// The DOS attributes of the entry, read now if the directory's search left
// them to be read when wanted.
uint8_t entry_attributes(FileEntry& entry);

// Takes a deleted file or removed directory out of the list: it counts no
// more, and the next sort moves it behind the live entries.
void remove_entry(FileEntry& entry);

// The last live entry of the table.
inline FileEntry* last_entry()
{
    return file_table + entry_count - 1;
}

// Most entries one list holds: its counts are 16-bit.
constexpr int FILE_TABLE_MAX = 32767;

// The selection of the activated line's argument (or the default); 1 or -1.
int select_initial();
// Resolves a typed filespec, makes it current_filespec and its drive and
// directory current; 1 or -1 after a message.
int select_filespec(const char* filespec);
// Makes drive ("C:") and directory ("\DATA\") current and data_path follow; 1 or -1.
int change_drive_dir(const char* drive, const char* directory);
// The bottom-row message of a failed search for `path`.
void report_find_error(int code, const char* path);
// " Path longer than 63 characters (...)!" for a path DOS cannot name; -1.
int report_path_too_long(const std::string& path);
// Begins reading current_filespec for load_directory while the caller
// waits for a key; load_directory takes what was read while it still holds.
void read_directory_ahead();
// Reads current_filespec into the file table: entries read, 0, or -1.
int load_directory();
// Adds the entry of a search result to the collection; `directory` is the
// searched directory for Where results, null otherwise. 1, or -1 after a message.
int add_entry(const DosFound& found, const char* directory);
// Builds file_table from the collected entries; 1 or -1 after a message.
int finish_file_table();
void free_file_table();
// The file type of .TUT files: drovo when the tutor program is recent enough.
void setup_tutor_type();
// The directory an entry lives in: its own for a Where result, else the
// list's data_path; and its full DOS path.
const char* entry_directory(const FileEntry& entry);
std::string entry_path(const FileEntry& entry);
// The full DOS path that leads to the file an entry was read as, now: an
// alias that passed to another number is followed (and the entry takes
// it). False after a message when the name leads to no file or another
// one: an operation then leaves the entry alone.
bool locate_entry(FileEntry& entry, std::string& path);
// The entry takes the file its name leads to now, as it stands: after a
// program the user started on it saved it anew (a new file renamed over
// the old one).
void renew_entry(FileEntry& entry);
// A typed path (upper case) made whole: a bare drive lists its current
// directory, a wildcard whose last level has no dot gets ".*", and a path
// without a drive is taken from data_path (its drive alone for one
// beginning with "\").
std::string complete_filespec(std::string typed);
// The file type a name gets from its extension.
int file_type_of(const char* name);

} // namespace fh
