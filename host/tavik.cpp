// tavik: a small host for the TAVIK 61B modules. Builds the shared memory
// with a sheet and the host link, starts the module named by the command
// word, and reports what the module left.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "host/host_arena.h"
#include "host/module_run.h"
#include "host/option_files.h"
#include "host/reports.h"
#include "platform/arena.h"
#include "platform/child.h"
#include "platform/devices.h"
#include "platform/dos_files.h"
#include "platform/drives.h"
#include "platform/key_script.h"
#include "platform/render_tty.h"
#include "platform/session.h"

namespace {

using fh::HostOptions;

// Every call to fail() ends with this status, so it covers failed setup (no program directory, no
// temporary directory, an arena that cannot be built) as well as a wrong option.
constexpr int EXIT_USAGE = 2;

// The text repeats values held elsewhere and does not follow them: SHEET_FILE_MAX is 2u << 20 =
// 2097152, COLOUR_TABLE_FILE_MAX and DRIVES_FILE_MAX are 64u << 10 = 65536, the 5 seconds are
// MODULE_END_GRACE_SECONDS, and 100 and 2000 are the defaults in HostOptions. Change both
// together. The raw string ends at the first closing parenthesis followed by a double quote, so
// the text must not contain that pair.
const char HELP_TEXT[] = R"(Usage: tavik [OPTION]... [WORD]...
Start a TAVIK 61B module with WORD... (default FH) in the activated sheet line.

  --drive L=DIR        mount DIR as drive L (repeatable; default: the drives
                       file, else C on /)
  --drives-file FILE   lines L=DIR, '#' for comments (default
                       ~/.config/tavik/drives when it exists)
  --cwd DOSPATH        data_path at start (default: the working directory)
  --sheet FILE         initial sheet, one sheet line per text line (UTF-8,
                       at most 254 characters)
  --line N             the activated line (default 1)
  --first-line F       the sheet line on the window's top row (default 1)
  --rows N             window rows (default: terminal height - 2, or 23)
  --keys STRING        key script (see below); no terminal output
  --keys-file FILE     key script, or raw console bytes, from a file
  --clock "YYYY-MM-DD HH:MM:SS"  the clock starts at that time and runs on
  --clock-stepped      the clock stands still but for the run's own waits,
                       which move it on at once (tests of timed playback)
  --param NAME=VALUE   a system parameter (repeatable; edisk=E:\ is preset)
  --spec-limit N       most specifications (default 100)
  --spec-size N        bytes for the text of specifications (default 2000)
  --colour-table FILE  256 hexadecimal attribute bytes
  --state-dir DIR      drive E: (edisk; default ~/.local/state/tavik)
  --temp-dir DIR       drive T: (temp_path; default a directory of the run's
                       own in STATE-DIR, removed when the run ends)
  --device NAME=FILE   printer or port NAME (LPT1-3 or PRN, COM1-4 or AUX)
                       appends to the host file FILE (repeatable)
  --device NAME=|COMMAND
                       ... or pipes each file sent to it into COMMAND (run by
                       /bin/sh); an empty value leaves NAME not ready
  --screen-out FILE    the screen at the end as UTF-8 text
  --screen-attrs FILE  the screen's attribute bytes at the end, in hex
  --screen-dump FILE   in a terminal: the cells and cursor, replaced each time
                       the module waits for a key with something new (the
                       format is in the README)
  --sheet-out FILE     the sheet at the end, trailing blanks removed
  --state-out FILE     the written-back values as NAME=VALUE lines
  --cd-file FILE       the final data_path as a host path
  --program NAME       start the program NAME of the program directory (a DOS
                       name such as '!TEXVU.EXE') instead of the module that
                       the first word names
  --tutor record FILE  record every key the module reads into FILE (made when
                       missing), from --tutor-position on; the file ends
                       where the recording ends
  --tutor play FILE    play the keys of FILE back, then the keyboard goes on
  --tutor-position N   the byte of FILE to start at (default 0)
  --tutor-delay N      the pace of playback in 10 ms per key, 1 to 20 (0
                       plays at once); + and - typed during playback change
                       it, . stops playback, F1 steps, any other key pauses
  --tutor-display N    1 shows each played key on the bottom row, 2 waits
                       for it to be typed (step mode)
  --help               this text

Drives: S: is the program directory (system_path), E: the state directory
(edisk), T: the temporary directory (temp_path).

Devices: LPT1 (PRN), LPT2 and LPT3 append to STATE-DIR/LPT1.TXT, LPT2.TXT and
LPT3.TXT unless --device says otherwise; COM1-4 are not ready until mapped.
The command interpreter is S:\COMMAND.COM (COMSPEC).

Key script: literal characters, <F1>..<F10>, <A-F3>..<A-F10>, <UP> <DOWN>
<LEFT> <RIGHT> <HOME> <END> <PGUP> <PGDN> <INS> <DEL> <C-END> <ESC> <ENTER>
<TAB> <BTAB> <BS>, <C-A>..<C-Z>, <#N> for the byte N, << for '<'.

Option files: a regular file or a pipe, at most 2 MiB (2097152 bytes) for
--sheet, 1 MiB (1048576 bytes) for --keys-file, 64 KiB (65536 bytes) each for
--colour-table and --drives-file. A drive whose directory does not exist is
mounted not ready, as a drive without its disk; one that names a file is an
error.

Ending: the module and every program it started end with tavik; SIGINT,
SIGTERM and SIGHUP are passed on to the module, which gets SIGKILL when it has
not ended 5 seconds later. The terminal is given back as it was at the start
however the module ended.

Exit status: the module's (1 after a normal run, 0 after FH ?? ended with
ENTER, 255 for -1); 3 when the key script was used up while the module waited
for a key (the reports are written all the same); 128 + N when signal N ended
the module; 2 for a usage error. Ended by one of the signals above, tavik
ends by that signal once the module has ended.
)";

