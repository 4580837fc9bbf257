/*
 * Carries out the DOS calls that change or question single files and directories on the host,
 * giving each result as a DOS error code. A DOS path is first resolved to a host path, by
 * `find_existing` for something that must be there or by `find_place` for a name that may still be
 * free; then come the DOS rules on attributes, drives and links, and last the host call. The calls
 * that change a directory entry go through the table from `host_calls()`, and their errno is
 * turned into a DOS code by `error_of`. No state is kept here between calls, so each one resolves
 * its paths anew.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/cp437.h"
#include "platform/dos_shared.h"
#include "platform/host_calls.h"

namespace fh {
// Whatever is not listed ends as access denied, among them EACCES, EPERM and EEXIST. ENOENT reads
// as a missing file, so callers that work on directories turn that code into path not found
// themselves.
int error_of(int host_errno)
{
    switch (host_errno) {
    case ENOENT: return DOS_FILE_NOT_FOUND;
    case ENOTDIR: return DOS_PATH_NOT_FOUND;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DOS_DISK_FULL;
    case EIO: return DOS_WRITE_FAULT;
    case EROFS: return DOS_WRITE_PROTECTED;
    case ENAMETOOLONG: return DOS_NAME_TOO_LONG;
    case EXDEV: return DOS_NOT_SAME_DEVICE;
    case ENXIO: return DOS_NOT_A_FILE; // as the open of a FIFO that nobody reads fails
    case ELOOP: return DOS_THROUGH_LINK;
    default: return DOS_ACCESS_DENIED;
    }
}

namespace {

// The host path of a DOS path that names one entry (no wildcards).
int host_path_of(const char* path, std::string& host)
{
    std::string full;
    int rc = dos_full_path(path, full);
    if (rc == DOS_OK && full.find_first_of("*?") != std::string::npos) {
        rc = DOS_FILE_NOT_FOUND;
    }
    return rc == DOS_OK ? walk_file(full, host) : rc;
}

} // namespace

// `stat` follows links: for a link, `host` is the path of the link itself while `st` describes
// what it leads to, which is why callers that care ask `is_link` as well. A link that leads
// nowhere counts as not found. `st` is filled in only when the result is DOS_OK.
int find_existing(const char* path, std::string& host, struct stat& st)
{
    int rc = host_path_of(path, host);
    if (rc == DOS_OK && stat(host.c_str(), &st) != 0) {
        rc = DOS_FILE_NOT_FOUND;
    }
    return rc;
}

// The name itself need not exist, so there is no `stat` here. Three characters or fewer is a bare
// root such as `C:\`, which has no last name to split off and is refused.
int find_place(const char* path, std::string& host_dir, std::string& host_name, std::string& full)
{
    int rc = dos_full_path(path, full);
    if (rc != DOS_OK || full.find_first_of("*?") != std::string::npos || full.size() <= 3) {
        return rc != DOS_OK ? rc : DOS_PATH_NOT_FOUND;
    }
    // Without its closing backslash `full` ends in the name itself, as `names_device` needs: it
    // takes what follows the last backslash, which would otherwise be empty.
    if (full.back() == '\\') {
        full.pop_back();
    }
    std::string host;
    rc = walk_file(full, host);
    if (rc != DOS_OK) {
        return rc;
    }
    // `/home/x` splits into `/home` and `x`. For `/x` the slash is at 0 and the part before it
    // would be empty, so the root is put in by hand.
    size_t slash = host.rfind('/');
    host_dir = slash == 0 ? "/" : host.substr(0, slash);
    host_name = host.substr(slash + 1);
    return DOS_OK;
}

namespace {

// A device name names the device in every directory: a directory or a
// file of that name made at the full DOS path `full` could never be
// reached again.
bool names_device(const std::string& full)
{
    return dos_is_device_name(std::string_view(full).substr(full.rfind('\\') + 1));
}

} // namespace

int find_new_place(const char* path, std::string& host_dir, std::string& host_name,
                   std::string& full)
{
    int rc = find_place(path, host_dir, host_name, full);
    return rc == DOS_OK && names_device(full) ? DOS_ACCESS_DENIED : rc;
}

// Goes by the owner's write bit alone, the bit `dos_set_attributes` clears and sets, not by
// whether this process could write.
bool read_only(const struct stat& st)
{
    return (st.st_mode & S_IWUSR) == 0;
}

int dos_make_dir(const char* path)
{
    std::string dir, name, full;
    int rc = find_new_place(path, dir, name, full);
    if (rc != DOS_OK) {
        return rc;
    }
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
        return DOS_PATH_NOT_FOUND;
    }
    // The error is turned into a code before `close`, which may change errno. A name already taken
    // gives EEXIST and so access denied.
    rc = host_calls().mkdirat(dir_fd, name.c_str(), 0755) == 0 ? DOS_OK : error_of(errno);
    close(dir_fd);
    return rc == DOS_FILE_NOT_FOUND ? DOS_PATH_NOT_FOUND : rc;
}

int dos_remove_dir(const char* path)
{
    std::string host, full;

    struct stat st {};

    int rc = find_existing(path, host, st);
    if (rc != DOS_OK) {
        return rc == DOS_FILE_NOT_FOUND ? DOS_PATH_NOT_FOUND : rc;
    }
    // Worked out again because `find_existing` hands back only the host path. Its result needs no
    // check, as the same path was resolved just above.
    dos_full_path(path, full);
    int drive = full[0] - 'A';
    if (!S_ISDIR(st.st_mode) || full.size() <= 3) {
        return !S_ISDIR(st.st_mode) ? DOS_PATH_NOT_FOUND : DOS_ACCESS_DENIED;
    }
    std::string current = std::string(1, full[0]) + ":" + dos_current_dir(drive);
    if (full == current) {
        return DOS_CURRENT_DIRECTORY;
    }
    // A link to a directory goes itself; what it leads to stays.
    int how = is_link(host) ? 0 : AT_REMOVEDIR;
    // With AT_REMOVEDIR the host refuses a directory that still has entries, so nothing is emptied
    // here; that refusal, like any other, becomes access denied.
    return host_calls().unlinkat(AT_FDCWD, host.c_str(), how) == 0 ? DOS_OK : DOS_ACCESS_DENIED;
}

// False also stands for a path that is missing or cannot be opened as a directory, so it does not
// prove that an empty directory is there.
bool dos_dir_has_entries(const char* path)
{
    std::string host;

    struct stat st {};

    if (find_existing(path, host, st) != DOS_OK) {
        return false;
    }
    DIR* dir = opendir(host.c_str());
    if (dir == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent* e = readdir(dir)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

int dos_delete(const char* path, const DosFileStamp* unchanged_since)
{
    std::string host;

    struct stat st {};

    int rc = find_existing(path, host, st);
    if (rc != DOS_OK) {
        return rc;
    }
    // `st` is of the file a link leads to, so a link to a read-only file is refused too, though
    // the unlink below would take only the link.
    if (!S_ISREG(st.st_mode) || read_only(st)) {
        return DOS_ACCESS_DENIED;
    }
    // Looked at last, right before the unlink, to leave the least time for
    // a write that would go with the file.
    if (unchanged_since != nullptr && !(stamp_of(st) == *unchanged_since)) {
        return DOS_SOURCE_CHANGED;
    }
    return host_calls().unlinkat(AT_FDCWD, host.c_str(), 0) == 0 ? DOS_OK : error_of(errno);
}

int dos_remove_link(const char* path)
{
    std::string host;
    // Not `find_existing`: its `stat` fails on a link whose target is gone, and such a link must
    // still be removable.
    int rc = host_path_of(path, host);
    if (rc != DOS_OK) {
        return rc;
    }
    if (!is_link(host)) {
        return DOS_FILE_NOT_FOUND;
    }
    return host_calls().unlinkat(AT_FDCWD, host.c_str(), 0) == 0 ? DOS_OK : error_of(errno);
}

int dos_rename(const char* from, const char* to)
{
    std::string from_host, from_full;

    struct stat st {};

    int rc = find_existing(from, from_host, st);
    if (rc != DOS_OK) {
        return rc;
    }
    std::string dir, name, to_full;
    rc = find_place(to, dir, name, to_full);
    if (rc != DOS_OK) {
        return rc;
    }
    dos_full_path(from, from_full);
    // Drive letters decide, not host devices: a rename from C: to D: is refused even when both lie
    // on one host file system.
    if (from_full[0] != to_full[0]) {
        return DOS_NOT_SAME_DEVICE;
    }
    std::string to_host = join(dir, name);

    struct stat target {};

    // `lstat` also sees a link that leads nowhere, which `stat` would report as a free name. The
    // check is needed because `renameat` replaces an existing target without asking.
    if (lstat(to_host.c_str(), &target) == 0) {
        return DOS_ACCESS_DENIED; // DOS never renames onto an existing name
    }
    return host_calls().renameat(AT_FDCWD, from_host.c_str(), AT_FDCWD, to_host.c_str()) == 0
                   ? DOS_OK
                   : error_of(errno);
}

int dos_move_file(const char* from, const char* to, bool replace)
{
    std::string from_host;

    struct stat from_st {};

    int rc = find_existing(from, from_host, from_st);
    if (rc != DOS_OK || !S_ISREG(from_st.st_mode)) {
        return rc != DOS_OK ? rc : DOS_SOURCE_DENIED;
    }
    // A link renamed would lead elsewhere from its new place, or nowhere:
    // its file is copied, as the copy reads it.
    if (is_link(from_host)) {
        return DOS_NOT_SAME_DEVICE;
    }
    std::string dir, name, to_full;
    if ((rc = copy_place(from_host, to, dir, name, to_full)) != DOS_OK) {
        return rc;
    }
    std::string to_host = join(dir, name);

    struct stat to_st {};

    bool exists = lstat(to_host.c_str(), &to_st) == 0;
    if (exists && !replace) {
        return DOS_ACCESS_DENIED;
    }
    // A link at the target's name is judged by the file it leads to.
    if (stat(to_host.c_str(), &to_st) == 0) {
        // Two names of one file must be caught here: the host's rename does nothing for them and
        // reports success, so the source would still be there after a move that seemed to work.
        bool same = to_st.st_dev == from_st.st_dev && to_st.st_ino == from_st.st_ino;
        if (same || !S_ISREG(to_st.st_mode) || read_only(to_st)) {
            return DOS_ACCESS_DENIED;
        }
    }
    // Only the target that was asked about is replaced.
    unsigned int flags = exists ? 0 : RENAME_NOREPLACE;
    // If the target's name was free above but has been taken since, RENAME_NOREPLACE makes the
    // call fail with EEXIST instead of overwriting the newcomer.
    if (host_calls().renameat2(AT_FDCWD, from_host.c_str(), AT_FDCWD, to_host.c_str(), flags) ==
        0) {
        return DOS_OK;
    }
    // EINVAL: a file system that cannot keep a target from being replaced.
    return errno == EXDEV || errno == EINVAL ? DOS_NOT_SAME_DEVICE
           : errno == EEXIST                 ? DOS_ACCESS_DENIED
                                             : error_of(errno);
}

int dos_get_attributes(const char* path, uint8_t& attrib)
{
    std::string host;

    struct stat st {};

    int rc = find_existing(path, host, st);
    if (rc == DOS_OK) {
        attrib = attributes_of(host, host.substr(host.rfind('/') + 1), st);
    }
    return rc;
}

int dos_set_attributes(const char* path, uint8_t attrib)
{
    std::string host;

    struct stat st {};

    int rc = find_existing(path, host, st);
    if (rc != DOS_OK) {
        return rc;
    }
    if ((attrib & DOS_DIRECTORY) != 0 && !S_ISDIR(st.st_mode)) {
        return DOS_ACCESS_DENIED;
    }
    // Read-only takes the write bit from everyone, 0644 becoming 0444; clearing it gives write
    // back to the owner alone, so 0466 would return as 0644 only if it had been 0444. The mask
    // 07777 below drops the file type bits that `st_mode` also holds.
    mode_t mode = (attrib & DOS_READ_ONLY) != 0 ? st.st_mode & ~mode_t{S_IWUSR | S_IWGRP | S_IWOTH}
                                                : st.st_mode | S_IWUSR;
    const HostCalls& calls = host_calls();
    if (calls.chmod(host.c_str(), mode & 07777) != 0) {
        return error_of(errno);
    }
    // An attribute byte gives at most `0xff`, four characters and the zero, so the text always
    // fits. The length passed on leaves out the zero.
    char text[8];
    int n = snprintf(text, sizeof text, "0x%x", attrib & (DOS_HIDDEN | DOS_SYSTEM | DOS_ARCHIVE));
    if (calls.lsetxattr(host.c_str(), ATTRIBUTE_XATTR, text, static_cast<size_t>(n)) != 0) {
        // Kept because the `chmod` that puts the old mode back may overwrite errno.
        int error = errno;
        chmod(host.c_str(), st.st_mode & 07777); // all of the change or none of it
        return error_of(error);
    }
    return DOS_OK;
}

int dos_name_now(const char* dir, const char* name, const char* long_name, const DosFileId& id,
                 std::string& now)
{
    std::string full;
    int rc = dos_dir_path(dir, full);
    if (rc != DOS_OK) {
        return rc;
    }
    std::string host;
    const DirNames* names = nullptr;
    if ((rc = walk_dir(full, host, &names)) != DOS_OK) {
        return rc;
    }

    struct stat st {};

    // A matching name is not enough: the entry must also pass `stat_listed` for `id`. Null is
    // answered with false, so a lookup that found nothing, or was not made, falls through to the
    // next one.
    auto is_it = [&](const DirEntry* e) {
        return e != nullptr && stat_listed(join(host, e->host), id, st);
    };
    // By its host name first; renamed since in another case, or to the
    // name it was listed by, it is still found by that name.
    bool by_long_name = long_name != nullptr && long_name[0] != '\0';
    const DirEntry* e = by_long_name ? find_host(*names, long_name) : nullptr;
    // The second test assigns `e`, so past this line it is the entry that matched, by whichever
    // name.
    if (!is_it(e) && !is_it(e = find_dos(*names, name))) {
        return DOS_FILE_NOT_FOUND;
    }
    now = full + e->dos;
    return DOS_OK;
}

std::string dos_long_name_text(const char* long_name)
{
    std::string text;
    utf8_to_cp437(long_name, text);
    return text;
}

// `stamp` is left as it was when the path is not found.
bool dos_path_stamp(const char* path, DosFileStamp& stamp)
{
    std::string host;

    struct stat st {};

    if (find_existing(path, host, st) != DOS_OK) {
        return false;
    }
    stamp = stamp_of(st);
    return true;
}

// Device and inode are compared after links are followed, so a link and its target, or two hard
// links, are the same file. False when either path is missing.
bool dos_same_file(const char* a, const char* b)
{
    std::string ha, hb;

    struct stat sa {};

    struct stat sb {};

    return find_existing(a, ha, sa) == DOS_OK && find_existing(b, hb, sb) == DOS_OK &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace fh
