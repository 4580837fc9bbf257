// Saving a file that a program read and changed in part: a whole new copy
// put in place of the old one, after making sure the old one is still the
// file that was read; or, for a file with several names, the changed bytes
// written over it where it is, a copy of it staged first.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include "platform/dos_shared.h"
#include "platform/host_calls.h"
#include "platform/staged_file.h"

namespace fh {
namespace {

// Another save holds the file's lock only while it copies; one that holds
// it longer is no save of ours, and the file is left to it.
constexpr int LOCK_TRIES = 200;
constexpr long LOCK_WAIT_NS = 10'000'000;

bool lock_within_a_while(int fd)
{
    for (int tries = 0; tries < LOCK_TRIES; ++tries) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK) {
            return errno == ENOLCK || errno == EINVAL; // no locks here: go on without
        }
        const timespec wait{0, LOCK_WAIT_NS};
        nanosleep(&wait, nullptr);
    }
    return false;
}

int write_all_at(int fd, int64_t offset, std::string_view bytes)
{
    return lseek(fd, offset, SEEK_SET) == offset ? write_all(fd, bytes) : error_of(errno);
}

// The whole of `from_fd`, `size` bytes, into `to_fd` from its start.
int copy_whole(int from_fd, int to_fd, int64_t size)
{
    if (lseek(from_fd, 0, SEEK_SET) != 0 || lseek(to_fd, 0, SEEK_SET) != 0) {
        return error_of(errno);
    }
    int64_t copied = 0;
    bool ended = false;
    int rc = copy_range(from_fd, to_fd, size, copied, ended);
    return rc == DOS_OK && copied < size ? DOS_SOURCE_CHANGED : rc; // shorter than it was
}

// The old file's DOS attributes on the new one, with the archive bit set:
// the file has changed since it was last backed up.
int copy_attributes(int from_fd, int to_fd)
{
    char text[16];
    ssize_t n = fgetxattr(from_fd, ATTRIBUTE_XATTR, text, sizeof text - 1);
    if (n < 0 && errno == ENOTSUP) {
        return DOS_OK; // a file system without them: the archive bit is implied
    }
    int bits = std::max(attribute_bits(text, n), 0);
    int length = snprintf(text, sizeof text, "0x%x", bits | DOS_ARCHIVE);
    if (fsetxattr(to_fd, ATTRIBUTE_XATTR, text, static_cast<size_t>(length), 0) != 0 &&
        errno != ENOTSUP) {
        return error_of(errno);
    }
    return DOS_OK;
}

// The old file's owner, permissions and DOS attributes on a staged file.
int take_owner_and_mode(int from_fd, const struct stat& old, int to_fd)
{
    // The owner first: a change of owner may clear the set-id bits.
    if ((old.st_uid != geteuid() || old.st_gid != getegid()) &&
        fchown(to_fd, old.st_uid, old.st_gid) != 0) {
        return error_of(errno);
    }
    if (host_calls().fchmod(to_fd, old.st_mode & 07777) != 0) {
        return error_of(errno);
    }
    return copy_attributes(from_fd, to_fd);
}

int sync_of(int fd)
{
    return host_calls().fsync(fd) == 0 ? DOS_OK : error_of(errno);
}

bool unchanged(int fd, const struct stat& old)
{
    struct stat now {};

    return fstat(fd, &now) == 0 && stamp_of(now) == stamp_of(old);
}

// The bytes each patch covers in the file as it is.
int read_patched_bytes(int fd, const std::vector<DosPatch>& patches, std::vector<std::string>& was)
{
    for (const DosPatch& patch : patches) {
        std::string bytes(patch.bytes.size(), '\0');
        if (pread(fd, bytes.data(), bytes.size(), patch.offset) !=
            static_cast<ssize_t>(bytes.size())) {
            return DOS_SOURCE_CHANGED; // shorter than it was
        }
        was.push_back(std::move(bytes));
    }
    return DOS_OK;
}

// The patches' bytes, or the `old` ones at their offsets, written over the file.
int write_patches(int fd, const std::vector<DosPatch>& patches,
                  const std::vector<std::string>* old = nullptr)
{
    for (size_t k = 0; k < patches.size(); ++k) {
        int rc = write_all_at(fd, patches[k].offset, old ? (*old)[k] : patches[k].bytes);
        if (rc != DOS_OK) {
            return rc;
        }
    }
    return DOS_OK;
}

// A whole copy of the file read as `from_fd` (its stat `old`), with
// `patches` written over it when given, the file's owner and permissions,
// in a staged file of the directory `dir_fd`, synced: a save is small and
// is the user's edit, so it is on the disk whole before it takes the old
// file's name (and the name's change after), and not even a power cut
// leaves the name on a part of the file.
int stage_copy(int from_fd, const struct stat& old, int dir_fd,
               const std::vector<DosPatch>* patches, StagedFile& file)
{
    if (int error = staged_create(dir_fd, file); error != 0) {
        return error_of(error);
    }
    int rc = copy_whole(from_fd, file.fd, old.st_size);
    if (rc == DOS_OK && patches != nullptr) {
        rc = write_patches(file.fd, *patches);
    }
    if (rc == DOS_OK) {
        rc = take_owner_and_mode(from_fd, old, file.fd);
    }
    return rc == DOS_OK ? sync_of(file.fd) : rc;
}

