#include "platform/dos_files.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <unordered_map>

#include "platform/cp437.h"
#include "platform/dir_names.h"
#include "platform/drives.h"
#include "platform/file_systems.h"
#include "platform/host_calls.h"
#include "platform/session.h"
#include "platform/staged_file.h"

namespace fh {
namespace {

constexpr const char* ATTRIBUTE_XATTR = "user.DOSATTRIB";
// Directories walked to; a tree search notes every subdirectory it will
// enter, so this holds a large tree's directories at once.
constexpr size_t WALK_CACHE_DIRS = 16384;

// A level of a walked path whose host name is not its DOS name: which host
// name an alias or an upper-cased name stands for depends on the other names
// of the directory above, so the walk holds while that directory has not
// changed. A level that is its own DOS name always is the same directory.
struct AliasCheck {
    std::string parent; // host path of the directory that holds the level
    timespec changed;   // its ctime when its names were read
};

// Where a DOS directory path was walked to.
struct Walk {
    std::string host;
    std::vector<AliasCheck> checks;
};

struct DosState {
    void (*critical_handler)() = nullptr;
    // Directories walked to, by DOS path: reading the headers of a
    // directory's files, or a search through a tree, walks the same paths
    // again and again.
    std::unordered_map<std::string, Walk> walked;
};
DosState state;

bool fcb_matches(const char* name_form, const char* pattern_form)
{
    for (int i = 0; i < 11; ++i) {
        if (pattern_form[i] != '?' && pattern_form[i] != name_form[i]) {
            return false;
        }
    }
    return true;
}

std::string join(const std::string& dir, const std::string& name)
{
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// The host directory of drive `drive`, or "" with the critical-error
// handler run when the drive is not ready.
std::string ready_root(int drive)
{
    std::string root = drive_host_dir(static_cast<char>('A' + drive));
    struct stat st {};
    if (root.empty()) {
        return root;
    }
    if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(root.c_str(), R_OK | X_OK) != 0) {
        if (state.critical_handler != nullptr) {
            state.critical_handler();
        }
        return "";
    }
    return root;
}

// The host name of a DOS name made anew: its letters in UTF-8, so that the
// name lists back as it was typed and no code-page byte reaches the host.
std::string new_host_name(const std::string& dos_name)
{
    return cp437_to_utf8(dos_name);
}

// Walks the components of a full DOS path below its drive's root. Every
// component but the last must be a directory; the last is mapped when it
// exists and kept as written otherwise. DOS_OK with the host path, or an error.
// The alias levels passed on the way are added to `checks` when it is given.
int walk(const std::string& full, bool last_must_exist, std::string& host,
         std::vector<AliasCheck>* checks = nullptr);

void remember_walk(const std::string& dir, Walk walk)
{
    if (state.walked.size() >= WALK_CACHE_DIRS && state.walked.count(dir) == 0) {
        state.walked.clear();
    }
    state.walked[dir] = std::move(walk);
}

// The walk to `dir` remembered, while every alias level on it holds.
const Walk* walked_to(const std::string& dir)
{
    auto it = state.walked.find(dir);
    if (it == state.walked.end()) {
        return nullptr;
    }
    for (const AliasCheck& check : it->second.checks) {
        struct stat st {};
        if (stat(check.parent.c_str(), &st) != 0 || !same_time(st.st_ctim, check.changed)) {
            state.walked.erase(it);
            return nullptr;
        }
    }
    return &it->second;
}

// The walk one level below `above`, whose names are `names`, to its entry `e`.
Walk walk_below(const Walk& above, const DirNames& names, const DirEntry& e)
{
    Walk w{join(above.host, e.host), above.checks};
    if (e.host != e.dos) {
        w.checks.push_back({above.host, names.changed});
    }
    return w;
}

// The host directory of a full DOS directory path (ending in a backslash),
// and its names when `names_out` is given. A directory walked to before is
// taken from there while it still exists, and so is the parent of a
// directory not walked to yet.
int walk_dir(const std::string& dir, std::string& host, const DirNames** names_out = nullptr)
{
    const Walk* known = walked_to(dir);
    const DirNames* here = known != nullptr ? dir_names(known->host) : nullptr;
    if (here != nullptr) {
        host = known->host;
    } else {
        size_t up = dir.size() > 3 ? dir.rfind('\\', dir.size() - 2) : std::string::npos;
        const Walk* parent = up == std::string::npos ? nullptr : walked_to(dir.substr(0, up + 1));
        const DirNames* names = parent == nullptr ? nullptr : dir_names(parent->host);
        Walk found;
        if (names != nullptr) {
            const DirEntry* e = find_dos(*names, std::string_view(dir).substr(up + 1, dir.size() - up - 2));
            if (e == nullptr) {
                return DOS_PATH_NOT_FOUND;
            }
            found = walk_below(*parent, *names, *e);
        } else if (int rc = walk(dir, true, found.host, &found.checks); rc != DOS_OK) {
            return rc == DOS_FILE_NOT_FOUND ? DOS_PATH_NOT_FOUND : rc; // a directory is missing
        }
        if ((here = dir_names(found.host)) == nullptr) {
            // A file used as a directory; or a directory that cannot be
            // read, which says so rather than pass for a name to look for.
            struct stat st {};
            return stat(found.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? DOS_ACCESS_DENIED
                                                                             : DOS_PATH_NOT_FOUND;
        }
        host = found.host;
        remember_walk(dir, std::move(found));
    }
    if (names_out != nullptr) {
        *names_out = here;
    }
    return DOS_OK;
}

// The host path of a full DOS path to a file: the name as written when
// nothing of that name exists yet.
int walk_file(const std::string& full, std::string& host)
{
    size_t slash = full.rfind('\\');
    std::string dir_host;
    const DirNames* names = nullptr;
    int rc = walk_dir(full.substr(0, slash + 1), dir_host, &names);
    if (rc != DOS_OK) {
        return rc;
    }
    std::string name = full.substr(slash + 1);
    if (name.empty()) {
        host = dir_host;
        return DOS_OK;
    }
    const DirEntry* e = find_dos(*names, name);
    host = join(dir_host, e == nullptr ? new_host_name(name) : e->host);
    return DOS_OK;
}

int walk(const std::string& full, bool last_must_exist, std::string& host, std::vector<AliasCheck>* checks)
{
    int drive = full[0] - 'A';
    if (drive_host_dir(full[0]).empty()) {
        return DOS_INVALID_DRIVE;
    }
    host = ready_root(drive);
    if (host.empty()) {
        return DOS_NOT_READY;
    }
    size_t start = 3;
    while (start < full.size()) {
        size_t end = full.find('\\', start);
        std::string part = full.substr(start, end == std::string::npos ? end : end - start);
        bool last = end == std::string::npos || end + 1 == full.size();
        const DirNames* names = dir_names(host);
        if (names == nullptr) {
            return DOS_PATH_NOT_FOUND;
        }
        const DirEntry* e = find_dos(*names, part);
        if (e == nullptr) {
            if (!last || last_must_exist) {
                return last ? DOS_FILE_NOT_FOUND : DOS_PATH_NOT_FOUND;
            }
            host = join(host, new_host_name(part));
            return DOS_OK;
        }
        if (checks != nullptr && e->host != e->dos) {
            checks->push_back({host, names->changed});
        }
        host = join(host, e->host);
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return DOS_OK;
}

uint8_t attributes_of(const std::string& path, const std::string& host_name, const struct stat& st)
{
    uint8_t attrib = S_ISDIR(st.st_mode) ? DOS_DIRECTORY : 0;
    if ((st.st_mode & S_IWUSR) == 0) {
        attrib |= DOS_READ_ONLY;
    }
    char text[16];
    ssize_t n = lgetxattr(path.c_str(), ATTRIBUTE_XATTR, text, sizeof text - 1);
    if (n > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text[n] = '\0';
        char* end = nullptr;
        long bits = strtol(text + 2, &end, 16);
        if (*end == '\0') {
            attrib |= static_cast<uint8_t>(bits & (DOS_HIDDEN | DOS_SYSTEM | DOS_ARCHIVE));
        }
    } else if (!S_ISDIR(st.st_mode)) {
        attrib |= DOS_ARCHIVE;
    }
    if (host_name[0] == '.') {
        attrib |= DOS_HIDDEN;
    }
    return attrib;
}

// DOS leaves out an entry whose hidden, system or directory bit the mask lacks.
bool mask_allows(uint8_t attrib, int mask)
{
    return (attrib & (DOS_HIDDEN | DOS_SYSTEM | DOS_DIRECTORY) & ~mask) == 0;
}

// A symbolic link is listed as what it points to only while that stays
// inside the drive.
bool link_stays_inside(const std::string& path, const std::string& root)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) {
        return false;
    }
    std::string r(resolved);
    return root == "/" || r == root || r.compare(0, root.size() + 1, root + "/") == 0;
}

DosFileId id_of(const struct stat& st)
{
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

DosFound found_entry(const std::string& name, uint8_t attrib, const struct stat& st)
{
    DosFound f{};
    snprintf(f.name, sizeof f.name, "%s", name.c_str());
    f.attrib = attrib;
    f.size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    dos_date_time(st.st_mtim.tv_sec, f.date, f.time);
    f.id = id_of(st);
    return f;
}

void add_dot_entries(const struct stat& dir_st, const std::string& pattern, int mask,
                     std::vector<DosFound>& out)
{
    if ((mask & DOS_DIRECTORY) == 0) {
        return;
    }
    for (const char* dot : {".", ".."}) {
        if (dos_wildcard_match(dot, pattern)) {
            out.push_back(found_entry(dot, DOS_DIRECTORY, dir_st));
        }
    }
}

// What the file system says of one directory entry.
struct Probe {
    struct stat st {};
    uint8_t attrib = 0;
    bool listed = false; // a regular file or a directory, inside the drive
};

void probe_entry(int dir_fd, const std::string& host_dir, const std::string& root,
                 const std::string& host_name, Probe& p)
{
    if (fstatat(dir_fd, host_name.c_str(), &p.st, AT_SYMLINK_NOFOLLOW) != 0) {
        return;
    }
    std::string path = join(host_dir, host_name);
    if (S_ISLNK(p.st.st_mode) && (fstatat(dir_fd, host_name.c_str(), &p.st, 0) != 0 ||
                                  !link_stays_inside(path, root))) {
        return;
    }
    if (!S_ISREG(p.st.st_mode) && !S_ISDIR(p.st.st_mode)) {
        return; // FIFOs, sockets and devices: opening one to read a header would block
    }
    p.attrib = attributes_of(path, host_name, p.st);
    p.listed = true;
}

// Below this many entries one thread asks faster than several start.
constexpr size_t PARALLEL_PROBES_MIN = 512;
constexpr unsigned PROBE_THREADS_MAX = 8;

// Asks about every entry at once: each costs two system calls that wait on
// the kernel, and on a large directory they dominate the listing. The
// workers only fill their own slots.
void probe_all(int dir_fd, const std::string& host_dir, const std::string& root, const DirNames& names,
               const std::vector<size_t>& hits, std::vector<Probe>& probes)
{
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, PROBE_THREADS_MAX);
    auto work = [&](unsigned t) {
        for (size_t k = t; k < hits.size(); k += threads) {
            probe_entry(dir_fd, host_dir, root, names.entries[hits[k]].host, probes[k]);
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(threads);
    unsigned t = 1;
    try {
        for (; t < threads; ++t) {
            workers.emplace_back(work, t);
        }
    } catch (const std::system_error&) {
        // No more threads to be had: this one asks in their place.
    }
    for (unsigned own = t; own < threads; ++own) {
        work(own);
    }
    work(0);
    for (std::thread& w : workers) {
        w.join();
    }
}

// The entries of an open directory whose DOS names match the pattern, in
// DOS order (the order the names are kept in), that the mask lets through;
// at most `most` of them. Names are matched before any file is asked about.
void collect_matches(const OpenDir& dir, const std::string& host_dir, const std::string& root,
                     const std::string& pattern, int mask, size_t most, std::vector<DosFound>& out)
{
    const DirNames& names = *dir.names;
    std::string form = dos_fcb_form(pattern);
    std::vector<size_t> hits;
    for (size_t i = 0; i < names.entries.size(); ++i) {
        if (fcb_matches(names.entries[i].form.data(), form.data())) {
            hits.push_back(i);
        }
    }
    std::vector<Probe> probes(hits.size());
    bool all_at_once = most == SIZE_MAX && hits.size() >= PARALLEL_PROBES_MIN;
    if (all_at_once) {
        probe_all(dir.fd, host_dir, root, names, hits, probes);
    }
    // One allocation of the size needed: a large directory's entries would
    // otherwise be moved and left with up to twice the room.
    out.reserve(out.size() + std::min(hits.size(), most));
    for (size_t k = 0; k < hits.size() && out.size() < most; ++k) {
        const DirEntry& e = names.entries[hits[k]];
        if (!all_at_once) {
            probe_entry(dir.fd, host_dir, root, e.host, probes[k]);
        }
        if (probes[k].listed && mask_allows(probes[k].attrib, mask)) {
            out.push_back(found_entry(e.dos, probes[k].attrib, probes[k].st));
            if (e.alias) {
                out.back().long_name = e.host;
            }
        }
    }
}

// Opens the directory of a full DOS directory path (ending in a
// backslash): DOS_OK with its host path, or an error.
int open_dos_dir(const std::string& dir, std::string& host, OpenDir& d)
{
    const Walk* known = walked_to(dir);
    if (known != nullptr && open_dir(known->host, d)) {
        host = known->host;
        return DOS_OK;
    }
    int rc = walk_dir(dir, host);
    if (rc != DOS_OK) {
        return rc;
    }
    return open_dir(host, d) ? DOS_OK : DOS_PATH_NOT_FOUND;
}

// Splits a search pattern into its full directory (ending in a backslash)
// and its last component.
int split_pattern(const char* pattern, std::string& dir, std::string& name)
{
    std::string full;
    int rc = dos_full_path(pattern, full);
    if (rc != DOS_OK) {
        return rc;
    }
    size_t slash = full.rfind('\\');
    name = full.substr(slash + 1);
    dir = full.substr(0, slash + 1);
    return DOS_OK;
}

// Starts a search that keeps at most `most` entries.
int find_entries(const char* pattern, int attributes, size_t most, DosSearch& search)
{
    search = {};
    std::string dir, name;
    int rc = split_pattern(pattern, dir, name);
    if (rc != DOS_OK) {
        return rc;
    }
    if (name.empty() || attributes == DOS_LABEL) {
        return DOS_FILE_NOT_FOUND; // no volume labels on a mount
    }
    std::string host_dir;
    OpenDir d;
    rc = open_dos_dir(dir, host_dir, d);
    if (rc != DOS_OK) {
        return rc;
    }
    if (dir.size() > 3) {
        add_dot_entries(d.st, name, attributes, search.entries);
    }
    if (search.entries.size() > most) {
        search.entries.resize(most);
    }
    collect_matches(d, host_dir, drive_host_dir(dir[0]), name, attributes, most, search.entries);
    if (search.entries.empty()) {
        return DOS_FILE_NOT_FOUND;
    }
    return dos_find_next(search);
}

} // namespace

void dos_date_time(int64_t seconds, uint16_t& date, uint16_t& time)
{
    // Local time changes its offset only at quarter hours: one conversion
    // per quarter hour serves every file stamped within it (a directory
    // read converts thousands of nearby times).
    constexpr int64_t QUARTER = 900;
    thread_local int64_t cached_quarter = INT64_MIN;
    thread_local tm cached{};
    int64_t quarter = seconds - ((seconds % QUARTER) + QUARTER) % QUARTER;
    if (quarter != cached_quarter) {
        time_t start = static_cast<time_t>(quarter);
        localtime_r(&start, &cached);
        cached_quarter = quarter;
    }
    tm local = cached;
    int in_hour = cached.tm_min * 60 + cached.tm_sec + static_cast<int>(seconds - quarter);
    if (in_hour < 3600) {
        local.tm_min = in_hour / 60;
        local.tm_sec = in_hour % 60;
    } else { // an offset of odd minutes (old local mean times): convert this one
        time_t t = static_cast<time_t>(seconds);
        localtime_r(&t, &local);
    }
    int year = std::clamp(local.tm_year + 1900, 1980, 2107);
    if (local.tm_year + 1900 < 1980) {
        local = {};
        local.tm_mon = 0;
        local.tm_mday = 1;
    }
    date = static_cast<uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}

int dos_find_first(const char* pattern, int attributes, DosSearch& search)
{
    return find_entries(pattern, attributes, SIZE_MAX, search);
}

int dos_find_one(const char* pattern, int attributes, DosFound& found)
{
    DosSearch search;
    int rc = find_entries(pattern, attributes, 1, search);
    if (rc == DOS_OK) {
        found = search.found;
    }
    return rc;
}

int dos_find_next(DosSearch& search)
{
    if (search.next >= search.entries.size()) {
        return DOS_NO_MORE_FILES;
    }
    search.found = search.entries[search.next++];
    return DOS_OK;
}

int dos_current_drive()
{
    const SessionState* s = session_state();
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

int dos_free_space(int drive, uint64_t& free_bytes, uint64_t& total_bytes)
{
    if (drive < 0 || drive >= SESSION_DRIVES || drive_host_dir(static_cast<char>('A' + drive)).empty()) {
        return DOS_INVALID_DRIVE;
    }
    std::string root = ready_root(drive);
    struct statvfs fs {};
    if (root.empty() || statvfs(root.c_str(), &fs) != 0) {
        return DOS_NOT_READY;
    }
    free_bytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    total_bytes = static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize;
    return DOS_OK;
}

namespace {

constexpr size_t COPY_CHUNK = 1 << 20;
constexpr int64_t PSEUDO_FILE_MAX = 64 << 20;

int error_of(int host_errno)
{
    switch (host_errno) {
    case ENOENT: return DOS_FILE_NOT_FOUND;
    case ENOTDIR: return DOS_PATH_NOT_FOUND;
    case ENOSPC: case EDQUOT: case EFBIG: return DOS_DISK_FULL;
    case EIO: return DOS_WRITE_FAULT;
    case EROFS: return DOS_WRITE_PROTECTED;
    case ENAMETOOLONG: return DOS_NAME_TOO_LONG;
    case EXDEV: return DOS_NOT_SAME_DEVICE;
    default: return DOS_ACCESS_DENIED;
    }
}

// An existing entry of a DOS path: its host path and what stat says.
int find_existing(const char* path, std::string& host, struct stat& st)
{
    std::string full;
    int rc = dos_full_path(path, full);
    if (rc == DOS_OK && full.find_first_of("*?") != std::string::npos) {
        rc = DOS_FILE_NOT_FOUND;
    }
    if (rc == DOS_OK) {
        rc = walk_file(full, host);
    }
    if (rc == DOS_OK && stat(host.c_str(), &st) != 0) {
        rc = DOS_FILE_NOT_FOUND;
    }
    return rc;
}

// The directory and host name a DOS path would be made under: the name as
// it is written in DOS (upper case) when nothing of that name exists yet.
int find_place(const char* path, std::string& host_dir, std::string& host_name, std::string& full)
{
    int rc = dos_full_path(path, full);
    if (rc != DOS_OK || full.find_first_of("*?") != std::string::npos || full.size() <= 3) {
        return rc != DOS_OK ? rc : DOS_PATH_NOT_FOUND;
    }
    if (full.back() == '\\') {
        full.pop_back();
    }
    std::string host;
    rc = walk_file(full, host);
    if (rc != DOS_OK) {
        return rc;
    }
    size_t slash = host.rfind('/');
    host_dir = slash == 0 ? "/" : host.substr(0, slash);
    host_name = host.substr(slash + 1);
    return DOS_OK;
}

// A device name names the device in every directory: a directory or a
// file of that name made at the full DOS path `full` could never be
// reached again.
bool names_device(const std::string& full)
{
    return dos_is_device_name(std::string_view(full).substr(full.rfind('\\') + 1));
}

bool read_only(const struct stat& st)
{
    return (st.st_mode & S_IWUSR) == 0;
}

// Copies from the files' current positions until `length` bytes are
// copied or the source ends, and says how many were and whether it ended:
// in the kernel where the file system can, else through a buffer. A kernel
// copy that copies nothing proves no end (a pseudo file gives 0 there at
// once); a read says whether it is one.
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
            return got < 0 ? error_of(errno) : DOS_OK;
        }
        for (ssize_t done = 0; done < got;) {
            ssize_t w = calls.write(to_fd, buffer.data() + done, static_cast<size_t>(got - done));
            if (w < 0) {
                return error_of(errno);
            }
            done += w;
        }
        copied += got;
    }
    return DOS_OK;
}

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
            return n < 0 ? error_of(errno) : DOS_OK;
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

} // namespace

int dos_make_dir(const char* path)
{
    std::string dir, name, full;
    int rc = find_place(path, dir, name, full);
    if (rc != DOS_OK) {
        return rc;
    }
    if (names_device(full)) {
        return DOS_ACCESS_DENIED;
    }
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
        return DOS_PATH_NOT_FOUND;
    }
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
    dos_full_path(path, full);
    int drive = full[0] - 'A';
    if (!S_ISDIR(st.st_mode) || full.size() <= 3) {
        return !S_ISDIR(st.st_mode) ? DOS_PATH_NOT_FOUND : DOS_ACCESS_DENIED;
    }
    std::string current = std::string(1, full[0]) + ":" + dos_current_dir(drive);
    if (full == current) {
        return DOS_CURRENT_DIRECTORY;
    }
    return host_calls().unlinkat(AT_FDCWD, host.c_str(), AT_REMOVEDIR) == 0 ? DOS_OK
                                                                           : DOS_ACCESS_DENIED;
}

