#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/dos_shared.h"
#include "platform/file_systems.h"
#include "platform/host_calls.h"
#include "platform/staged_file.h"

namespace fh {
namespace {

constexpr size_t COPY_CHUNK = 1 << 20;
constexpr int64_t PSEUDO_FILE_MAX = 64 << 20;

} // namespace

int write_all(int fd, std::string_view content)
{
    for (size_t done = 0; done < content.size();) {
        ssize_t n = host_calls().write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return error_of(errno);
        }
        done += static_cast<size_t>(n);
    }
    return DOS_OK;
}

// In the kernel where the file system can, else through a buffer. A kernel
// copy that copies nothing proves no end (a pseudo file gives 0 there at
// once); a read says whether it is one.
namespace {

// What a failed read of the source says: a refusal is the source's, so
// that whoever asked for the copy can say which side refused it.
int source_error(int host_errno)
{
    int rc = error_of(host_errno);
    return rc == DOS_ACCESS_DENIED ? DOS_SOURCE_DENIED : rc;
}

} // namespace

int copy_range(int from_fd, int to_fd, int64_t length, int64_t& copied, bool& ended)
{
    const HostCalls& calls = host_calls();
    copied = 0;
    ended = false;
    while (copied < length) {
        size_t chunk = static_cast<size_t>(std::min<int64_t>(length - copied, COPY_CHUNK));
        ssize_t n = calls.copy_file_range(from_fd, to_fd, chunk);
        if (n <= 0) {
            if (n < 0 && errno != EXDEV && errno != ENOSYS && errno != EINVAL &&
                errno != EOPNOTSUPP) {
                return error_of(errno);
            }
            break;
        }
        copied += n;
    }
    std::vector<char> buffer(copied < length ? COPY_CHUNK : 0);
    while (copied < length) {
        size_t chunk = static_cast<size_t>(std::min<int64_t>(length - copied, COPY_CHUNK));
        ssize_t got = calls.read(from_fd, buffer.data(), chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ended = got == 0;
            return got < 0 ? source_error(errno) : DOS_OK;
        }
        if (int rc = write_all(to_fd, {buffer.data(), static_cast<size_t>(got)}); rc != DOS_OK) {
            return rc;
        }
        copied += got;
    }
    return DOS_OK;
}

namespace {

// Copies a file to its end or to `limit` bytes, whichever comes first, and
// leaves its holes as holes, as cp does: a sparse file stays small and
// quick to copy. `end` gets the size of what was read, `more` whether the
// file held more than the limit.
int copy_content(int from_fd, int to_fd, int64_t limit, int64_t& end, bool& more)
{
    int64_t at = 0;
    more = false;
    for (;;) {
        if (at >= limit) {
            end = limit;
            char byte = 0;
            ssize_t n = pread(from_fd, &byte, 1, limit);
            more = n > 0;
            return n < 0 ? source_error(errno) : DOS_OK;
        }
        off_t data = lseek(from_fd, at, SEEK_DATA);
        off_t hole = data < 0 ? -1 : lseek(from_fd, data, SEEK_HOLE);

        struct stat st {};

        if (data < 0 && errno == ENXIO && fstat(from_fd, &st) == 0) {
            // A hole to the stated end; a read there says whether it is the end.
            data = std::max<int64_t>(at, st.st_size);
        } else if (data < 0) {
            data = at; // no hole finding here: read everything
        }
        data = std::min(data, limit);
        int64_t length = (hole > data ? std::min<int64_t>(hole, limit) : limit) - data;
        if (lseek(from_fd, data, SEEK_SET) != data || lseek(to_fd, data, SEEK_SET) != data) {
            return error_of(errno);
        }
        int64_t copied = 0;
        bool ended = false;
        if (int rc = copy_range(from_fd, to_fd, length, copied, ended); rc != DOS_OK) {
            return rc;
        }
        at = data + copied;
        if (ended) {
            end = at;
            return DOS_OK;
        }
    }
}

// True when what fstat says of the source after it was read is not what
// it said before: it was written to meanwhile.
bool changed(const struct stat& before, const struct stat& after)
{
    return before.st_size != after.st_size || !same_time(before.st_mtim, after.st_mtim) ||
           !same_time(before.st_ctim, after.st_ctim);
}

} // namespace

// Removes what copies that died left in the host directory `dir`, as its
// names (read for the walk to it) show.
void remove_leftovers(const std::string& dir, int dir_fd)
{
    if (const DirNames* names = dir_names(dir)) {
        std::vector<std::string> leftovers;
        for (const DirEntry& e : names->entries) {
            if (staged_name(e.host)) {
                leftovers.push_back(e.host);
            }
        }
        for (const std::string& name : leftovers) {
            staged_remove_leftover(dir_fd, name.c_str());
        }
    }
}

int copy_place(const std::string& from_host, const char* to, std::string& dir, std::string& name,
               std::string& to_full)
{
    size_t length = strlen(to);
    if (length == 0 || to[length - 1] != '\\') {
        return find_place(to, dir, name, to_full);
    }
    int rc = dos_full_path(to, to_full);
    const DirNames* names = nullptr;
    if (rc != DOS_OK || (rc = walk_dir(to_full, dir, &names)) != DOS_OK) {
        return rc;
    }
    name = from_host.substr(from_host.rfind('/') + 1);
    const DirEntry* e = find_host(*names, name);
    to_full += e != nullptr ? e->dos : dos_short_name(name);
    return DOS_OK;
}