// Host paths from the command line, where an empty one means the report was not asked for. All but
// screen_dump are opened by tavik itself after the module has ended.
struct Reports {
    std::string screen_out, screen_attrs, sheet_out, state_out, cd_file;
    std::string screen_dump; // written by the module itself while it runs
};

// The printers and ports of the run: a host file, "|" and a print command,
// or "" for a device that is not ready.
using DeviceMap = std::map<std::string, std::string>;
// Both the names --device accepts and the variables export_devices() sets or clears. A port added
// here is therefore accepted and exported, but it stays not ready until it is mapped or given a
// default in default_devices().
constexpr const char* DEVICE_PORTS[] = {"LPT1", "LPT2", "LPT3", "COM1", "COM2", "COM3", "COM4"};

// Every message goes through here: a word, a path or a line of a file may
// hold bytes that a terminal would take for commands.
void say(const std::string& message)
{
    // The line feed is added after printable() has run, because a control character inside the
    // message, a line feed included, comes out as \xNN. A message is thus one line on the
    // terminal.
    fprintf(stderr, "tavik: %s\n", fh::printable(message).c_str());
}

// Leaves through exit(), not _exit(), so a temporary directory already registered with atexit is
// still removed. Callers count on it not returning: none has a path for going on after an error.
[[noreturn]] void fail(const std::string& message)
{
    say(message);
    exit(EXIT_USAGE);
}

// Reads a decimal number that must fill the whole value, so "12x" and an empty value end the run.
// The range is wider than any one option needs, -32768 to 65535: 65535 passes and 65536 is
// refused. Tighter limits, such as those on sheet lines, are not checked here.
int to_int(const std::string& option, const std::string& value)
{
    char* end = nullptr;
    // strtol reports overflow only through errno and leaves it alone on success, so an old error
    // has to be cleared first.
    errno = 0;
    long n = strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || errno != 0 || n < -32768 || n > 65535) {
        fail(option + " needs a number, not \"" + value + "\"");
    }
    return static_cast<int>(n);
}

// An option file's bytes, within its limit; the option's name leads any error.
std::string read_option_file(const std::string& option, const std::string& path, size_t limit)
{
    std::string bytes, error;
    if (!fh::option_file_read(path, limit, bytes, error)) {
        fail(option + ": " + error);
    }
    return bytes;
}

