// The host calls the DOS file services make to change files, and the reads
// of a copy, behind one table so that a test can make call N fail with an
// errno of its choice (a full disk, an I/O error, a vanished file) or kill
// the program there, or act between two calls, and check what is left.
#pragma once
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace fh {

struct HostCalls {
    int (*openat)(int dir_fd, const char* path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* data, size_t size);
    ssize_t (*read)(int fd, void* data, size_t size);
    ssize_t (*copy_file_range)(int from_fd, int to_fd, size_t size);
    int (*close)(int fd);
    int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
    int (*renameat2)(int from_dir, const char* from, int to_dir, const char* to,
                     unsigned int flags);
    int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags);
    int (*unlinkat)(int dir_fd, const char* path, int flags);
    int (*mkdirat)(int dir_fd, const char* path, mode_t mode);
    int (*fchmod)(int fd, mode_t mode);
    int (*ftruncate)(int fd, off_t size);
    int (*chmod)(const char* path, mode_t mode);
    int (*lsetxattr)(const char* path, const char* name, const void* value, size_t size);
    int (*fsync)(int fd);
};

// The calls in use: the system's, or the faulty ones a test asked for.
const HostCalls& host_calls();
// From the next call on, call number `n` (counting from 1 over every call
// of the table) and the `count` - 1 after it fail with `error`; 0 turns
// faults off. The environment
// variable FH_FAULT="N:ERRNO" sets the same in a child program, and
// FH_FAULT="N:KILL" has SIGKILL end it just before call N.
void host_calls_fail(long n, int error, long count = 1);
// Makes `calls` the number of calls made so far; the number it was. A
// command line run in-process counts from 0 as a program of its own would,
// so that call N of a fault is call N of each line, and the caller's count
// goes on afterwards where it stood.
long host_calls_count_from(long calls);
// Every call named `call` ("renameat2") fails with `error`, uncounted by
// host_calls_fail, until another name is given; "" turns it off. The
// environment variable FH_REFUSE="renameat2:18" sets the same in a child.
void host_calls_refuse(const char* call, int error);
// `watcher` runs just before every call of the table, given the call's
// name ("openat", "read", ...): a test's way to change files between two
// calls. An empty one turns it off.
void host_calls_watch(std::function<void(const char* call)> watcher);

} // namespace fh