// The new content, owner, permissions and attributes in a staged file of
// the directory, put in place as `name` while the old file is as it was.
int save_staged(int from_fd, const struct stat& old, int dir_fd, const char* name,
                const std::vector<DosPatch>& patches)
{
    StagedFile file;
    int rc = stage_copy(from_fd, old, dir_fd, &patches, file);
    // Looked at last, after the sync, which for a large file is most of the
    // save: another program's write made meanwhile went into the old file.
    if (rc == DOS_OK && !unchanged(from_fd, old)) {
        rc = DOS_SOURCE_CHANGED;
    }
    if (rc != DOS_OK) {
        staged_discard(file);
        return rc;
    }
    int error = staged_commit(file, name);
    if (error == 0) {
        fsync(dir_fd);
    }
    return error == 0 ? DOS_OK : error_of(error);
}

// A file with other names is written over where it is, so that every name
// still leads to the saved file. A whole copy of it is staged beside it
// first: when a write fails and the old bytes cannot be put back either,
// the copy takes the name, which then holds the old file whole.
int save_in_place(int from_fd, const struct stat& old, int dir_fd, const char* name,
                  const std::vector<DosPatch>& patches)
{
    StagedFile backup;
    int rc = stage_copy(from_fd, old, dir_fd, nullptr, backup);
    int fd = -1;
    if (rc == DOS_OK) {
        fd = host_calls().openat(dir_fd, name,
                                 O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
        rc = fd < 0 ? error_of(errno) : DOS_OK;
    }
    std::vector<std::string> was;
    if (rc == DOS_OK) {
        rc = read_patched_bytes(from_fd, patches, was);
    }

    struct stat opened {};

    // The name still leads to the file read, and it is as it was, right
    // before the first byte goes into it.
    if (rc == DOS_OK &&
        (fstat(fd, &opened) != 0 || !(id_of(opened) == id_of(old)) || !unchanged(from_fd, old))) {
        rc = DOS_SOURCE_CHANGED;
    }
    bool written = false;
    if (rc == DOS_OK) {
        written = true;
        rc = write_patches(fd, patches);
    }
    if (rc == DOS_OK) {
        rc = copy_attributes(from_fd, fd);
    }
    if (rc == DOS_OK) {
        rc = sync_of(fd);
    }
    bool old_lost = written && rc != DOS_OK &&
                    (write_patches(fd, patches, &was) != DOS_OK || sync_of(fd) != DOS_OK);
    if (old_lost && staged_commit(backup, name) == 0) {
        fsync(dir_fd);
    }
    if (fd >= 0) {
        host_calls().close(fd);
    }
    staged_discard(backup);
    return rc;
}

} // namespace

bool dos_file_stamp(int handle, DosFileStamp& stamp)
{
    struct stat st {};

    if (fstat(handle, &st) != 0) {
        return false;
    }
    stamp = stamp_of(st);
    return true;
}

int dos_save_patched(const char* path, const DosFileStamp& read_as,
                     const std::vector<DosPatch>& patches)
{
    std::string host;

    struct stat st {};

    int rc = find_existing(path, host, st);
    if (rc != DOS_OK) {
        return rc;
    }
    if (!S_ISREG(st.st_mode) || read_only(st)) {
        return DOS_ACCESS_DENIED;
    }
    for (const DosPatch& patch : patches) {
        if (patch.offset < 0 ||
            patch.offset + static_cast<int64_t>(patch.bytes.size()) > read_as.size) {
            return DOS_ACCESS_DENIED;
        }
    }
    char real[PATH_MAX];
    if (realpath(host.c_str(), real) == nullptr) {
        return error_of(errno);
    }
    std::string target = real;
    std::string dir = target.substr(0, target.rfind('/'));
    std::string name = target.substr(target.rfind('/') + 1);
    int fd = open(real, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return error_of(errno);
    }

    // Two saves of one file one after the other: the second finds the file
    // it read replaced, under the lock the first held while it copied.
    struct stat old {
    }, named{};

    if (!lock_within_a_while(fd) || fstat(fd, &old) != 0 || !S_ISREG(old.st_mode)) {
        rc = DOS_ACCESS_DENIED;
    } else if (stat(real, &named) != 0) {
        rc = error_of(errno);
    } else if (!(stamp_of(old) == read_as) || !(id_of(named) == id_of(old))) {
        rc = DOS_SOURCE_CHANGED;
    }
    int dir_fd = -1;
    if (rc == DOS_OK &&
        (dir_fd = open(dir.empty() ? "/" : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
        rc = error_of(errno);
    }
    if (rc == DOS_OK) {
        remove_leftovers(dir, dir_fd);
        rc = old.st_nlink > 1 ? save_in_place(fd, old, dir_fd, name.c_str(), patches)
                              : save_staged(fd, old, dir_fd, name.c_str(), patches);
    }
    if (dir_fd >= 0) {
        close(dir_fd);
    }
    close(fd);
    return rc;
}

} // namespace fh