// Turns the file into CP437 sheet lines. A parse error ends the run, while characters the code
// page lacks only give one warning for each line that has them.
std::vector<std::string> load_sheet(const std::string& path)
{
    std::vector<std::string> lines;
    std::vector<int> unmapped;
    std::string error;
    if (!fh::parse_sheet(read_option_file("--sheet", path, fh::SHEET_FILE_MAX), lines, unmapped,
                         error)) {
        // The error already starts with its line number as "N: ...", so a bare colon makes
        // "path:N: ...". The colour table's error in load_colour_table() is joined with a colon
        // and a blank instead.
        fail(path + ":" + error);
    }
    for (int n : unmapped) {
        say(path + ":" + std::to_string(n) + ": characters without a PC character read as '?'");
    }
    return lines;
}

// The parser takes exactly 256 values, so what comes back is a full table. The empty vector that
// means "use the defaults" arises only when the option is not given.
std::vector<uint8_t> load_colour_table(const std::string& path)
{
    std::vector<uint8_t> table;
    std::string error;
    if (!fh::parse_colour_table(read_option_file("--colour-table", path, fh::COLOUR_TABLE_FILE_MAX),
                                table, error)) {
        fail(path + ": " + error);
    }
    return table;
}

// Errors of reading and of decoding both end the run here, before any module is started. The
// result is the decoded key bytes, in the form script_descriptor() stores.
std::string load_keys_file(const std::string& path)
{
    std::string keys, error;
    if (!fh::key_script_decode(read_option_file("--keys-file", path, fh::KEYS_FILE_MAX), keys,
                               error)) {
        fail("--keys-file: " + path + ": " + error);
    }
    return keys;
}

// Gives the distance from the real clock to the wanted local time, in nanoseconds, so that the
// run's clock can go on from there. With the target at second 1000 and the real clock at 990.25 s
// it is (1000 - 990) * 1000000000 - 250000000 = 9750000000. A time in the past gives a negative
// offset.
int64_t clock_offset(const std::string& when)
{
    tm t{};
    const char* end = strptime(when.c_str(), "%Y-%m-%d %H:%M:%S", &t);
    // strptime stops where the format ends, so the check for the terminating zero is what refuses
    // trailing text.
    if (end == nullptr || *end != '\0') {
        fail("--clock needs \"YYYY-MM-DD HH:MM:SS\", not \"" + when + "\"");
    }
    // A negative value makes mktime work out for itself whether summer time applies on that date.
    // The zero left by the initialiser would claim that it does not.
    t.tm_isdst = -1;
    time_t target = mktime(&t);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<int64_t>(target) - now.tv_sec) * 1'000'000'000 - now.tv_nsec;
}

// Keeps the keys in an anonymous memory file, which needs no name and no removal. It is made
// without the close-on-exec flag, so the descriptor stays open in the module under the same
// number. The file offset is left behind the last byte written.
int script_descriptor(const std::string& bytes)
{
    int fd = memfd_create("tavik-keys", 0);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        fail(std::string("cannot keep the key script: ") + strerror(errno));
    }
    return fd;
}

// Follows the running executable rather than argv[0], which may be a bare name found through PATH.
// For /opt/tavik/tavik the result is /opt/tavik, without a trailing slash, which is why callers
// add "/" before a name.
std::string program_dir()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        fail("cannot find the program directory");
    }
    // readlink does not terminate what it writes. The size passed to it is one short of the
    // buffer, which leaves room for this zero.
    path[n] = '\0';
    std::string dir(path);
    return dir.substr(0, dir.rfind('/'));
}

// Makes the directory and each missing parent, from the top down. For /a/b it tries /a and then
// /a/b. Starting at 1 keeps a leading slash from giving an empty first part.
void make_dirs(const std::string& dir)
{
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') {
            std::string part = dir.substr(0, i);
            // A part that exists already is the normal case and keeps its mode. New ones are open
            // to the user alone.
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                fail("cannot make " + part + ": " + strerror(errno));
            }
        }
    }
}

// The temporary directory made for this run alone, removed when it ends.
std::string run_temp_dir;

// Runs from main() and again through atexit. The name is cleared after the first time, so the
// second call does nothing. With --temp-dir the name is never set, and the user's own directory
// stays.
void remove_run_temp_dir()
{
    if (!run_temp_dir.empty()) {
        std::error_code ignored;
        // remove_all removes a link itself, never what it leads to.
        std::filesystem::remove_all(run_temp_dir, ignored);
        run_temp_dir.clear();
    }
}

