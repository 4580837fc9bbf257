#include "platform/devices.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/child.h"
#include "platform/dos_files.h"
#include "platform/host_calls.h"

namespace fh {
namespace {

// The names DOS gives a second time to a printer and a port.
constexpr std::pair<const char*, const char*> DEVICE_ALIASES[] = {{"PRN", "LPT1"}, {"AUX", "COM1"}};

struct DevicesState {
    int commands_open = 0; // print commands being written to

    struct sigaction saved_pipe {}; // SIGPIPE as it was before the first of them
};

DevicesState state;

int error_of(int host_errno)
{
    switch (host_errno) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DOS_DISK_FULL;
    case ENOENT:
    case ENOTDIR: return DOS_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return DOS_ACCESS_DENIED;
    default: return DOS_WRITE_FAULT;
    }
}

// A print command that stops reading fails the write instead of ending us.
void ignore_broken_pipes()
{
    if (state.commands_open++ == 0) {
        struct sigaction ignore {};

        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &state.saved_pipe);
    }
}

void restore_broken_pipes()
{
    if (--state.commands_open == 0) {
        sigaction(SIGPIPE, &state.saved_pipe, nullptr);
    }
}

// The print command is the host's configuration, never a file name, so it
// is the one text here that a shell reads.
int open_print_command(const std::string& command, DosOutput& out)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return DOS_NOT_READY;
    }
    int rc = child_start_host("/bin/sh", {"sh", "-c", command}, fds[0], out.command);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        out.command = -1;
        errno = rc;
        return DOS_NOT_READY;
    }
    out.fd = fds[1];
    ignore_broken_pipes();
    return DOS_OK;
}

// Opened without waiting (a FIFO nobody reads would hang us), written to
// with waiting.
int open_nonblocking(const char* host_path, int flags)
{
    int all_flags = flags | O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = host_calls().openat(AT_FDCWD, host_path, all_flags, 0666);
    if (fd >= 0) {
        fcntl(fd, F_SETFL, flags & O_APPEND);
    }
    return fd;
}

int open_device(const std::string& device, DosOutput& out)
{
    if (device == "NUL") {
        out.fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    } else if (device == "CON") {
        out.fd = fcntl(1, F_DUPFD_CLOEXEC, 0);
    } else {
        const char* mapping = getenv((DEVICE_ENV_PREFIX + device).c_str());
        if (mapping == nullptr || *mapping == '\0') {
            errno = ENXIO;
            return DOS_NOT_READY;
        }
        if (mapping[0] == '|') {
            return open_print_command(mapping + 1, out);
        }
        out.fd = open_nonblocking(mapping, O_APPEND); // a file, or a real port such as /dev/ttyS0
    }
    return out.fd >= 0 ? DOS_OK : DOS_NOT_READY;
}

// Why a DOS path has no host path: its drive is not ready, or a directory
// on the way is missing.
int missing_path_error(const std::string& full)
{
    uint64_t free_bytes = 0;
    uint64_t total_bytes = 0;
    bool not_ready = dos_free_space(full[0] - 'A', free_bytes, total_bytes) == DOS_NOT_READY;
    errno = not_ready ? ENXIO : ENOENT;
    return not_ready ? DOS_NOT_READY : DOS_PATH_NOT_FOUND;
}

int open_file(const char* dos_path, bool append, DosOutput& out)
{
    std::string full, host;
    int rc = dos_full_path(dos_path, full);
    if (rc != DOS_OK || full.find_first_of("*?") != std::string::npos || full.back() == '\\') {
        errno = ENOENT;
        return rc != DOS_OK ? rc : DOS_PATH_NOT_FOUND;
    }
    if (!dos_to_host_path(full, host)) {
        return missing_path_error(full);
    }
    // Read-only is the layer's to enforce: the programs run as root.
    uint8_t attrib = 0;
    if (dos_get_attributes(full.c_str(), attrib) == DOS_OK &&
        (attrib & (DOS_READ_ONLY | DOS_DIRECTORY)) != 0) {
        errno = EACCES;
        return DOS_ACCESS_DENIED;
    }
    int fd = open_nonblocking(host.c_str(), append ? O_APPEND : 0);
    if (fd < 0) {
        return error_of(errno);
    }

    struct stat st {};

    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EACCES;
        return DOS_ACCESS_DENIED;
    }
    if (!append && host_calls().ftruncate(fd, 0) != 0) { // only once it is known to be a plain file
        int error = errno;
        close(fd);
        errno = error;
        return error_of(error);
    }
    out.fd = fd;
    return DOS_OK;
}

} // namespace

std::string device_of(std::string_view path)
{
    size_t slash = path.find_last_of("\\/");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.size() >= 2 && name[1] == ':') {
        name.remove_prefix(2); // C:NUL
    }
    if (!dos_is_device_name(name)) {
        return "";
    }
    std::string device;
    for (char c : name.substr(0, name.find_first_of(".:"))) {
        device += dos_upcase(c);
    }
    for (const auto& [alias, real] : DEVICE_ALIASES) {
        if (device == alias) {
            return real;
        }
    }
    return device;
}

int dos_output_open(const char* dos_path, bool append, DosOutput& out)
{
    out = {};
    std::string device = device_of(dos_path);
    return device.empty() ? open_file(dos_path, append, out) : open_device(device, out);
}

int dos_output_write(DosOutput& out, const void* data, size_t size)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = host_calls().write(out.fd, at, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return error_of(n < 0 ? errno : EIO);
        }
        at += n;
        size -= static_cast<size_t>(n);
    }
    return DOS_OK;
}

int dos_output_close(DosOutput& out)
{
    if (out.fd < 0) {
        return DOS_OK;
    }
    int rc = host_calls().close(out.fd) == 0 ? DOS_OK : error_of(errno);
    if (out.command >= 0) {
        if (child_wait(out.command) != 0 && rc == DOS_OK) {
            rc = DOS_WRITE_FAULT;
        }
        restore_broken_pipes();
    }
    out = {};
    return rc;
}

int dos_input_open(const char* dos_path, int& fd)
{
    std::string device = device_of(dos_path);
    if (device == "NUL") {
        fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    } else if (device == "CON") {
        fd = fcntl(0, F_DUPFD_CLOEXEC, 0);
    } else if (!device.empty()) {
        errno = EACCES;
        return DOS_ACCESS_DENIED;
    } else {
        fd = dos_open_read(dos_path);
    }
    return fd >= 0 ? DOS_OK : DOS_FILE_NOT_FOUND;
}

} // namespace fh
