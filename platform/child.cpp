#include "platform/child.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/devices.h"
#include "platform/dos_files.h"
#include "platform/render.h"
#include "platform/session.h"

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

// Where a program name without a directory is looked for.
enum class Search { CURRENT_THEN_PATH, PATH_ONLY };

// The directories a program name is looked for in, as prefixes of the name:
// "" is the current directory.
std::vector<std::string> search_dirs(const std::string& name, Search search)
{
    std::vector<std::string> dirs{""};
    if (has_directory(name)) {
        return dirs;
    }
    if (search == Search::PATH_ONLY) {
        dirs.clear();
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
std::vector<std::string> program_candidates(const std::string& name, Search search)
{
    std::vector<std::string> extensions{""};
    if (!has_extension(name)) {
        extensions.assign(std::begin(CHILD_EXTENSIONS), std::end(CHILD_EXTENSIONS));
    }
    std::vector<std::string> candidates;
    for (const std::string& dir : search_dirs(name, search)) {
        for (const std::string& extension : extensions) {
            candidates.push_back(dir);
            candidates.back().append(name).append(extension);
        }
    }
    return candidates;
}

// The full DOS path of the program `name` stands for; false when none is found.
bool find_program(const std::string& name, std::string& found,
                  Search search = Search::CURRENT_THEN_PATH)
{
    for (const std::string& candidate : program_candidates(name, search)) {
        if (is_program(candidate)) {
            return dos_full_path(candidate, found) == DOS_OK;
        }
    }
    return false;
}

// The child's side of spawn: everything between fork and exec, with only
// async-signal-safe calls. An exec that fails writes its errno to error_fd.
[[noreturn]] void exec_spawned(const char* host_path, char* const argv[], const char* host_dir,
                               int stdin_fd, int stdout_fd, int stderr_fd, pid_t parent,
                               int error_fd)
{
    child_end_with_parent(CHILD_PARENT_DEATH_SIGNAL, parent);
    // What we ignore while a child runs (the keyboard's signals, a print
    // command that stopped reading) must not stay ignored in the child.
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE}) {
        signal(sig, SIG_DFL);
    }
    int error = 0;
    if (host_dir != nullptr && chdir(host_dir) != 0) {
        error = errno;
    }
    const int wanted[3] = {stdin_fd, stdout_fd, stderr_fd};
    for (int target = 0; target < 3 && error == 0; ++target) {
        // A descriptor already in its place keeps its close-on-exec flag
        // through dup2: it is cleared by hand, or the stream would close.
        int rc = wanted[target] < 0         ? 0
                 : wanted[target] == target ? fcntl(target, F_SETFD, 0)
                                            : dup2(wanted[target], target);
        if (rc < 0) {
            error = errno;
        }
    }
    if (error == 0) {
        execv(host_path, argv);
        error = errno;
    }
    child_exec_failed(error_fd, error);
}

// Starts a child with fork and exec rather than posix_spawn, which has no
// place for the parent-death signal; 0 with its pid, or an errno value.
int spawn(const std::string& host_path, const std::vector<std::string>& argv, const char* host_dir,
          int stdin_fd, int stdout_fd, pid_t& pid, int stderr_fd = -1)
{
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    int error_pipe[2];
    if (pipe2(error_pipe, O_CLOEXEC) != 0) {
        return errno;
    }
    fflush(nullptr); // what we printed comes before what the child prints
    pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
        close(error_pipe[0]);
        exec_spawned(host_path.c_str(), args.data(), host_dir, stdin_fd, stdout_fd, stderr_fd,
                     parent, error_pipe[1]);
    }
    int fork_error = errno;
    close(error_pipe[1]);
    if (pid < 0) {
        close(error_pipe[0]);
        return fork_error;
    }
    int exec_error = child_exec_error(error_pipe[0]);
    if (exec_error != 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        return exec_error;
    }
    return 0;
}

} // namespace

int child_exec_error(int error_pipe_read)
{
    int exec_error = 0;
    ssize_t n = 0;
    do {
        n = read(error_pipe_read, &exec_error, sizeof exec_error);
    } while (n < 0 && errno == EINTR);
    close(error_pipe_read);
    return n == static_cast<ssize_t>(sizeof exec_error) ? exec_error : 0;
}

void end_by_signal(int signal)
{
    struct sigaction fallback {};

    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal); // a signal whose default is to go on
}

