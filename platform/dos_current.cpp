/*
 * Keeps the current drive and each drive's current directory in the shared session state, and
 * reports whether a drive is usable and how full it is. Drives are numbered from 0 for A, and
 * directories are stored without their drive letter. A change is written to the session first; the
 * process's own working directory then follows the current drive, and a failed chdir does not undo
 * the change.
 */
#include <algorithm>

#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/dos_shared.h"
#include "platform/drives.h"
#include "platform/session.h"

namespace fh {
int dos_current_drive()
{
    const SessionState* s = session_state();
    // Without a session the answer is C.
    return s != nullptr ? s->current_drive : 2;
}

int dos_set_drive(int drive)
{
    SessionState* s = session_state();
    if (s == nullptr || drive < 0 || drive >= SESSION_DRIVES || s->mount[drive][0] == '\0') {
        return DOS_INVALID_DRIVE;
    }
    s->current_drive = static_cast<uint8_t>(drive);
    std::string host;
    if (dos_to_host_path(std::string(1, static_cast<char>('A' + drive)) + ":" +
                                 s->current_dir[drive],
                         host)) {
        [[maybe_unused]] int ignored = chdir(host.c_str()); // keeps the process in step
    }
    return DOS_OK;
}

int dos_change_dir(const char* path)
{
    std::string full;
    int rc = dos_full_path(path, full);
    if (rc != DOS_OK) {
        return rc;
    }
    if (full.find_first_of("*?") != std::string::npos) {
        return DOS_PATH_NOT_FOUND;
    }
    std::string host;
    rc = walk(full, true, host);
    if (rc != DOS_OK) {
        return rc == DOS_FILE_NOT_FOUND ? DOS_PATH_NOT_FOUND : rc;
    }

    struct stat st {};

    if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return DOS_PATH_NOT_FOUND;
    }
    SessionState* s = session_state();
    int drive = full[0] - 'A';
    std::string dir = full.substr(2);
    if (dir.size() > 1 && dir.back() == '\\') {
        dir.pop_back();
    }
    snprintf(s->current_dir[drive], sizeof s->current_dir[drive], "%s", dir.c_str());
    if (drive == s->current_drive) {
        [[maybe_unused]] int ignored = chdir(host.c_str());
    }
    return DOS_OK;
}

std::string dos_current_dir(int drive)
{
    const SessionState* s = session_state();
    if (s == nullptr || drive < 0 || drive >= SESSION_DRIVES || s->current_dir[drive][0] == '\0') {
        return "\\";
    }
    return s->current_dir[drive];
}

bool dos_drive_ready(int drive)
{
    return drive >= 0 && drive < SESSION_DRIVES && !ready_root(drive).empty();
}

int dos_disk_space(int drive, DosDiskSpace& space)
{
    // A drive with no host directory is invalid; one whose directory cannot be used or measured is
    // not ready.
    if (drive < 0 || drive >= SESSION_DRIVES ||
        drive_host_dir(static_cast<char>('A' + drive)).empty()) {
        return DOS_INVALID_DRIVE;
    }
    std::string root = ready_root(drive);

    struct statvfs fs {};

    if (root.empty() || statvfs(root.c_str(), &fs) != 0) {
        return DOS_NOT_READY;
    }
    space.total = static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize;
    // The min keeps the unsigned subtraction from wrapping. Of 100 blocks with 30 free and 25 open
    // to ordinary users, 70 count as used and 25 as available, so the two need not add up to the
    // total.
    space.used =
            static_cast<uint64_t>(fs.f_blocks - std::min(fs.f_bfree, fs.f_blocks)) * fs.f_frsize;
    space.available = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    return DOS_OK;
}

int dos_free_space(int drive, uint64_t& free_bytes, uint64_t& total_bytes)
{
    DosDiskSpace space;
    int rc = dos_disk_space(drive, space);
    // On failure the caller's values stay untouched.
    if (rc == DOS_OK) {
        free_bytes = space.available;
        total_bytes = space.total;
    }
    return rc;
}

} // namespace fh
