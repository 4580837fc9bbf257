// The DOS file services over the drive map: directory search, current drive
// and directories, attributes, dates, free space, file handles, and the
// critical-error hook for drives that are not ready.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"

namespace fh {

constexpr uint8_t DOS_READ_ONLY = 0x01;
constexpr uint8_t DOS_HIDDEN = 0x02;
constexpr uint8_t DOS_SYSTEM = 0x04;
constexpr uint8_t DOS_LABEL = 0x08;
constexpr uint8_t DOS_DIRECTORY = 0x10;
constexpr uint8_t DOS_ARCHIVE = 0x20;
// The search mask of everything but the volume label.
constexpr int DOS_SEARCH_ALL = 0x37;
// Added to a mask that lets hidden and system entries through, so that the
// search need not tell them apart: the hidden, system and archive bits of
// the entries found are left to be read when they are wanted
// (found.attributes_unread, dos_found_attributes). Reading them is a lookup
// by name per entry, as dear as the stat; a list of thousands shows and acts
// on a few of them at a time.
constexpr int DOS_ATTRIBUTES_LATER = 0x100;

// Which file an entry found is, whatever its name: an alias is a view
// that can pass to another file when the directory changes.
struct DosFileId {
    uint64_t device = 0, inode = 0;
    bool operator==(const DosFileId&) const = default;
};

// Which file a handle or a path leads to and how it stood: what a later
// save or delete compares to find out whether the file changed meanwhile.
struct DosFileStamp {
    DosFileId id;
    int64_t size = 0;
    int64_t mtime_ns = 0, ctime_ns = 0;
    bool operator==(const DosFileStamp&) const = default;
};

struct DosFound {
    char name[13];
    uint8_t attrib;
    // How the file system spells `name`, for dos_found_attributes.
    uint16_t spelling = 0;
    int64_t size;
    uint16_t date, time; // DOS packed local date and time
    DosFileId id;
    // The host's own name when it is not `name` as it stands (an alias, or
    // the name in another case), else empty.
    std::string long_name;
    // What the search's file reader made of the file, when it read it.
    std::string header;
    int header_code = 0;
    bool header_read = false;
    // `attrib` holds only the bits known without reading the file's
    // attributes: read-only, directory, hidden for a dot file, and archive,
    // which a file has until it is told otherwise.
    bool attributes_unread = false;
    // A symbolic link (dos_link_text says where it leads). One whose target
    // is missing, or lies outside the drive, is listed as itself: a file of
    // size 0.
    bool link = false;
    bool link_itself = false;
};

// Room for what a file reader makes of a file, its ending zero included.
constexpr size_t DOS_READER_TEXT_ROOM = 257;

// Reads what the caller of a search needs from the regular files it finds,
// while the search asks about them: on the search's own threads, each file
// once, through a descriptor opened relative to the directory.
class DosFileReader {
  public:
    // Whether the file of the DOS name `name` is to be read.
    virtual bool wants(const char* name) const = 0;
    // Reads the file open as `fd` (at its start, closed by the caller): its
    // text, ended by a zero, into `text` (DOS_READER_TEXT_ROOM bytes), which
    // the search keeps as found.header, and its code into found.header_code;
    // `found` holds the rest already.
    virtual void read(int fd, DosFound& found, char* text) const = 0;

