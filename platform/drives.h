// Drives are mounts: each letter names a host directory.
#pragma once
#include <string>

namespace fh {

// Mounts `host_dir` as drive `letter` (A-Z) in the run's shared state;
// false when the letter is not a drive letter or the path is too long.
bool drive_mount(char letter, const std::string& host_dir);
// Host directory of drive `letter`, or "" when it has none.
std::string drive_host_dir(char letter);
// The DOS path (upper case, ending in a backslash) of a host directory,
// through the mount that holds it most closely; false when none does.
bool host_to_dos_dir(const std::string& host_dir, std::string& dos_dir);

} // namespace fh
