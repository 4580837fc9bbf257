// Drives are mounts: each letter names a host directory.
#pragma once
#include <cstdio>
#include <string>

namespace fh {

// Mounts `host_dir` as drive `letter` (A-Z) in the run's shared state;
// false when the letter is not a drive letter or the path is too long.
bool drive_mount(char letter, const std::string& host_dir);
// Host directory of drive `letter`, or "" when it has none.
std::string drive_host_dir(char letter);
// The host path of a full DOS path such as T:\TAVIK.REM. Each directory
// level is found without regard to case; a name that does not exist yet is
// taken as written. False when the drive is not mounted.
bool dos_to_host_path(const std::string& dos_path, std::string& host_path);
// Opens the file of a full DOS path as fopen does with `mode`; null with
// errno set when the drive is not mounted or the file cannot be opened.
FILE* dos_fopen(const char* dos_path, const char* mode);
// The DOS path (upper case, ending in a backslash) of a host directory,
// through the mount that holds it most closely; false when none does.
bool host_to_dos_dir(const std::string& host_dir, std::string& dos_dir);

} // namespace fh
