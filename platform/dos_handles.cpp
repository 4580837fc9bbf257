/*
 * Opens host files named by DOS paths, as stdio streams or plain descriptors, and reads,
 * positions, cuts and closes them. The opening functions first turn the DOS path into a host path
 * with dos_to_host_path; the others work on the stream or handle these return. The stream openers
 * leave the cause of a failure in errno, which dos_extended_error translates, so it has to be
 * asked before another call changes errno.
 */
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/dos_shared.h"
#include "platform/host_calls.h"

namespace fh {
namespace {

// The open(2) flags of an fopen mode that writes. "x" makes the file new:
// an existing one, or a link of its name wherever it leads, is refused.
int write_flags(const char* mode)
{
    int access = strchr(mode, '+') != nullptr ? O_RDWR : O_WRONLY;
    if (strchr(mode, 'x') != nullptr) {
        access |= O_EXCL | O_NOFOLLOW;
    }
    switch (mode[0]) {
    case 'w': return access | O_CREAT | O_TRUNC;
    case 'a': return access | O_CREAT | O_APPEND;
    // "r+" gets O_RDWR alone, so a missing file is an error and is not created.
    default: return access;
    }
}

} // namespace

FILE* dos_fopen(const char* dos_path, const char* mode)
{
    std::string host;
    if (!dos_to_host_path(dos_path, host)) {
        errno = ENODEV;
        return nullptr;
    }
    if (mode[0] == 'r' && strchr(mode, '+') == nullptr) {
        // Never handed on to the programs the module starts.
        return fopen(host.c_str(), (std::string(mode) + "e").c_str());
    }

    struct stat st {};

    if (stat(host.c_str(), &st) == 0 && read_only(st)) {
        errno = EACCES;
        return nullptr;
    }
    int fd = host_calls().openat(AT_FDCWD, host.c_str(), write_flags(mode) | O_CLOEXEC, 0666);
    if (fd < 0) {
        return nullptr;
    }
    FILE* file = fdopen(fd, mode);
    if (file == nullptr) {
        // No stream owns the descriptor yet, so it is closed here; the cause is kept across close,
        // which may set errno itself.
        int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

bool dos_fcut(FILE* file)
{
    // The buffer goes out first: ftruncate acts on the descriptor, and bytes flushed later could
    // lengthen the file again.
    if (fflush(file) != 0) {
        return false;
    }
    long position = ftell(file);
    return position >= 0 && ftruncate(fileno(file), position) == 0;
}

int dos_extended_error()
{
    return error_of(errno);
}

FILE* dos_fcreate_new(const char* dos_path)
{
    std::string host;
    if (!dos_to_host_path(dos_path, host)) {
        errno = ENODEV;
        return nullptr;
    }
    int fd = host_calls().openat(AT_FDCWD, host.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return nullptr;
    }
    FILE* file = fdopen(fd, "w");
    if (file == nullptr) {
        int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

int dos_open_read(const char* dos_path)
{
    std::string host;
    if (!dos_to_host_path(dos_path, host)) {
        return -1;
    }
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the fstat below then turns
    // away all but regular files.
    int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }

    struct stat st {};

    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = ENOENT;
        return -1;
    }
    return fd;
}

long dos_read(int handle, void* buffer, size_t length)
{
    size_t done = 0;
    while (done < length) {
        ssize_t n = read(handle, static_cast<char*>(buffer) + done, length - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // An error after some bytes were read gives their count, so -1 means that none were.
        if (n <= 0) {
            return n < 0 && done == 0 ? -1 : static_cast<long>(done);
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

bool dos_seek(int handle, int64_t offset)
{
    return offset >= 0 && lseek(handle, offset, SEEK_SET) == offset;
}

long dos_read_at(int handle, int64_t offset, void* buffer, size_t length)
{
    if (offset < 0) {
        return -1;
    }
    size_t done = 0;
    while (done < length) {
        // pread leaves the descriptor's own position alone, so a sequence of dos_seek and dos_read
        // on the same handle is not disturbed.
        ssize_t n = pread(handle, static_cast<char*>(buffer) + done, length - done,
                          static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 && done == 0 ? -1 : static_cast<long>(done);
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

void dos_close(int handle)
{
    close(handle);
}

} // namespace fh
