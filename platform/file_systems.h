// Host file systems that hold no files of their own, only a view of the
// kernel's state (processes, devices, control groups): a search through a
// tree does not enter them, for they are large, change as they are read,
// and lead back into the real file systems through links of their own.
#pragma once
#include <cstdint>

namespace fh {

// True for the statfs type number of such a file system.
bool pseudo_file_system(uint64_t magic);
// True when the directory open as `dir_fd` lies on one.
bool on_pseudo_file_system(int dir_fd);
// True when the directory open as `dir_fd` lies on a file system that is
// shared with other machines or served by a program (NFS, SMB, FUSE...):
// the kernel hears only of the changes made through it here.
bool changed_elsewhere_too(int dir_fd);

} // namespace fh
