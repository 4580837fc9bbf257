#include "platform/dos_files.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/drives.h"

namespace fh {

int dos_open_read(const char* dos_path)
{
    std::string host;
    if (!dos_to_host_path(dos_path, host)) {
        return -1;
    }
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
        if (n < 0) {
            return done > 0 ? static_cast<long>(done) : -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

bool dos_seek(int handle, int64_t offset)
{
    return offset >= 0 && lseek(handle, offset, SEEK_SET) == offset;
}

void dos_close(int handle)
{
    close(handle);
}

} // namespace fh