namespace {

// Copies the open source, of which fstat said `before`, into a staged file
// of the directory `dir_fd` and puts it in place as `name`.
int copy_staged(int from_fd, const struct stat& before, int dir_fd, const char* name)
{
    StagedFile file;
    if (int error = staged_create(dir_fd, file); error != 0) {
        return error_of(error);
    }
    const HostCalls& calls = host_calls();
    // A file on a real file system holds what it states; one that grew
    // while it was read is copied to the size it had and said to have
    // changed. A pseudo file states 0 or a page and holds another size,
    // which may be endless (/proc/PID/pagemap): it is read to its end up to
    // a size no such file of use reaches.
    bool pseudo = on_pseudo_file_system(from_fd);
    int64_t end = 0;
    bool more = false;

    struct stat after {};

    int rc = copy_content(from_fd, file.fd, pseudo ? PSEUDO_FILE_MAX : before.st_size, end, more);
    if (rc == DOS_OK && pseudo && more) {
        rc = DOS_SOURCE_DENIED;
    }
    if (rc == DOS_OK && fstat(from_fd, &after) != 0) {
        rc = error_of(errno);
    }
    if (rc == DOS_OK && calls.ftruncate(file.fd, end) != 0) {
        rc = error_of(errno); // a hole at its end is a size alone
    }
    if (rc == DOS_OK) {
        // The time from before the reading: a source written to meanwhile
        // looks newer than its copy.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        futimens(file.fd, times);
        if (calls.fchmod(file.fd, (before.st_mode | S_IWUSR) & 07777) != 0) {
            rc = error_of(errno);
        }
    }
    if (rc != DOS_OK) {
        staged_discard(file);
        return rc;
    }
    if (int error = staged_commit(file, name); error != 0) {
        return error_of(error);
    }
    return changed(before, after) || (more && !pseudo) ? DOS_SOURCE_CHANGED : DOS_OK;
}

} // namespace

int dos_copy_target(const char* from, const char* to, std::string& target, bool& exists)
{
    std::string from_host, dir, name;

    struct stat from_st {};

    int rc = find_existing(from, from_host, from_st);
    if (rc == DOS_OK) {
        rc = copy_place(from_host, to, dir, name, target);
    }

    struct stat st {};

    exists = rc == DOS_OK && lstat(join(dir, name).c_str(), &st) == 0;
    return rc;
}

int dos_copy_file(const char* from, const char* to)
{
    std::string from_host;

    struct stat from_st {};

    int rc = find_existing(from, from_host, from_st);
    if (rc != DOS_OK || !S_ISREG(from_st.st_mode)) {
        return rc != DOS_OK ? rc : DOS_SOURCE_DENIED;
    }
    std::string dir, name, to_full;
    if ((rc = copy_place(from_host, to, dir, name, to_full)) != DOS_OK) {
        return rc;
    }

    struct stat to_st {};

    std::string to_host = join(dir, name);
    if (stat(to_host.c_str(), &to_st) == 0) {
        bool same = to_st.st_dev == from_st.st_dev && to_st.st_ino == from_st.st_ino;
        if (same || !S_ISREG(to_st.st_mode) || read_only(to_st)) {
            return DOS_ACCESS_DENIED;
        }
    }
    int from_fd = open(from_host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (from_fd < 0) {
        return source_error(errno);
    }

    struct stat before {};

    int dir_fd = -1;
    if (fstat(from_fd, &before) != 0 || !S_ISREG(before.st_mode)) {
        rc = DOS_SOURCE_DENIED; // another file than the one found took its name
    } else if ((dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
        rc = error_of(errno);
    }
    if (rc == DOS_OK) {
        remove_leftovers(dir, dir_fd);
        rc = copy_staged(from_fd, before, dir_fd, name.c_str());
    }
    if (dir_fd >= 0) {
        close(dir_fd);
    }
    close(from_fd);
    return rc;
}

namespace {

// What fopen gives a file it makes: every permission the umask lets through.
mode_t new_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Stages `content` in the directory `dir_fd` and puts it in place as
// `name` with the permissions `mode`.
int replace_staged(int dir_fd, const char* name, std::string_view content, mode_t mode)
{
    StagedFile file;
    if (int error = staged_create(dir_fd, file); error != 0) {
        return error_of(error);
    }
    int rc = write_all(file.fd, content);
    if (rc == DOS_OK && host_calls().fchmod(file.fd, mode) != 0) {
        rc = error_of(errno);
    }
    if (rc != DOS_OK) {
        staged_discard(file);
        return rc;
    }
    int error = staged_commit(file, name);
    return error == 0 ? DOS_OK : error_of(error);
}

} // namespace

int dos_replace_file(const char* path, std::string_view content)
{
    std::string dir, name, full;
    int rc = find_new_place(path, dir, name, full);
    if (rc != DOS_OK) {
        return rc;
    }

    // A link is judged by the file it leads to, as DOS sees it.
    struct stat old {};

    mode_t mode = new_file_mode();
    if (stat(join(dir, name).c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode) || read_only(old)) {
            return DOS_ACCESS_DENIED;
        }
        mode = old.st_mode & 07777;
    }
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
        return error_of(errno);
    }
    remove_leftovers(dir, dir_fd);
    rc = replace_staged(dir_fd, name.c_str(), content, mode);
    close(dir_fd);
    return rc;
}

} // namespace fh