// A run's temporary directory is locked by every program of the run (the
// descriptor is inherited) for as long as one lives; a run killed before
// it could remove its own leaves one that nobody locks.
bool lock_run_dir(const std::string& dir, bool wait)
{
    // Opened without the close-on-exec flag on purpose: the flock belongs to the open file
    // description, which the module and its children share through the inherited descriptor.
    // Adding O_CLOEXEC would end the lock with tavik although programs of the run still live.
    // O_NOFOLLOW refuses a link in place of the directory.
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    // A sweep must not wait: for a live run's directory the call fails at once and the directory
    // is passed over. The run that has just made its directory waits instead, since a sweep may
    // hold the lock for a moment.
    if (flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }

    // Locked, and still the directory of that name: a sweep that took it
    // for a dead run's in the moment before the lock has removed it.
    struct stat opened {};

    struct stat named {};

    // Inode numbers are unique only within one file system, so the device has to match too. If the
    // name is gone, lstat fails and the lock counts as not taken.
    if (fstat(fd, &opened) != 0 || lstat(dir.c_str(), &named) != 0 ||
        opened.st_ino != named.st_ino || opened.st_dev != named.st_dev) {
        close(fd);
        return false;
    }
    if (!wait) {
        close(fd); // the sweep's own lock goes with the directory
    }
    // With `wait` the descriptor is left open and not handed back: it has to last as long as the
    // process, because closing it here would give up tavik's share of the lock.
    return true;
}

// Removes the temporary directories of this user's runs that have ended
// without removing their own (killed): those that no program locks.
void sweep_dead_run_dirs(const std::string& state_dir)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(state_dir, error)) {
        std::string name = entry.path().filename().string();

        struct stat st {};

        // "temp-" is 5 characters and mkdtemp fills in 6, which makes 11. Change this test
        // together with the pattern in make_run_temp_dir(). Since lstat does not follow links, a
        // link of such a name is not a directory and is skipped.
        if (name.size() != 11 || !name.starts_with("temp-") ||
            lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != geteuid()) {
            continue;
        }
        if (lock_run_dir(entry.path().string(), false)) {
            std::filesystem::remove_all(entry.path(), error); // links removed, never followed
        }
    }
}

// Two runs at once must never meet in one T: (their FH.TMP would be one
// file), so each run gets a fresh directory under the state directory.
std::string make_run_temp_dir(const std::string& state_dir)
{
    sweep_dead_run_dirs(state_dir);
    // Another try is needed when a sweep by a second tavik removed the new directory before it was
    // locked. lock_run_dir() then returns false and a fresh name is made.
    for (int tries = 0; tries < 8; ++tries) {
        // Built anew on each try, because mkdtemp overwrites the X characters in place and needs
        // them there.
        std::string pattern = state_dir + "/temp-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            fail("cannot make a temporary directory in " + state_dir + ": " + strerror(errno));
        }
        if (lock_run_dir(pattern, true)) {
            run_temp_dir = pattern;
            // Registered only once a directory is locked and its name stored, and the function
            // returns right after, so this happens at most once in a run.
            atexit(remove_run_temp_dir);
            return pattern;
        }
    }
    fail("cannot keep a temporary directory in " + state_dir);
}

// Two rows of the terminal are not part of the sheet window: 25 rows give 23. Below 5 rows, or
// when standard output has no window size, the result is 23 as well. The height is capped first,
// so that the window and those two rows fit the emulated screen.
int terminal_rows()
{
    winsize ws{};
    if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_row >= 5) {
        return std::min<int>(ws.ws_row, fh::ARENA_VIDEO_MAX_ROWS) - 2;
    }
    return 23;
}

// A device given as NAME=FILE or NAME=|COMMAND (PRN for LPT1 and AUX for
// COM1, as in DOS); false when it is not one. A relative FILE is taken from
// here: the programs of the run change their working directory.
bool parse_device(const std::string& v, DeviceMap& devices)
{
    size_t eq = v.find('=');
    std::string name = eq == std::string::npos ? "" : fh::device_of(v.substr(0, eq));
    const auto* ports_end = std::end(DEVICE_PORTS);
    if (std::find(std::begin(DEVICE_PORTS), ports_end, name) == ports_end) {
        // Text without '=' has an empty name and leaves here too, so below this point `eq` is a
        // real position.
        return false;
    }
    std::string target = v.substr(eq + 1);
    char cwd[4096];
    // With /home/u as the working directory, out.txt becomes /home/u/out.txt. A command after '|'
    // is kept as it is, and so is an empty target, which stands for a device that is not ready.
    bool relative = !target.empty() && target[0] != '|' && target[0] != '/';
    if (relative && getcwd(cwd, sizeof cwd) != nullptr) {
        target = std::string(cwd) + "/" + target;
    }
    // A later --device for the same port replaces the earlier one, also when one was given as PRN
    // and the other as LPT1.
    devices[name] = target;
    return true;
}