void child_exec_failed(int error_pipe_write, int error)
{
    ssize_t ignored = write(error_pipe_write, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

void child_end_with_parent(int signal, pid_t parent)
{
    // The handlers of the parent are still in place here: ending by one of
    // them would act as the parent (give its terminal back).
    if (prctl(PR_SET_PDEATHSIG, signal) != 0 || getppid() != parent) {
        end_by_signal(signal);
    }
}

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
    int code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    session_end_where_script_ran_out(code);
    return code;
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

namespace {

// The whole content of the memory file `fd` from its start; closes it.
void take_content(int fd, std::string& content)
{
    char buffer[65536];
    off_t at = 0;
    for (;;) {
        ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        content.append(buffer, static_cast<size_t>(n));
        at += n;
    }
    close(fd);
}

// How long the reader of a captured output sleeps between two looks at it,
// in milliseconds: a writer that fills the pipe faster waits that long.
constexpr int CAPTURE_TICK_MS = 1;
// The pipe a capture is read from is made this large where the system lets
// it, so that a writer seldom waits for the next look.
constexpr int CAPTURE_PIPE_BYTES = 1 << 20;

// Appends what the pipe `fd` holds now to `content`; false at its end.
bool drain(int fd, std::string& content)
{
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            content.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            return false;
        } else if (errno != EINTR) {
            return errno == EAGAIN;
        }
    }
}

// Reads the pipe `fd` into `content` until every writer has closed it, and
// closes it. The reader looks at it once a tick rather than waiting for its
// data: a program that writes a line at a time would otherwise wake it on
// every line, and each wake-up costs more than the line; the poll asks for
// the hang-up alone, so that a write does not end its wait.
void read_to_end(int fd, std::string& content, const std::function<void(const std::string&)>& more)
{
    pollfd hang_up{fd, 0, 0};
    for (size_t seen = 0; drain(fd, content); seen = content.size()) {
        if (more && content.size() > seen) {
            more(content);
        }
        while (poll(&hang_up, 1, CAPTURE_TICK_MS) < 0 && errno == EINTR) {
        }
    }
    close(fd);
}

} // namespace

int child_capture_host(const std::string& host_path, const std::vector<std::string>& argv,
                       std::string& output, std::string& errors,
                       const std::function<void(const std::string& output)>& more)
{
    // The output goes through a pipe read now and then: a program that
    // writes a few bytes at a time pays less for each write into a pipe
    // than into a file. The error output, seldom more than a line, goes
    // into a memory file.
    int out_pipe[2] = {-1, -1};
    int err_fd = memfd_create("errors", MFD_CLOEXEC);
    int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int rc = pipe2(out_pipe, O_CLOEXEC) != 0 || err_fd < 0 || null_fd < 0 ? errno : 0;
    pid_t pid = -1;
    if (rc == 0) {
        // Where the system allows no pipe this large, the default one only
        // makes the writer wait for the reader's next look more often.
        (void)fcntl(out_pipe[1], F_SETPIPE_SZ, CAPTURE_PIPE_BYTES);
        rc = spawn(host_path, argv, nullptr, null_fd, out_pipe[1], pid, err_fd);
    }
    for (int fd : {null_fd, out_pipe[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    if (rc == 0) {
        // A blocking read end would still be read whole, a wake-up a line.
        (void)fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
        read_to_end(out_pipe[0], output, more);
    } else if (out_pipe[0] >= 0) {
        close(out_pipe[0]);
    }
    int status = rc == 0 ? child_wait(pid) : -1;
    if (err_fd >= 0) {
        take_content(err_fd, errors);
    }
    errno = rc;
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

int dos_exec_listing(const char* program, const std::vector<std::string>& arguments, FILE* listing)
{
    std::string found, host;
    if (!find_program(program, found, Search::PATH_ONLY) || !dos_to_host_path(found, host)) {
        errno = ENOENT;
        return -1;
    }
    if (fflush(listing) != 0) {
        return -1;
    }
    std::vector<std::string> argv{host};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out_fd = fileno(listing);
    pid_t pid = -1;
    int rc = spawn(host, argv, nullptr, null_fd, out_fd, pid, out_fd);
    int status = rc == 0 ? child_wait(pid) : -1;
    if (null_fd >= 0) {
        close(null_fd);
    }
    errno = rc;
    return status;
}

int dos_run_command_quietly(const char* command_line)
{
    const char* comspec = getenv(CHILD_COMSPEC_ENV);
    std::string found, host;
    if (!find_program(comspec != nullptr && *comspec != '\0' ? comspec : CHILD_DEFAULT_COMSPEC,
                      found) ||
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
