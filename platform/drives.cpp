/*
 * Keeps the table of drive letters and their host directories in the session state, and finds the
 * drive that holds a given host path. drive_mount is the one place here that writes the table, and
 * it also resets the drive's current directory and forgets the remembered walks. Lookups go
 * through drive_host_dir, where an empty string means that the letter is free or there is no
 * session. drive_mount_own builds on both to add a drive nearer to a deep directory, and leaves
 * its letter for drive_made_to_say.
 */
#include "platform/drives.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <unistd.h>

#include "platform/dos_files.h"
#include "platform/session.h"

namespace fh {
namespace {

int drive_index(char letter)
{
    // toupper is undefined for negative values, which a plain char may hold, hence the cast.
    int c = toupper(static_cast<unsigned char>(letter));
    return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

std::string without_trailing_slash(std::string path)
{
    // The path "/" keeps its only slash.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// How far above the directory a drive of the run's own may be made.
constexpr int OWN_DRIVE_LEVELS_UP = 3;

// The names of a DOS directory path's levels below its root.
std::vector<std::string> dos_levels(const std::string& dos_dir)
{
    std::vector<std::string> levels;
    for (size_t start = 3; start < dos_dir.size();) {
        size_t end = std::min(dos_dir.find('\\', start), dos_dir.size());
        if (end > start) {
            levels.push_back(dos_dir.substr(start, end - start));
        }
        start = end + 1;
    }
    return levels;
}

// How many levels above the directory its drive is made: as many as keep
// the directory's path on it short, so that the user can go up from where
// the run started as well as down.
int own_drive_levels_up(const std::vector<std::string>& levels)
{
    size_t length = 3; // "D:\"
    int up = 0;
    for (auto level = levels.rbegin(); level != levels.rend() && up < OWN_DRIVE_LEVELS_UP;
         ++level, ++up) {
        // The 1 is the backslash between two levels. Three levels of 8 give 11, 20 and 29, so the
        // answer is 3; levels of 12, 12 and 8 from the deepest up give 15, 28 and 37, which is
        // over 32, so the answer is 2.
        length += level->size() + (up > 0 ? 1 : 0);
        if (length > DRIVE_OWN_PATH_MAX) {
            break;
        }
    }
    return up;
}

} // namespace

bool drive_mount(char letter, const std::string& host_dir)
{
    SessionState* s = session_state();
    int i = drive_index(letter);
    std::string dir = without_trailing_slash(host_dir);
    // A path as long as the field is refused too, as it would leave no room for the closing NUL
    // and be cut short.
    if (s == nullptr || i < 0 || dir.size() >= SESSION_MOUNT_MAX) {
        return false;
    }
    snprintf(s->mount[i], SESSION_MOUNT_MAX, "%s", dir.c_str());
    snprintf(s->current_dir[i], sizeof s->current_dir[i], "\\");
    dos_forget_walks(); // they went through the mounts as they were
    return true;
}

std::string drive_host_dir(char letter)
{
    const SessionState* s = session_state();
    int i = drive_index(letter);
    if (s == nullptr || i < 0) {
        return "";
    }
    return std::string(s->mount[i], strnlen(s->mount[i], SESSION_MOUNT_MAX));
}

// Compares names only and follows no links. The longest root wins, and of equal roots the first
// letter; rest is left alone when the answer is -1.
int drive_holding(const std::string& host_path, std::string& rest)
{
    std::string dir = without_trailing_slash(host_path);
    size_t best_length = 0;
    int best = -1;
    for (int i = 0; i < SESSION_DRIVES; ++i) {
        std::string root = drive_host_dir(static_cast<char>('A' + i));
        // The added slash keeps a drive on /home/u from claiming /home/user.
        bool inside = !root.empty() && (root == "/" || dir == root ||
                                        dir.compare(0, root.size() + 1, root + "/") == 0);
        if (inside && (best < 0 || root.size() > best_length)) {
            best = i;
            best_length = root.size();
        }
    }
    if (best >= 0) {
        // With root /home/u, the path /home/u/docs leaves "/docs"; with root / it leaves
        // "home/u/docs", without a leading slash.
        rest = best_length == 1 ? dir.substr(1) : dir.substr(best_length);
    }
    return best;
}

char drive_mount_own(const std::string& host_dir, const std::string& dos_dir)
{
    SessionState* s = session_state();
    std::string root = without_trailing_slash(host_dir);
    for (int up = own_drive_levels_up(dos_levels(dos_dir)); up > 0; --up) {
        // Cuts one level per turn but never the first slash: /home/u becomes /home, then /.
        root.erase(std::max<size_t>(root.rfind('/'), 1));
    }
    for (char letter = 'D'; s != nullptr && letter <= 'Z'; ++letter) {
        if (drive_host_dir(letter).empty()) {
            if (!drive_mount(letter, root)) {
                return 0;
            }
            s->drive_made = letter;
            return letter;
        }
    }
    return 0;
}

char drive_made_to_say()
{
    SessionState* s = session_state();
    if (s == nullptr) {
        return 0;
    }
    return std::exchange(s->drive_made, '\0');
}

bool drive_holds_open_file(int fd)
{
    char link[32];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char real[PATH_MAX];
    ssize_t length = readlink(link, real, sizeof real - 1);
    if (length <= 0) {
        return false;
    }
    // readlink writes no closing NUL, so the length it returned sets the end of the string.
    std::string path(real, static_cast<size_t>(length));
    for (int i = 0; i < SESSION_DRIVES; ++i) {
        std::string root = drive_host_dir(static_cast<char>('A' + i));
        char resolved[PATH_MAX];
        if (root.empty() || realpath(root.c_str(), resolved) == nullptr) {
            continue;
        }
        std::string r(resolved);
        if (r == "/" || path == r || path.compare(0, r.size() + 1, r + "/") == 0) {
            return true;
        }
    }
    return false;
}

} // namespace fh