using Drives = std::vector<std::pair<char, std::string>>;

// An error names the file and the line, as for a sheet. The result may be empty when the file
// holds only comments.
Drives load_drives_file(const std::string& path)
{
    Drives drives;
    std::string error;
    if (!fh::parse_drives_file(read_option_file("--drives-file", path, fh::DRIVES_FILE_MAX), drives,
                               error)) {
        fail(path + ":" + error);
    }
    return drives;
}

// A drive's directory may be missing (the drive is not ready, as one
// without its disk), but a file there is never one.
void check_drives(const HostOptions& o)
{
    for (const auto& [letter, dir] : o.drives) {
        struct stat st {};

        // What exists must be a directory. When stat fails, only ENOTDIR is an error: the path
        // leads through a plain file, as in /etc/passwd/x. With ENOENT the drive is mounted not
        // ready.
        if (stat(dir.c_str(), &st) == 0 ? !S_ISDIR(st.st_mode) : errno == ENOTDIR) {
            fail(std::string("drive ") + letter + ": " + dir + " is not a directory");
        }
    }
}

// An empty XDG_CONFIG_HOME counts as not set. The result is "" when the file is missing or
// unreadable, so the caller falls back to C on / without a message.
std::string default_drives_file()
{
    const char* xdg = getenv("XDG_CONFIG_HOME");
    const char* home = getenv("HOME");
    std::string dir = xdg != nullptr && *xdg != '\0'
                              ? xdg
                              : std::string(home != nullptr ? home : "") + "/.config";
    std::string path = dir + "/tavik/drives";
    return access(path.c_str(), R_OK) == 0 ? path : "";
}