int dos_delete(const char* path)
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
    if (from_full[0] != to_full[0]) {
        return DOS_NOT_SAME_DEVICE;
    }
    std::string to_host = join(dir, name);
    struct stat target {};
    if (lstat(to_host.c_str(), &target) == 0) {
        return DOS_ACCESS_DENIED; // DOS never renames onto an existing name
    }
    return host_calls().renameat(AT_FDCWD, from_host.c_str(), AT_FDCWD, to_host.c_str()) == 0
                   ? DOS_OK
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
    mode_t mode = (attrib & DOS_READ_ONLY) != 0 ? st.st_mode & ~mode_t{S_IWUSR | S_IWGRP | S_IWOTH}
                                                : st.st_mode | S_IWUSR;
    const HostCalls& calls = host_calls();
    if (calls.chmod(host.c_str(), mode & 07777) != 0) {
        return error_of(errno);
    }
    char text[8];
    int n = snprintf(text, sizeof text, "0x%x", attrib & (DOS_HIDDEN | DOS_SYSTEM | DOS_ARCHIVE));
    if (calls.lsetxattr(host.c_str(), ATTRIBUTE_XATTR, text, static_cast<size_t>(n)) != 0) {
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
    int rc = dos_full_path(dir, full);
    if (rc != DOS_OK) {
        return rc;
    }
    if (full.back() != '\\') {
        full += '\\';
    }
    std::string host;
    const DirNames* names = nullptr;
    if ((rc = walk_dir(full, host, &names)) != DOS_OK) {
        return rc;
    }
    bool by_long_name = long_name != nullptr && long_name[0] != '\0';
    const DirEntry* e = by_long_name ? find_host(*names, long_name) : find_dos(*names, name);
    struct stat st {};
    if (e == nullptr || stat(join(host, e->host).c_str(), &st) != 0 || !(id_of(st) == id)) {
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

bool dos_same_file(const char* a, const char* b)
{
    std::string ha, hb;
    struct stat sa {};
    struct stat sb {};
    return find_existing(a, ha, sa) == DOS_OK && find_existing(b, hb, sb) == DOS_OK &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

// The host directory and name, and the DOS path, of where a copy of the
// host file `from_host` to `to` lands.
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
        rc = DOS_ACCESS_DENIED;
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
        return rc != DOS_OK ? rc : DOS_ACCESS_DENIED;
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
        return error_of(errno);
    }
    struct stat before {};
    int dir_fd = -1;
    if (fstat(from_fd, &before) != 0 || !S_ISREG(before.st_mode)) {
        rc = DOS_ACCESS_DENIED; // another file than the one found took its name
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

// Writes all of `content` at the file's position: DOS_OK or an error code.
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
    int rc = find_place(path, dir, name, full);
    if (rc != DOS_OK) {
        return rc;
    }
    if (names_device(full)) {
        return DOS_ACCESS_DENIED;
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

bool dos_to_host_path(const std::string& dos_path, std::string& host_path)
{
    std::string full;
    return dos_full_path(dos_path, full) == DOS_OK && walk_file(full, host_path) == DOS_OK;
}

int dos_scan_directory(const char* dir, const char* pattern, int attributes, uint64_t volume_above,
                       DosDirScan& scan)
{
    scan.subdirs.clear();
    scan.matches.clear();
    std::string full;
    int rc = dos_full_path(dir, full);
    if (rc != DOS_OK) {
        return rc;
    }
    if (full.back() != '\\') {
        full += '\\';
    }
    std::string host;
    OpenDir d;
    if ((rc = open_dos_dir(full, host, d)) != DOS_OK) {
        return rc;
    }
    scan.identity = static_cast<uint64_t>(d.st.st_dev) << 40 ^ static_cast<uint64_t>(d.st.st_ino);
    scan.volume = static_cast<uint64_t>(d.st.st_dev);
    // Only a mount point changes the device: the file system is asked about there alone.
    if (scan.volume != volume_above && on_pseudo_file_system(d.fd)) {
        return DOS_OK;
    }
    std::string root = drive_host_dir(full[0]);
    std::vector<const DirEntry*> subdirs;
    for (const DirEntry& e : d.names->entries) {
        unsigned char type = e.type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            // Only what readdir cannot tell is asked about.
            struct stat target {};
            bool is_dir = fstatat(d.fd, e.host.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode);
            type = is_dir && (type != DT_LNK || link_stays_inside(join(host, e.host), root)) ? DT_DIR : DT_REG;
        }
        if (type == DT_DIR) {
            subdirs.push_back(&e);
        }
    }
    std::sort(subdirs.begin(), subdirs.end(), [](const DirEntry* a, const DirEntry* b) { return a->dos < b->dos; });
    // The search enters them next, in this order: their host paths are
    // known already, and all but the first, which is read at once, are
    // read meanwhile.
    auto walked_here = state.walked.find(full);
    Walk here = walked_here != state.walked.end() ? walked_here->second : Walk{};
    std::vector<std::string> ahead;
    for (const DirEntry* e : subdirs) {
        scan.subdirs.push_back(e->dos);
        if (here.host != host) {
            continue; // not remembered how this directory was reached
        }
        Walk below = walk_below(here, *d.names, *e);
        if (e != subdirs.front()) {
            ahead.push_back(below.host);
        }
        remember_walk(full + e->dos + "\\", std::move(below));
    }
    read_names_ahead(ahead);
    collect_matches(d, host, root, pattern, attributes, SIZE_MAX, scan.matches);
    return DOS_OK;
}

void dos_scan_done()
{
    forget_names_ahead();
}

bool host_to_dos_dir(const std::string& host_dir, std::string& dos_dir)
{
    std::string rest;
    int drive = drive_holding(host_dir, rest);
    if (drive < 0) {
        return false;
    }
    std::string host = drive_host_dir(static_cast<char>('A' + drive));
    dos_dir = std::string(1, static_cast<char>('A' + drive)) + ":\\";
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find('/', start);
        std::string part = rest.substr(start, end == std::string::npos ? end : end - start);
        if (!part.empty()) {
            const DirNames* names = dir_names(host);
            if (names == nullptr) {
                return false;
            }
            auto it = std::find_if(names->entries.begin(), names->entries.end(),
                                   [&](const DirEntry& e) { return e.host == part; });
            if (it == names->entries.end()) {
                return false;
            }
            dos_dir += it->dos + "\\";
            host = join(host, part);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return true;
}

bool dos_typed_level(const std::string& dir, std::string_view typed, std::string& dos)
{
    std::string host;
    const DirNames* names = nullptr;
    if (walk_dir(dir, host, &names) != DOS_OK) {
        return false;
    }
    const DirEntry* e = find_typed(*names, typed);
    if (e != nullptr) {
        dos = e->dos;
    }
    return e != nullptr;
}

bool dos_path_of_host(std::string_view host_path, std::string& dos_path)
{
    // Each level that exists is looked up as the user may have typed it
    // (answers are upper-cased); the host path it leads to is `real`.
    struct Level {
        std::string real, dos;
    };
    std::vector<Level> found;
    std::vector<std::string> rest;
    std::string real = "/";
    size_t start = 0;
    while (start <= host_path.size()) {
        size_t end = std::min(host_path.find('/', start), host_path.size());
        std::string part(host_path.substr(start, end - start));
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!rest.empty()) {
                rest.pop_back();
            } else if (!found.empty()) {
                found.pop_back();
                real = found.empty() ? "/" : found.back().real;
            }
            continue;
        }
        const DirNames* names = rest.empty() ? dir_names(real) : nullptr;
        const DirEntry* e = names != nullptr ? find_typed(*names, part) : nullptr;
        if (e == nullptr) {
            rest.push_back(part);
            continue;
        }
        real = join(real, e->host);
        found.push_back({real, e->dos});
    }
    std::string below;
    int drive = drive_holding(real, below);
    if (drive < 0) {
        return false;
    }
    std::string root = drive_host_dir(static_cast<char>('A' + drive));
    dos_path = std::string(1, static_cast<char>('A' + drive)) + ":\\";
    for (const Level& level : found) {
        if (level.real.size() > root.size() && (root == "/" || level.real[root.size()] == '/')) {
            dos_path += level.dos + "\\";
        }
    }
    for (const std::string& part : rest) {
        dos_path += part + "\\";
    }
    if (dos_path.size() > 3) {
        dos_path.pop_back();
    }
    return true;
}

void dos_forget_walks()
{
    state.walked.clear();
}

void dos_set_critical_handler(void (*handler)())
{
    state.critical_handler = handler;
}

namespace {

// The open(2) flags of an fopen mode that writes.
int write_flags(const char* mode)
{
    int access = strchr(mode, '+') != nullptr ? O_RDWR : O_WRONLY;
    switch (mode[0]) {
    case 'w': return access | O_CREAT | O_TRUNC;
    case 'a': return access | O_CREAT | O_APPEND;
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
        return fopen(host.c_str(), mode);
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

void dos_close(int handle)
{
    close(handle);
}

} // namespace fh
