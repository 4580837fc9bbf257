#include "platform/staged_file.h"

#include <cerrno>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host_calls.h"

namespace fh {
namespace {

constexpr std::string_view PREFIX = ".fh-copy-";
constexpr std::string_view SUFFIX = ".tmp";
// Tries at a fresh name before giving up: a clash of 64 random bits means
// someone plants names faster than they can be guessed, which nobody can.
constexpr int NAME_TRIES = 16;

std::string random_name()
{
    std::random_device device;
    char text[64];
    snprintf(text, sizeof text, "%.*s%08x%08x%.*s", static_cast<int>(PREFIX.size()), PREFIX.data(),
             device(), device(), static_cast<int>(SUFFIX.size()), SUFFIX.data());
    return text;
}

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when `name` of the directory is the open file `fd` itself, not a
// link or another file put there under that name.
bool names_it(int dir_fd, const char* name, int fd)
{
    struct stat named {};

    struct stat opened {};

    return fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &opened) == 0 &&
           same_file(named, opened);
}

// An unnamed file is named through /proc: linking it by its descriptor
// alone takes a privilege the programs need not have.
bool can_make_unnamed()
{
    static const bool proc = access("/proc/self/fd", X_OK) == 0;
    return proc;
}

// A new file under a random name, made exclusively and locked: the
// descriptor, or -1 with errno.
int create_named(int dir_fd, std::string& name)
{
    for (int tries = 0; tries < NAME_TRIES; ++tries) {
        name = random_name();
        constexpr int FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        int fd = host_calls().openat(dir_fd, name.c_str(), FLAGS, 0600);
        if (fd < 0 && errno != EEXIST) {
            return -1;
        }
        if (fd < 0) {
            continue;
        }
        // A copy removing leftovers may have taken it for a dead copy's in
        // the moment before it was locked; a file system without locks
        // leaves it unlocked, and every copy then leaves it alone.
        bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        if (locked && names_it(dir_fd, name.c_str(), fd)) {
            return fd;
        }
        close(fd);
    }
    name.clear();
    errno = EEXIST;
    return -1;
}

// Gives the unnamed file a random temporary name: 0, or an errno.
int link_name(StagedFile& file)
{
    char path[32];
    snprintf(path, sizeof path, "/proc/self/fd/%d", file.lock_fd);
    for (int tries = 0; tries < NAME_TRIES; ++tries) {
        std::string name = random_name();
        if (host_calls().linkat(AT_FDCWD, path, file.dir_fd, name.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
            file.name = name;
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

} // namespace

int staged_create(int dir_fd, StagedFile& file)
{
    file = StagedFile{};
    file.dir_fd = dir_fd;
    // Unnamed, the content cannot be reached through the directory at all,
    // and a copy killed while writing it leaves nothing.
    int fd = can_make_unnamed()
                     ? host_calls().openat(dir_fd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600)
                     : -1;
    // Where the file system makes no unnamed files, a named one.
    bool unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
    if (fd >= 0) {
        flock(fd, LOCK_EX); // nobody else can reach it to hold a lock
    } else if ((can_make_unnamed() && !unsupported) || (fd = create_named(dir_fd, file.name)) < 0) {
        return errno;
    }
    file.fd = fd;
    // A second descriptor of the same open file keeps the lock once the
    // first is closed, which is where a write that failed late is told.
    file.lock_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (file.lock_fd < 0) {
        int error = errno;
        staged_discard(file);
        return error;
    }
    return 0;
}

int staged_commit(StagedFile& file, const char* name)
{
    const HostCalls& calls = host_calls();
    int error = calls.close(file.fd) == 0 ? 0 : errno;
    file.fd = -1;
    if (error == 0 && file.name.empty()) {
        error = link_name(file);
    }
    // Not synced to the disk first: a kill leaves the old target or the
    // whole new one without it, and a sync per copy would make a copy of
    // 1 GiB four times slower than cp's (which does none either).
    // Whoever can write to the directory can put anything under the
    // temporary name; what the rename then moves is checked first. Someone
    // who swaps it in the moment between gains nothing: they could as well
    // put it under the target's name afterwards.
    if (error == 0 && !names_it(file.dir_fd, file.name.c_str(), file.lock_fd)) {
        file.name.clear(); // not ours to remove
        error = EEXIST;
    }
    if (error == 0 && calls.renameat(file.dir_fd, file.name.c_str(), file.dir_fd, name) != 0) {
        error = errno;
    }
    if (error == 0) {
        file.name.clear(); // the name it had is the target's now
    }
    staged_discard(file);
    return error;
}

void staged_discard(StagedFile& file)
{
    if (file.fd >= 0) {
        close(file.fd);
    }
    if (!file.name.empty()) {
        // While it is still locked: no copy takes it for a leftover.
        unlinkat(file.dir_fd, file.name.c_str(), 0);
    }
    if (file.lock_fd >= 0) {
        close(file.lock_fd);
    }
    file = StagedFile{};
}

bool staged_name(std::string_view name)
{
    if (!name.starts_with(PREFIX) || !name.ends_with(SUFFIX)) {
        return false;
    }
    // Sixteen hexadecimal digits as random_name writes them, or the
    // process number that copies once wrote there: a name of any other
    // shape is somebody else's, whatever it begins with.
    std::string_view middle =
            name.substr(PREFIX.size(), name.size() - PREFIX.size() - SUFFIX.size());
    auto all_of = [middle](std::string_view digits) {
        return !middle.empty() && middle.find_first_not_of(digits) == std::string_view::npos;
    };
    return (middle.size() == 16 && all_of("0123456789abcdef")) ||
           (middle.size() <= 10 && all_of("0123456789"));
}

void staged_remove_leftover(int dir_fd, const char* name)
{
    // Only a plain file of one name, and never opened before that is known:
    // a device or a FIFO planted under such a name must not even be opened.
    struct stat named {};

    if (fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_nlink != 1) {
        return;
    }
    int fd = openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }

    struct stat opened {};

    // A live copy holds its lock until its file is in place. One that has
    // just made its file and not yet locked it finds the lock taken here,
    // or its name gone, and makes another.
    // Only the running user's own: a copy of another user's, killed or
    // not, is theirs to clear.
    if (fstat(fd, &opened) == 0 && same_file(named, opened) && opened.st_uid == geteuid() &&
        flock(fd, LOCK_SH | LOCK_NB) == 0 && names_it(dir_fd, name, fd)) {
        host_calls().unlinkat(dir_fd, name, 0);
    }
    close(fd);
}

} // namespace fh
