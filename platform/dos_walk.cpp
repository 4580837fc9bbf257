/*
 * Turns DOS paths into host paths and back, level by level, using directory listings that pair a
 * host name with its DOS name. From DOS to host, walk_dir uses a remembered walk while its stamps
 * hold, else extends the parent's, else has walk start at the drive's root. From host to DOS,
 * host_to_dos_dir needs every level to exist, while host_levels splits a path into levels that
 * exist and a rest that does not. The shared state holds the remembered walks, which have to be
 * dropped when a mount changes, and the handler called for a drive that is not ready.
 */
#include <algorithm>
#include <unordered_map>

#include <unistd.h>

#include "platform/cp437.h"
#include "platform/dos_shared.h"
#include "platform/drives.h"

namespace fh {
namespace {

// Directories walked to; a tree search notes every subdirectory it will
// enter, so this holds a large tree's directories at once.
constexpr size_t WALK_CACHE_DIRS = 16384;

struct DosState {
    void (*critical_handler)() = nullptr;
    // Directories walked to, by DOS path: reading the headers of a
    // directory's files, or a search through a tree, walks the same paths
    // again and again.
    std::unordered_map<std::string, Walk> walked;
};

DosState state;

// The host name of a DOS name made anew: its letters in UTF-8, so that the
// name lists back as it was typed and no code-page byte reaches the host.
std::string new_host_name(const std::string& dos_name)
{
    return cp437_to_utf8(dos_name);
}

} // namespace

std::string join(const std::string& dir, const std::string& name)
{
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// Gives "" both for a letter without a mount and for a mount that cannot be used, but calls the
// critical handler only for the second. walk tests drive_host_dir first to tell the two apart.
std::string ready_root(int drive)
{
    std::string root = drive_host_dir(static_cast<char>('A' + drive));

    struct stat st {};

    if (root.empty()) {
        return root;
    }
    if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        access(root.c_str(), R_OK | X_OK) != 0) {
        if (state.critical_handler != nullptr) {
            state.critical_handler();
        }
        return "";
    }
    return root;
}

// When the cache is full, a new path empties it whole, while an update of a known path does not.
// Emptying it ends the life of every pointer walked_to gave out.
void remember_walk(const std::string& dir, Walk walk)
{
    if (state.walked.size() >= WALK_CACHE_DIRS && state.walked.count(dir) == 0) {
        state.walked.clear();
    }
    state.walked[dir] = std::move(walk);
}

// The pointer leads into the cache and stays good until its entry is erased or the cache is
// cleared; adding other entries does not move it.
const Walk* walked_to(const std::string& dir)
{
    auto it = state.walked.find(dir);
    if (it == state.walked.end()) {
        return nullptr;
    }
    // Each check names a directory whose listing translated a DOS name into a different host name.
    // If that directory is gone or its stamp no longer holds, the DOS name may now stand for
    // something else, so the entry is dropped.
    for (const AliasCheck& check : it->second.checks) {
        struct stat st {};

        if (stat(check.parent.c_str(), &st) != 0 || !check.stamp.holds(st)) {
            state.walked.erase(it);
            return nullptr;
        }
    }
    return &it->second;
}

// Hands out a copy without testing the stamps, so the walk may be out of date; an unknown
// directory gives an empty Walk.
Walk walk_remembered(const std::string& dir)
{
    auto it = state.walked.find(dir);
    return it != state.walked.end() ? it->second : Walk{};
}

// The checks of the levels above are carried along, because a change in any of them makes this
// walk stale too.
Walk walk_below(const Walk& above, const DirNames& names, const DirEntry& e)
{
    Walk w{join(above.host, e.host), above.checks};
    if (e.host != e.dos) {
        w.checks.push_back({above.host, names.stamp});
    }
    return w;
}

// The trailing backslash matters: walk_dir cuts the last level off by counting on it, and the
// cache is keyed by paths in that form.
int dos_dir_path(const char* dir, std::string& full)
{
    int rc = dos_full_path(dir, full);
    if (rc == DOS_OK && full.back() != '\\') {
        full += '\\';
    }
    return rc;
}

// Writes host and names_out only on success, so a caller's values survive a failure.
int walk_dir(const std::string& dir, std::string& host, const DirNames** names_out)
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
            const DirEntry* e =
                    find_dos(*names, std::string_view(dir).substr(up + 1, dir.size() - up - 2));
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
        // The host path is copied before found is moved away, and parent is not used from here on,
        // since remember_walk may clear the cache it points into.
        host = found.host;
        remember_walk(dir, std::move(found));
    }
    if (names_out != nullptr) {
        *names_out = here;
    }
    return DOS_OK;
}

// DOS_OK does not mean that the file exists: only its directory must. For a missing file, host
// ends in the name a new one would be given.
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

// Needs a full path with an upper-case drive letter, since the drive number is found by
// subtraction and the levels start at index 3, after "C:\".
int walk(const std::string& full, bool last_must_exist, std::string& host,
         std::vector<AliasCheck>* checks)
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
        // Recorded before host is extended, because the stamp belongs to the listing of the
        // parent, which host still names here.
        if (checks != nullptr && e->host != e->dos) {
            checks->push_back({host, names->stamp});
        }
        host = join(host, e->host);
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return DOS_OK;
}

