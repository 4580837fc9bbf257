// Drives are mounts: each letter names a host directory.
#pragma once
#include <string>

namespace fh {

// Mounts `host_dir` as drive `letter` (A-Z) in the run's shared state;
// false when the letter is not a drive letter or the path is too long.
bool drive_mount(char letter, const std::string& host_dir);
// Host directory of drive `letter`, or "" when it has none.
std::string drive_host_dir(char letter);
// The drive whose directory holds `host_path` most closely (0 = A:), with
// the rest of the path below it in `rest`; -1 when no drive holds it.
int drive_holding(const std::string& host_path, std::string& rest);
// True when the open file or directory `fd` lies in the directory of a
// drive as the kernel names both, every link on the way followed: a path
// that stays inside a drive by its names may lead out of it through a link.
bool drive_holds_open_file(int fd);
// The longest DOS path of the directory a drive of the run's own is made on
// an ancestor for: three more levels of eight-letter names still leave its
// list ("\*.*") within a DOS path.
constexpr size_t DRIVE_OWN_PATH_MAX = 32;
// Mounts a drive of the run's own, the first free letter from D:, for the
// host directory `host_dir`, whose DOS path on the drives of the run is
// `dos_dir` (ending in a backslash): on the highest of its ancestors at
// most three levels up from which its DOS path takes at most
// DRIVE_OWN_PATH_MAX characters, or on the directory itself. The drive lasts
// for the run; its letter, or 0 when every letter is taken.
char drive_mount_own(const std::string& host_dir, const std::string& dos_dir);
// The drive drive_mount_own made last, taken: the list says it once. 0 when
// there is none left to say.
char drive_made_to_say();

} // namespace fh