void parse_arguments(int argc, char** argv, HostOptions& o, Reports& r, DeviceMap& devices,
                     std::string& program)
{
    // A drives file named here is read, and so checked, even when --drive
    // makes it unused; the default one only when it is used.
    std::optional<Drives> file_drives;
    // HostOptions already holds 23 rows as its default, so the value alone cannot tell whether
    // --rows was given.
    bool rows_given = false;
    bool keys_given = false;
    std::string keys;
    // Takes the next argument and moves the caller's index onto it, so the main loop does not see
    // it again. The argument is taken whatever it looks like, even when it starts with "--".
    auto value = [&](int& i) -> std::string {
        if (i + 1 >= argc) {
            fail(std::string(argv[i]) + " needs a value");
        }
        return argv[++i];
    };
    // Each handler gets the loop's index by reference and takes as many values as it needs.
    // Repeated --drive and --param options add up, --device does so by port, and for the others
    // the last one given counts.
    const std::map<std::string, std::function<void(int&)>> handlers = {
            {"--drive",
             [&](int& i) {
                 std::string v = value(i);
                 std::pair<char, std::string> drive;
                 if (!fh::parse_drive(v, drive)) {
                     fail("--drive needs L=DIR, not \"" + v + "\"");
                 }
                 o.drives.push_back(std::move(drive));
             }},
            {"--drives-file", [&](int& i) { file_drives = load_drives_file(value(i)); }},
            {"--cwd", [&](int& i) { o.cwd_dos = value(i); }},
            {"--sheet", [&](int& i) { o.sheet = load_sheet(value(i)); }},
            {"--line", [&](int& i) { o.line = to_int("--line", value(i)); }},
            {"--first-line", [&](int& i) { o.first_line = to_int("--first-line", value(i)); }},
            {"--rows",
             [&](int& i) {
                 o.rows = to_int("--rows", value(i));
                 rows_given = true;
             }},
            {"--keys",
             [&](int& i) {
                 std::string error;
                 if (!fh::key_script_parse(value(i), keys, error)) {
                     fail("--keys: " + error);
                 }
                 keys_given = true;
             }},
            {"--keys-file",
             [&](int& i) {
                 // Replaces whatever an earlier --keys or --keys-file has left in `keys`.
                 keys = load_keys_file(value(i));
                 keys_given = true;
             }},
            {"--clock", [&](int& i) { o.clock_offset_ns = clock_offset(value(i)); }},
            {"--clock-stepped", [&](int&) { o.stepped_clock = true; }},
            {"--tutor",
             [&](int& i) {
                 // The one option with two values: in "--tutor play FILE" the first call moves the
                 // index onto "play" and the second onto FILE.
                 std::string mode = value(i);
                 if (mode != "record" && mode != "play") {
                     fail("--tutor needs record or play, not \"" + mode + "\"");
                 }
                 o.tutor_mode = mode == "record" ? 1 : 2;
                 o.tutor_file = value(i);
             }},
            {"--tutor-position",
             [&](int& i) {
                 std::string v = value(i);
                 char* end = nullptr;
                 errno = 0;
                 // to_int() stops at 65535, which is too small for an offset into a file, so this
                 // option is checked against the 32 bits of tutor_position.
                 long long n = strtoll(v.c_str(), &end, 10);
                 if (v.empty() || *end != '\0' || errno != 0 || n < INT32_MIN || n > INT32_MAX) {
                     fail("--tutor-position needs a byte offset, not \"" + v + "\"");
                 }
                 o.tutor_position = static_cast<int32_t>(n);
             }},
            {"--tutor-delay", [&](int& i) { o.tutor_delay = to_int("--tutor-delay", value(i)); }},
            {"--tutor-display",
             [&](int& i) { o.tutor_display = to_int("--tutor-display", value(i)); }},
            {"--param",
             [&](int& i) {
                 std::string v = value(i);
                 size_t eq = v.find('=');
                 // The split is at the first '=', so A=B=C sets A to "B=C". An empty value is
                 // allowed, an empty name is not.
                 if (eq == std::string::npos || eq == 0) {
                     fail("--param needs NAME=VALUE, not \"" + v + "\"");
                 }
                 o.params.emplace_back(v.substr(0, eq), v.substr(eq + 1));
             }},
            {"--spec-limit", [&](int& i) { o.spec_limit = to_int("--spec-limit", value(i)); }},
            {"--spec-size", [&](int& i) { o.spec_size = to_int("--spec-size", value(i)); }},
            {"--colour-table", [&](int& i) { o.colour_table = load_colour_table(value(i)); }},
            {"--state-dir",
             [&](int& i) { o.state_dir = std::filesystem::absolute(value(i)).string(); }},
            {"--temp-dir",
             [&](int& i) { o.temp_dir = std::filesystem::absolute(value(i)).string(); }},
            {"--device",
             [&](int& i) {
                 std::string v = value(i);
                 if (!parse_device(v, devices)) {
                     fail("--device needs NAME=FILE or NAME=|COMMAND with NAME one of LPT1-3, PRN, "
                          "COM1-4, AUX, not \"" +
                          v + "\"");
                 }
             }},
            {"--screen-out", [&](int& i) { r.screen_out = value(i); }},
            {"--screen-attrs", [&](int& i) { r.screen_attrs = value(i); }},
            {"--screen-dump",
             [&](int& i) { r.screen_dump = std::filesystem::absolute(value(i)).string(); }},
            {"--sheet-out", [&](int& i) { r.sheet_out = value(i); }},
            {"--state-out", [&](int& i) { r.state_out = value(i); }},
            {"--cd-file", [&](int& i) { r.cd_file = value(i); }},
            {"--program", [&](int& i) { program = value(i); }},
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help") {
            fputs(HELP_TEXT, stdout);
            exit(0);
        }
        auto it = handlers.find(arg);
        if (it != handlers.end()) {
            // Only two leading dashes mark an option. An argument such as -x goes on to the module
            // as a word.
            it->second(i);
        } else if (arg.rfind("--", 0) == 0) {
            fail("unknown option " + arg + " (see tavik --help)");
        } else {
            o.words.push_back(arg);
        }
    }
    // On the sheet a lone / ends the command's words, which would leave the
    // module without its argument: the root goes as /., the same directory.
    if (o.words.size() > 1 && o.words[1] == "/") {
        o.words[1] = "/.";
    }
    // Has to be settled before the rows below, which depend on it. Redirecting either standard
    // input or standard output is enough to make the run headless, and main() then tells
    // module_run() that no screen was taken.
    o.headless = keys_given || !isatty(0) || !isatty(1);
    if (keys_given) {
        o.script_fd = script_descriptor(keys);
    }
    if (!rows_given) {
        o.rows = o.headless ? 23 : terminal_rows();
    }
    // The optional tells "no file named" from "a file without drives". A --drives-file holding
    // only comments therefore keeps the default file out, and the run ends up with C on /.
    if (o.drives.empty() && !file_drives) {
        if (std::string path = default_drives_file(); !path.empty()) {
            file_drives = load_drives_file(path);
        }
    }
    // The file is used as a whole or not at all: a single --drive makes all its drives unused.
    if (o.drives.empty() && file_drives) {
        o.drives = *file_drives;
    }
    if (o.drives.empty()) {
        o.drives.emplace_back('C', "/");
    }
    check_drives(o);
}

