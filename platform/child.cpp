#include "platform/child.h"

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/devices.h"
#include "platform/dos_files.h"
#include "platform/render.h"

namespace fh {
namespace {

// Tried in this order on a program name without an extension, as DOS does.
constexpr const char* CHILD_EXTENSIONS[] = {".COM", ".EXE", ".BAT", ""};

bool has_directory(const std::string& name)
{
    return name.find_first_of("\\/:") != std::string::npos;
}

bool has_extension(const std::string& name)
{
    size_t last = name.find_last_of("\\/:");
    return name.find('.', last == std::string::npos ? 0 : last + 1) != std::string::npos;
}

// The directories a program name is looked for in, as prefixes of the name:
// "" is the current directory.
std::vector<std::string> search_dirs(const std::string& name)
{
    std::vector<std::string> dirs{""};
    if (has_directory(name)) {
        return dirs;
    }
    const char* path = getenv(CHILD_PATH_ENV);
    std::string list = path != nullptr && *path != '\0' ? path : CHILD_DEFAULT_PATH;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = std::min(list.find(';', start), list.size());
        std::string dir = list.substr(start, end - start);
        if (!dir.empty()) {
            dirs.push_back(dir.back() == '\\' || dir.back() == ':' ? dir : dir + "\\");
        }
        start = end + 1;
    }
    return dirs;
}

bool is_program(const std::string& path)
{
    uint8_t attrib = 0;
    return dos_get_attributes(path.c_str(), attrib) == DOS_OK && (attrib & DOS_DIRECTORY) == 0;
}

// The names a program is looked for under, in order: each directory to
// search with each extension to try.
std::vector<std::string> program_candidates(const std::string& name)
{
    std::vector<std::string> extensions{""};
    if (!has_extension(name)) {
        extensions.assign(std::begin(CHILD_EXTENSIONS), std::end(CHILD_EXTENSIONS));
    }
    std::vector<std::string> candidates;
    for (const std::string& dir : search_dirs(name)) {
        for (const std::string& extension : extensions) {
            candidates.push_back(dir + name + extension);
        }
    }
    return candidates;
}

// The full DOS path of the program `name` stands for; false when none is found.
bool find_program(const std::string& name, std::string& found)
{
    for (const std::string& candidate : program_candidates(name)) {
        if (is_program(candidate)) {
            return dos_full_path(candidate, found) == DOS_OK;
        }
    }
    return false;
}

int spawn(const std::string& host_path, const std::vector<std::string>& argv, const char* host_dir,
          int stdin_fd, int stdout_fd, pid_t& pid, int stderr_fd = -1)
{
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (host_dir != nullptr) {
        posix_spawn_file_actions_addchdir_np(&actions, host_dir);
    }
    if (stdin_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
    }
    if (stdout_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
    }
    if (stderr_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);
    }
    // What we ignore while a child runs (the keyboard's signals, a print
    // command that stopped reading) must not stay ignored in the child.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    fflush(nullptr); // what we printed comes before what the child prints
    int rc = posix_spawn(&pid, host_path.c_str(), &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

} // namespace

int child_start_host(const std::string& host_path, const std::vector<std::string>& argv,
                     int stdin_fd, pid_t& pid)
{
    return spawn(host_path, argv, nullptr, stdin_fd, -1, pid);
}

int child_wait(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

int child_run_host(const std::string& host_path, const std::vector<std::string>& argv,
                   const char* host_dir, int stdout_fd)
{
    // The child owns the terminal: a Ctrl-C typed there is for the child,
    // not for the program waiting on it (system() does the same).
    struct sigaction ignore {};
    struct sigaction old_interrupt {};
    struct sigaction old_quit {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &old_interrupt);
    sigaction(SIGQUIT, &ignore, &old_quit);
    render_suspend();
    pid_t pid = -1;
    int rc = spawn(host_path, argv, host_dir, -1, stdout_fd, pid);
    int status = rc == 0 ? child_wait(pid) : -1;
    int error = rc != 0 ? rc : errno;
    render_resume();
    sigaction(SIGINT, &old_interrupt, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    errno = error;
    return status;
}

int dos_exec(const char* program, const std::vector<std::string>& arguments,
             const char* stdout_path)
{
    std::string found, host;
    if (!find_program(program, found) || !dos_to_host_path(found, host)) {
        errno = ENOENT;
        return -1;
    }
    DosOutput out;
    if (stdout_path != nullptr && dos_output_open(stdout_path, false, out) != DOS_OK) {
        return -1;
    }
    std::vector<std::string> argv{host};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    int status = child_run_host(host, argv, nullptr, out.fd);
    int error = errno;
    if (stdout_path != nullptr) {
        dos_output_close(out);
    }
    errno = error;
    return status;
}

int dos_run_command_quietly(const char* command_line)
{
    const char* comspec = getenv(CHILD_COMSPEC_ENV);
    std::string found, host;
    if (!find_program(comspec != nullptr && *comspec != '\0' ? comspec : CHILD_DEFAULT_COMSPEC, found) ||
        !dos_to_host_path(found, host)) {
        errno = ENOENT;
        return -1;
    }
    int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_t pid = -1;
    int rc = spawn(host, {host, "/C", command_line}, nullptr, null_fd, null_fd, pid, null_fd);
    int status = rc == 0 ? child_wait(pid) : -1;
    if (null_fd >= 0) {
        close(null_fd);
    }
    errno = rc;
    return status;
}

int dos_run_command(const char* command_line)
{
    const char* comspec = getenv(CHILD_COMSPEC_ENV);
    return dos_exec(comspec != nullptr && *comspec != '\0' ? comspec : CHILD_DEFAULT_COMSPEC,
                    {"/C", command_line}, nullptr);
}

} // namespace fh