bool dos_to_host_path(const std::string& dos_path, std::string& host_path)
{
    std::string full;
    return dos_full_path(dos_path, full) == DOS_OK && walk_file(full, host_path) == DOS_OK;
}

// Host names must match exactly, case included. The result ends in a backslash; on failure after a
// drive was found, dos_dir holds the levels converted so far.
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
        // With C: on /home, the path /home/docs leaves /docs, whose first part is empty and is
        // passed over; doubled slashes are passed over the same way.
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

namespace {

// The levels of a host path that exist, each with the host path it leads
// to and its DOS name, then the rest as typed.
struct HostLevels {
    struct Level {
        std::string real, dos;
    };

    std::vector<Level> found;
    std::vector<std::string> rest;
    std::string real = "/";
};

HostLevels host_levels(std::string_view host_path)
{
    // Each level that exists is looked up as the user may have typed it
    // (answers are upper-cased).
    HostLevels levels;
    size_t start = 0;
    while (start <= host_path.size()) {
        size_t end = std::min(host_path.find('/', start), host_path.size());
        std::string part(host_path.substr(start, end - start));
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        // Goes up by the text of the path, not by following links. In /tmp/none/../x with none
        // missing, this takes none out of rest, so that x is looked up in /tmp again.
        if (part == "..") {
            if (!levels.rest.empty()) {
                levels.rest.pop_back();
            } else if (!levels.found.empty()) {
                levels.found.pop_back();
                levels.real = levels.found.empty() ? "/" : levels.found.back().real;
            }
            continue;
        }
        // Once one level is missing, nothing below it can be looked up, and the parts that follow
        // stay as typed.
        const DirNames* names = levels.rest.empty() ? dir_names(levels.real) : nullptr;
        const DirEntry* e = names != nullptr ? find_typed(*names, part) : nullptr;
        if (e == nullptr) {
            levels.rest.push_back(part);
            continue;
        }
        levels.real = join(levels.real, e->host);
        levels.found.push_back({levels.real, e->dos});
    }
    return levels;
}

bool dos_path_on_drives(const HostLevels& levels, std::string& dos_path)
{
    std::string below;
    int drive = drive_holding(levels.real, below);
    if (drive < 0) {
        return false;
    }
    std::string root = drive_host_dir(static_cast<char>('A' + drive));
    dos_path = std::string(1, static_cast<char>('A' + drive)) + ":\\";
    for (const HostLevels::Level& level : levels.found) {
        // Each level's path is the start of levels.real, so its length tells whether it lies below
        // the root: with root /home/u, the levels /home and /home/u are left out and /home/u/docs
        // is added. A root of / already ends in the slash tested for, hence its own case.
        if (level.real.size() > root.size() && (root == "/" || level.real[root.size()] == '/')) {
            dos_path += level.dos + "\\";
        }
    }
    for (const std::string& part : levels.rest) {
        dos_path += part + "\\";
    }
    if (dos_path.size() > 3) {
        dos_path.pop_back();
    }
    return true;
}

// The directory a host path names or lies in: only its last level that
// exists may be a file.
std::string directory_of(const HostLevels& levels)
{
    struct stat st {};

    size_t n = levels.found.size();
    if (n > 0 && stat(levels.found[n - 1].real.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return levels.found[n - 1].real;
    }
    return n > 1 ? levels.found[n - 2].real : "/";
}

} // namespace

bool dos_path_of_host(std::string_view host_path, std::string& dos_path)
{
    return dos_path_on_drives(host_levels(host_path), dos_path);
}

bool host_to_reachable_dos_dir(const std::string& host_dir, std::string& dos_dir)
{
    if (!host_to_dos_dir(host_dir, dos_dir)) {
        return false;
    }
    // After a new mount the path is worked out again, as drive_holding now prefers the deeper
    // root. If no drive could be made, the first path stands and the answer is still true.
    if (!dos_dir_listable(dos_dir) && drive_mount_own(host_dir, dos_dir) != 0) {
        return host_to_dos_dir(host_dir, dos_dir);
    }
    return true;
}

bool dos_reachable_path_of_host(std::string_view host_path, std::string& dos_path)
{
    HostLevels levels = host_levels(host_path);
    std::string dir;
    // Called for the drive it may mount, so its result is not needed. It has to come before
    // dos_path_on_drives, which then picks that drive; levels hold host paths and stay valid
    // across the mount.
    host_to_reachable_dos_dir(directory_of(levels), dir);
    return dos_path_on_drives(levels, dos_path);
}

// The stamps watch directories, not mounts, so without this a remembered walk would still lead
// into a drive's former directory.
void dos_forget_walks()
{
    state.walked.clear();
}

void dos_set_critical_handler(void (*handler)())
{
    state.critical_handler = handler;
}

} // namespace fh