void default_dirs(HostOptions& o)
{
    o.program_dir = program_dir();
    if (o.state_dir.empty()) {
        const char* xdg = getenv("XDG_STATE_HOME");
        const char* home = getenv("HOME");
        o.state_dir =
                xdg != nullptr && *xdg != '\0'
                        ? std::string(xdg) + "/tavik"
                        : std::string(home != nullptr ? home : "/tmp") + "/.local/state/tavik";
    }
    // Must come before the temporary directory, which is made inside this one when --temp-dir is
    // not given.
    make_dirs(o.state_dir);
    if (o.temp_dir.empty()) {
        o.temp_dir = make_run_temp_dir(o.state_dir);
    } else {
        // A directory the user named is made when missing, but it is neither locked nor removed at
        // the end.
        make_dirs(o.temp_dir);
    }
}

// The module a command word starts: FH is fh beside this program. A
// program named by --program is taken from the program directory by its
// DOS name instead, since one word can begin the commands of several.
std::string module_program(const HostOptions& o, const std::string& word, const std::string& named)
{
    if (!named.empty()) {
        std::string path = named;
        std::replace(path.begin(), path.end(), '\\', '/');
        path = o.program_dir + "/" + path;
        // The name as typed must stay inside the program directory, so any ".." and any '/' are
        // refused. A backslash is the accepted separator: SUB\X.EXE is looked up as SUB/X.EXE
        // there. Upper and lower case stay as given, unlike in the command word below.
        if (named.find("..") != std::string::npos || named.find('/') != std::string::npos ||
            access(path.c_str(), X_OK) != 0) {
            fail("no program " + named + " in the program directory " + o.program_dir);
        }
        return path;
    }
    std::string lower;
    for (char c : word) {
        // The cast matters for bytes above 127, which are negative where char is signed, and
        // tolower is undefined for those.
        lower += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    if (lower != "fh") {
        fail("no module for the command " + word + " (--program names another program)");
    }
    return o.program_dir + "/fh";
}

// Finds the command word: the first word of the command line, else the first word already on the
// activated line, else FH. A blank line, or one beyond the sheet, also ends in FH.
std::string first_word(const HostOptions& o)
{
    if (!o.words.empty()) {
        return o.words[0];
    }
    for (size_t i = 0; i < o.sheet.size(); ++i) {
        if (static_cast<int>(i) + 1 == o.line) {
            std::istringstream in(o.sheet[i]);
            std::string w;
            if (in >> w) {
                return w;
            }
        }
    }
    return "FH";
}

// The devices nobody mapped: the printers write to files in the state
// directory, the ports stay not ready.
void default_devices(const HostOptions& o, DeviceMap& devices)
{
    for (const char* printer : {"LPT1", "LPT2", "LPT3"}) {
        // Tests for an entry, not for a target. --device LPT1= leaves an empty entry, which has to
        // stay as it is to keep the printer not ready.
        if (devices.count(printer) == 0) {
            devices[printer] = o.state_dir + "/" + printer + ".TXT";
        }
    }
}

// Every child of the run finds the devices through its environment; one
// inherited from whoever started tavik would be a mapping nobody asked for.
void export_devices(const DeviceMap& devices)
{
    for (const char* port : DEVICE_PORTS) {
        std::string variable = std::string(fh::DEVICE_ENV_PREFIX) + port;
        auto it = devices.find(port);
        // A port without an entry and one with an empty target are treated alike: the variable is
        // removed, which leaves the device not ready.
        if (it != devices.end() && !it->second.empty()) {
            setenv(variable.c_str(), it->second.c_str(), 1);
        } else {
            unsetenv(variable.c_str());
        }
    }
}

// The module finds the dump file in its environment, as an absolute path;
// one inherited from whoever started tavik was asked for by nobody.
void export_screen_dump(const std::string& path)
{
    if (path.empty()) {
        unsetenv(fh::SCREEN_DUMP_ENV);
    } else {
        setenv(fh::SCREEN_DUMP_ENV, path.c_str(), 1);
    }
}

// A report that cannot be written gives a message but changes neither the exit status nor the
// other reports.
void write_report(const std::string& path, const std::string& content)
{
    if (path.empty()) {
        return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Output is buffered, so a full disk may show only when it is flushed. A file that could not
    // be opened has left the stream failed and is caught here too.
    if (!out.flush()) {
        say("cannot write " + path);
    }
}

// Reads the arena, so it has to run after the module has ended and while the arena is still
// mapped. The exit status does not matter: a module that was killed is reported on as well.
void write_reports(const Reports& r, const fh::HostArena& arena)
{
    std::string screen, attrs;
    for (int row = 1; row <= fh::report_screen_rows(); ++row) {
        screen += fh::report_screen_row(row) + "\n";
        attrs += fh::report_attribute_row(row) + "\n";
    }
    write_report(r.screen_out, screen);
    write_report(r.screen_attrs, attrs);
    if (!r.sheet_out.empty()) {
        write_report(r.sheet_out, fh::report_sheet(arena.link_text));
    }
    if (!r.state_out.empty()) {
        write_report(r.state_out, fh::report_state(arena.link_text));
    }
    if (!r.cd_file.empty()) {
        std::string host;
        std::string dos = fh::report_data_path(arena.link_text);
        // A data_path without a host path leaves an empty file instead of none, so a script
        // reading it does not find the directory of an earlier run.
        write_report(r.cd_file, fh::dos_to_host_path(dos, host) ? host + "\n" : "");
    }
}

} // namespace

// The order counts. The arguments come first, then the directories, since the printer files lie in
// the state directory and module_program() needs the program directory. The environment has to be
// set before module_run(), because the module inherits it when it is forked. Reports follow once
// the module has ended, and the ending signal or exit status comes last.
int main(int argc, char** argv)
{
    HostOptions options;
    Reports reports;
    DeviceMap devices;
    std::string named_program;
    parse_arguments(argc, argv, options, reports, devices, named_program);
    default_dirs(options);
    default_devices(options, devices);
    export_devices(devices);
    export_screen_dump(reports.screen_dump);
    std::string program = module_program(options, first_word(options), named_program);
    fh::HostArena arena;
    std::string error;
    if (!fh::host_arena_build(options, arena, error)) {
        fail(error);
    }
    fh::ModuleEnd end;
    // False only when no process could be made. A program that cannot be executed ends its child
    // with status 127 instead, and the reports are still written.
    if (!fh::module_run(program, arena.link_text, arena.fd, !options.headless, end, error)) {
        fail(error);
    }
    // When a signal was passed on, the module's death by one is the expected answer and gets no
    // message.
    if (end.module_signal != 0 && end.host_signal == 0) {
        say(std::string("the module ended by signal ") + std::to_string(end.module_signal) + " (" +
            strsignal(end.module_signal) + ")");
    }
    write_reports(reports, arena);
    // Called here and not left to atexit, because ending by a signal below does not run the exit
    // handlers.
    remove_run_temp_dir();
    if (end.host_signal != 0) {
        fh::module_run_end_by(end.host_signal);
    }
    const fh::SessionState* s = fh::session_state();
    // A used-up key script outranks the module's own status. Otherwise the status is the module's,
    // or 128 + N for signal N: signal 11 gives 139.
    return s != nullptr && s->script_done != 0 ? fh::SESSION_SCRIPT_DONE : end.exit_status;
}