  protected:
    ~DosFileReader() = default;
};

// A search in progress: the matching entries are taken when it starts.
struct DosSearch {
    DosFound found;
    std::vector<DosFound> entries;
    size_t next = 0;
    size_t more = 0; // entries found beyond the most the search kept
};

// Starts a search for `pattern` with the attribute mask; DOS_OK with the
// first entry in search.found, or an error code.
// With `reader`, the files it wants are read as they are found. At most
// `most` entries are kept; the rest are only counted into search.more,
// without asking the file system about what their directory entry tells.
int dos_find_first(const char* pattern, int attributes, DosSearch& search,
                   const DosFileReader* reader = nullptr, size_t most = SIZE_MAX);
// Begins on another thread the search that dos_find_first with the same
// arguments will be asked for soon, while the caller waits for something
// else (a key). That call then takes its answer, when the kernel reported
// no change in the directory meanwhile (no entry added, removed, renamed,
// written or given other attributes) and the directory is the same;
// otherwise it searches anew. `reader` must stay until then.
void dos_find_ahead(const char* pattern, int attributes, const DosFileReader* reader, size_t most);
// Lets go of the names kept of the directory `pattern` searches, to speed
// up later searches there, when it holds more than `most` entries.
void dos_forget_names(const char* pattern, size_t most);
// The first entry a search would give, without looking further; DOS_OK
// with it in `found`, or an error code.
int dos_find_one(const char* pattern, int attributes, DosFound& found);
// The next entry in search.found, or DOS_NO_MORE_FILES.
int dos_find_next(DosSearch& search);
// The attributes of an entry found with them unread in the full DOS
// directory `dir` (ending in a backslash), from what the search gave of it:
// its name, long name (or null), spelling, identity and attributes. The
// file's own while it is still there, whatever its name now, else `attrib`
// as it was.
uint8_t dos_found_attributes(const char* dir, const char* name, const char* long_name,
                             uint16_t spelling, const DosFileId& id, uint8_t attrib);

// Current drive, 0 = A:.
int dos_current_drive();
// Makes `drive` current; DOS_OK or DOS_INVALID_DRIVE.
int dos_set_drive(int drive);
// Changes the current directory of the path's drive; DOS_OK or an error.
int dos_change_dir(const char* path);
// Current directory of `drive` without the drive, "\" for the root.
std::string dos_current_dir(int drive);
// True when the drive's directory is there to be used; otherwise the
// critical-error handler runs and the answer is false.
bool dos_drive_ready(int drive);
// Free and total bytes of `drive`; DOS_OK or an error.
int dos_free_space(int drive, uint64_t& free_bytes, uint64_t& total_bytes);

// The space of a drive as df counts it: `used` is what the free blocks
// leave of the total, `available` what an ordinary user may still write.
// A reserve kept for root is in neither, so the two may add up to less.
struct DosDiskSpace {
    uint64_t total = 0, used = 0, available = 0;
};

// The space of `drive`; DOS_OK or an error.
int dos_disk_space(int drive, DosDiskSpace& space);

// The host path of a DOS path; a name that does not exist yet is taken as
// written. False when the drive is missing or not ready, or a directory on
// the way does not exist.
bool dos_to_host_path(const std::string& dos_path, std::string& host_path);

// One directory of a search through a tree: its subdirectories (DOS names,
// DOS order, told apart without asking about every file; a link to a
// directory is not one, as find does not follow it) and the entries
// matching the name pattern `pattern` (no directory in it) that the
// attribute mask lets through, as
// dos_find_first gives them but without "." and "..", from one reading of
// the directory; `identity` names the directory itself (device and inode),
// so that a walk can tell a directory it has entered, and `volume` the file
// system it lies on. `volume_above` is the volume of the directory the walk
// came from (0 where it starts): a directory on another volume that only
// shows the kernel's state (the host's /proc, /sys and their like) is not
// searched: its own names are read, as those of any directory the walk
// reaches, but it gives DOS_OK with no subdirectories and no matches, so
// nothing below it is read.
struct DosDirScan {
    uint64_t identity = 0;
    uint64_t volume = 0;
    std::vector<std::string> subdirs;
    std::vector<DosFound> matches;
};

// An entry also matches when `host_pattern` is not empty and the entry's
// host name matches it as dos_host_wildcard_match does.
int dos_scan_directory(const char* dir, const char* pattern, int attributes, uint64_t volume_above,
                       DosDirScan& scan, const std::string& host_pattern = {});
// A walk through a tree is over, at its end or stopped: what was read ahead
// for it and not asked for is let go, and nothing more is read for it.
void dos_scan_done();
// The DOS path of a host directory, ending in a backslash, through the
// DOS names of each level; false when no drive holds it or a level has no
// DOS name.
bool host_to_dos_dir(const std::string& host_dir, std::string& dos_dir);
// The DOS name of the existing entry that `typed` stands for in the full
// DOS directory `dir` (ending in a backslash): its DOS name, or a host name
// that reads as it; false when there is none.
bool dos_typed_level(const std::string& dir, std::string_view typed, std::string& dos);
// The DOS path of a host path: its levels that exist, in any case, through
// the drive that holds them, then the rest as typed; false when no drive
// holds it.
bool dos_path_of_host(std::string_view host_path, std::string& dos_path);

// True when the list of the DOS directory `dos_dir` (ending in a
// backslash), "*.*" in it, is within a DOS path.
inline bool dos_dir_listable(const std::string& dos_dir)
{
    return dos_dir.size() + 3 <= DOS_PATH_MAX;
}

// host_to_dos_dir for a directory to work in: one whose list would pass a
// DOS path on the drives of the run is reached through a drive of the run's
// own made for it (drive_mount_own).
bool host_to_reachable_dos_dir(const std::string& host_dir, std::string& dos_dir);
// dos_path_of_host for a path to be used: the directory it names or lies in
// is reached as host_to_reachable_dos_dir reaches it.
bool dos_reachable_path_of_host(std::string_view host_path, std::string& dos_path);
// DOS packed date and time of a host time stamp (local time, 1980-2107).
void dos_date_time(int64_t seconds, uint16_t& date, uint16_t& time);

// Forgets the DOS directories walked to, when a drive is mounted anew.
void dos_forget_walks();

// Run when a drive turns out not to be ready; the failing call then returns
// DOS_NOT_READY.
void dos_set_critical_handler(void (*handler)());

// Changes to the file system; each answers DOS_OK or an error code.
// Read-only files are refused here (the programs run as root, who would
// pass the permission bits).
// A device name (PRN, NUL.TXT, ...) is never made a directory: DOS_ACCESS_DENIED.
int dos_make_dir(const char* path);
int dos_remove_dir(const char* path);
// True when the directory of a DOS path holds anything at all.
bool dos_dir_has_entries(const char* path);
// Deletes a file; with `unchanged_since`, only while it still stands as
// that says (the same file, its size and times): DOS_SOURCE_CHANGED, with
// nothing deleted, when it was written to or replaced since.
int dos_delete(const char* path, const DosFileStamp* unchanged_since = nullptr);
// Removes the symbolic link of a DOS path itself, wherever it leads, or
// whether it leads anywhere: DOS_FILE_NOT_FOUND when the path is no link.
int dos_remove_link(const char* path);
int dos_rename(const char* from, const char* to);
int dos_get_attributes(const char* path, uint8_t& attrib);
// Sets read-only, hidden, system and archive (and accepts the directory
// bit on a directory).
int dos_set_attributes(const char* path, uint8_t attrib);
// The DOS name by which the file found in the directory `dir` as `name`
// (with its `long_name` when that was an alias) is reached now: DOS_OK with
// it in `now`, or DOS_FILE_NOT_FOUND when its name leads to no file or to
// another one.
int dos_name_now(const char* dir, const char* name, const char* long_name, const DosFileId& id,
                 std::string& now);
// Where the link found in the full DOS directory `dir` as `found` leads,
// as the link says; empty when it is no longer a link.
std::string dos_link_text(const char* dir, const DosFound& found);
// The long name of a file as code-page text to show, unknown letters as '?'.
std::string dos_long_name_text(const char* long_name);
// True when the two paths name one file (by device and inode).
bool dos_same_file(const char* a, const char* b);
// Where a copy of the file `from` to `to` lands: `to` itself, or for a
// directory (written with its trailing backslash) the file of the source's
// own host name there: the DOS path that names it, and whether it exists
// (one that does not exist yet may be given another alias when it is made).
int dos_copy_target(const char* from, const char* to, std::string& target, bool& exists);
// Copies a file onto a file name, or into a directory written with its
// trailing backslash under its own host name: the source is read to the
// size it states, a pseudo file (which states 0 or a page) to its end up
// to 64 MiB and refused beyond, into a
// file nobody else can reach, which replaces the target atomically only
// when complete, with the source's date and time. A link at the target's
// name is judged by the file it leads to, as DOS sees it, and replaced
// itself, never written through. A failure (a read error too) leaves no
// partial file and the old target intact; what copies that died left in
// the directory is removed first. DOS_OK; DOS_SOURCE_CHANGED when the
// source was written to while it was read (its size or times changed): the
// copy is complete and in place but holds what was read, which may be
// neither the old nor the new source, so that a move must keep the
// source; DOS_SOURCE_DENIED when the source may not be read (no regular
// file, a pseudo file too long, or its permissions); DOS_ACCESS_DENIED
// when the destination refuses it; or another error code.
int dos_copy_file(const char* from, const char* to);
// Moves a file as dos_copy_file would copy it, by a rename within one file
// system, so that it keeps its inode, host name, attributes and times: a
// target of that name only with `replace` and as a copy would replace it
// (no read-only file, directory or device: DOS_ACCESS_DENIED, as then too
// for a target made meanwhile). DOS_NOT_SAME_DEVICE, with nothing changed,
// when the file must be copied instead: another file system or mount, one
// that cannot rename without replacing, or a source that is a link.
int dos_move_file(const char* from, const char* to, bool replace);

// Writes `content` as the whole of the file of a DOS path, as a copy puts
// its file in place: into a file nobody else can reach, which replaces the
// old one atomically only when complete, so that a failure leaves the old
// file as it was and no partial one. A read-only file, a directory or a
// device of that name is refused (DOS_ACCESS_DENIED); the file replaced
// keeps its permissions. DOS_OK or an error code.
int dos_replace_file(const char* path, std::string_view content);

// Opens the file of a DOS path as fopen does with `mode` ("r", "w", "a",
// each with "+" and "b"; "w" also with "x", which makes a new file and
// refuses any existing name, a link too); null when the drive is missing
// or not ready or the file cannot be opened. Only a regular file is
// opened, without ever waiting: a FIFO, a device or a socket is refused
// (DOS_NOT_A_FILE), a directory too (DOS_ACCESS_DENIED). A mode that
// writes is refused on a read-only file (errno EACCES), and its open is a
// host call of the table.
FILE* dos_fopen(const char* dos_path, const char* mode);
// The same for a file that must be the one its own name gives, on a drive
// of the run: a link at its name is never followed, and a file that the
// links of its directories lead out of every drive is refused
// (DOS_THROUGH_LINK). For modes that keep what the file holds ("r", "r+",
// "a"), so that a file refused is left as it was.
FILE* dos_fopen_own(const char* dos_path, const char* mode);
// Cuts `file` at its current position, as a DOS write of no bytes does;
// false when it could not be cut.
bool dos_fcut(FILE* file);
// The error code of the last file call that failed, as DOS's extended
// error gives it.
int dos_extended_error();
// Makes the file of a DOS path anew and opens it for writing text: made
// exclusively, so that an existing file, or a link planted at its name,
// is never written through (errno EEXIST). Null when it cannot be made.
FILE* dos_fcreate_new(const char* dos_path);
// Opens an existing regular file of a DOS path for reading; a handle
// (0 or more) or -1. Never blocks: FIFOs, devices and directories are refused.
int dos_open_read(const char* dos_path);
// Reads up to `length` bytes; the number read, 0 at the end, -1 on error.
long dos_read(int handle, void* buffer, size_t length);
// Moves to byte `offset` from the start; false on error.
bool dos_seek(int handle, int64_t offset);
// Reads up to `length` bytes from byte `offset` on, leaving the handle's
// position alone; the number read (fewer at the end), -1 on error.
long dos_read_at(int handle, int64_t offset, void* buffer, size_t length);
void dos_close(int handle);

bool dos_file_stamp(int handle, DosFileStamp& stamp);
// How the file of a DOS path stands now; false when there is none.
bool dos_path_stamp(const char* path, DosFileStamp& stamp);

// Bytes written over a file at an offset inside it.
struct DosPatch {
    int64_t offset = 0;
    std::string bytes;
};

// Saves the file of a DOS path with `patches` written over its content, as
// a copy puts its file in place: into a file beside it that nobody else
// can reach, which replaces the old one atomically only when complete, so
// that a crash or a failure leaves the old file or the new one whole. The
// new file keeps the old one's permissions, owner and DOS attributes with
// the archive bit set, and takes the time of the save; a link is saved
// through to the file it leads to. A file with several names (hard links)
// is written over in place instead, after a whole copy of it is staged
// beside it, so that every name leads to the saved file: a failed write
// puts the old bytes back, and when that fails too the copy takes the name. DOS_SOURCE_CHANGED,
// with nothing written, when the file is no longer as `read_as` says (another program saved it
// since); DOS_ACCESS_DENIED for a read-only file or no regular file, or a patch outside the file;
// else DOS_OK or an error code.
int dos_save_patched(const char* path, const DosFileStamp& read_as,
                     const std::vector<DosPatch>& patches);

} // namespace fh
