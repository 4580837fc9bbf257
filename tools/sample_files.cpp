/*
 * Puts bytes on disk under their final name in one step, with date and process helpers beside it.
 * write_atomically() fills a TemporaryFile in the target's directory, sets its mode, syncs, closes
 * and dates it, then renames it; the destructor deletes it if the rename was not reached. File
 * failures become FileError with the text of errno, so failure() must run before another system
 * call changes errno.
 */
#include "tools/sample_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fhsamples {
namespace {

std::string failure(const std::string& path, const std::string& what)
{
    return path + ": " + what + ": " + std::strerror(errno);
}

// The temporary file of one write; removed unless it was renamed into place.
struct TemporaryFile {
    std::string name;
    int fd = -1;
    bool renamed = false;

    explicit TemporaryFile(const std::string& target)
    {
        // The temporary file shares the target's directory because rename() cannot cross file
        // systems. For out/a.edt the pattern is out/.a.edt.XXXXXX, and mkstemp() writes the real
        // name over the X's in `name`.
        auto p = std::filesystem::path(target);
        auto dir = p.parent_path().empty() ? std::filesystem::path(".") : p.parent_path();
        name = (dir / ("." + p.filename().string() + ".XXXXXX")).string();
        fd = mkstemp(name.data());
        if (fd < 0) {
            throw FileError(failure(target, "cannot create a temporary file beside it"));
        }
    }

    ~TemporaryFile()
    {
        if (fd >= 0) {
            ::close(fd);
        }
        if (!renamed) {
            ::unlink(name.c_str());
        }
    }

    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // The descriptor is forgotten before the call, so the destructor does not close it a second
    // time even when closing fails.
    bool close()
    {
        int open_fd = fd;
        fd = -1;
        return ::close(open_fd) == 0;
    }
};

// write() may take part of the bytes, so the loop goes on with the rest; a call interrupted by a
// signal is repeated.
bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t done = ::write(fd, bytes.data(), bytes.size());
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(done));
    }
    return true;
}

// mkstemp makes files only the owner may read; samples get the usual mode.
mode_t file_mode(bool read_only)
{
    // The mask can be read only by setting it, so it is put back at once. With a mask of 022 the
    // modes become 0644 and 0444.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return (read_only ? 0444 : 0666) & ~mask;
}

} // namespace

void write_atomically(const std::string& path, std::string_view bytes, const WriteOptions& options)
{
    TemporaryFile temp(path);
    if (!write_all(temp.fd, bytes)) {
        throw FileError(failure(path, "cannot write"));
    }
    // Syncing before the rename keeps the final name from pointing at data not yet stored. The
    // result of close() counts because it can report a late write error.
    if (::fchmod(temp.fd, file_mode(options.read_only)) != 0 || ::fsync(temp.fd) != 0 ||
        !temp.close()) {
        throw FileError(failure(path, "cannot finish writing"));
    }
    // Dated after the last write, which would change the time, and before the rename, so the file
    // appears with its date.
    if (options.mtime) {
        set_mtime(temp.name, *options.mtime);
    }
    if (::rename(temp.name.c_str(), path.c_str()) != 0) {
        throw FileError(failure(path, "cannot put the written file in place"));
    }
    temp.renamed = true;
}

void set_mtime(const std::string& path, std::time_t when)
{
    timespec times[2] = {{when, 0}, {when, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        throw FileError(failure(path, "cannot set its modification time"));
    }
}

std::time_t local_time(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets mktime() decide whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

std::optional<std::time_t> parse_local_time(const std::string& text)
{
    int y, mo, d, h, mi, s;
    char tail;
    // Exactly six conversions are wanted; a seventh, into `tail`, means text follows the seconds.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) !=
                6 ||
        mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 ||
        s < 0) {
        return std::nullopt;
    }
    return local_time(y, mo, d, h, mi, s);
}

bool program_on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
        // An empty entry in PATH stands for the current directory.
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

int run_program(const std::string& directory, const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    // execvp() needs the closing null. The pointers borrow from `argv`, which outlives the call.
    args.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
        }
        if (::chdir(directory.c_str()) == 0) {
            ::execvp(args[0], args.data());
        }
        ::_exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait, which is then repeated.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace fhsamples
