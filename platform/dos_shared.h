// What the DOS file services share between their source files (walks and
// their cache in dos_walk.cpp, searches in dos_search.cpp, the current drive
// and directories in dos_current.cpp, changes in dos_changes.cpp, copies in
// dos_copy.cpp, handles in dos_handles.cpp): not for use beyond them.
#pragma once
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "platform/dir_names.h"
#include "platform/dos_files.h"

namespace fh {

constexpr const char* ATTRIBUTE_XATTR = "user.DOSATTRIB";

// A level of a walked path whose host name is not its DOS name: which host
// name an alias or an upper-cased name stands for depends on the other names
// of the directory above, so the walk holds while that directory has not
// changed. A level that is its own DOS name always is the same directory.
struct AliasCheck {
    std::string parent; // host path of the directory that holds the level
    DirStamp stamp;     // of it when its names were read
};

// Where a DOS directory path was walked to.
struct Walk {
    std::string host;
    std::vector<AliasCheck> checks;
};

std::string join(const std::string& dir, const std::string& name);
// The host directory of drive `drive`, or "" with the critical-error
// handler run when the drive is not ready.
std::string ready_root(int drive);
// Walks the components of a full DOS path below its drive's root. Every
// component but the last must be a directory; the last is mapped when it
// exists and kept as written otherwise. DOS_OK with the host path, or an error.
// The alias levels passed on the way are added to `checks` when it is given.
int walk(const std::string& full, bool last_must_exist, std::string& host,
         std::vector<AliasCheck>* checks = nullptr);
void remember_walk(const std::string& dir, Walk walk);
// The walk to `dir` remembered, while every alias level on it holds.
const Walk* walked_to(const std::string& dir);
// The walk remembered for `dir` as it was noted, its alias levels unchecked;
// an empty one when there is none.
Walk walk_remembered(const std::string& dir);
// The walk one level below `above`, whose names are `names`, to its entry `e`.
Walk walk_below(const Walk& above, const DirNames& names, const DirEntry& e);
// The host directory of a full DOS directory path (ending in a backslash),
// and its names when `names_out` is given. A directory walked to before is
// taken from there while it still exists, and so is the parent of a
// directory not walked to yet.
int walk_dir(const std::string& dir, std::string& host, const DirNames** names_out = nullptr);
// The full DOS path of the directory `dir`, ending in a backslash.
int dos_dir_path(const char* dir, std::string& full);
// The host path of a full DOS path to a file: the name as written when
// nothing of that name exists yet.
int walk_file(const std::string& full, std::string& host);

uint8_t attributes_of(const std::string& path, const std::string& host_name, const struct stat& st);
// A symbolic link is listed as what it points to only while that stays
// inside the drive.
bool link_stays_inside(const std::string& path, const std::string& root);
DosFileId id_of(const struct stat& st);
DosFileStamp stamp_of(const struct stat& st);
// What stat says of the file at `path` that an entry was listed as, `id`:
// the file a link leads to, or a link listed as itself; false when neither
// is that file.
bool stat_listed(const std::string& path, const DosFileId& id, struct stat& st);
// Whether the host path is a symbolic link.
bool is_link(const std::string& host);

// The DOS error code of a host errno.
int error_of(int host_errno);
// An existing entry of a DOS path: its host path and what stat says.
int find_existing(const char* path, std::string& host, struct stat& st);
// The directory and host name a DOS path would be made under: the name as
// it is written in DOS (upper case) when nothing of that name exists yet.
int find_place(const char* path, std::string& host_dir, std::string& host_name, std::string& full);
// Where a DOS path would be made, as find_place says; a device's name is
// refused (DOS_ACCESS_DENIED).
int find_new_place(const char* path, std::string& host_dir, std::string& host_name,
                   std::string& full);
// Where a copy or a move of the host file `from_host` to the DOS path `to`
// lands: for a directory (written with its trailing backslash) the file of
// the source's own host name there, else `to` itself.
int copy_place(const std::string& from_host, const char* to, std::string& dir, std::string& name,
               std::string& to_full);
bool read_only(const struct stat& st);
// The hidden, system and archive bits of a DOS attribute text of `n` bytes
// (in a buffer of at least n + 1), "0x" and hexadecimal digits; 0 when its
// digits are not, -1 when it is no such text.
int attribute_bits(char* text, ssize_t n);
// Writes all of `content` at the file's position: DOS_OK or an error code.
int write_all(int fd, std::string_view content);
// Copies from the files' current positions until `length` bytes are
// copied or the source ends, and says how many were and whether it ended.
int copy_range(int from_fd, int to_fd, int64_t length, int64_t& copied, bool& ended);
// Removes what copies and saves that died left in the host directory
// `dir`, open as `dir_fd`: staged files no live program holds.
void remove_leftovers(const std::string& dir, int dir_fd);

} // namespace fh
