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

} // namespace fh
