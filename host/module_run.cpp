#include "host/module_run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "host/option_files.h"
#include "platform/arena.h"
#include "platform/child.h"
#include "platform/render_tty.h"

namespace fh {
namespace {

constexpr int PASSED_ON[] = {SIGINT, SIGTERM, SIGHUP};
// What the module gets when tavik ends without passing a signal on (SIGKILL
// above all): a termination it can answer by giving the terminal back.
constexpr int MODULE_PARENT_DEATH_SIGNAL = SIGTERM;

volatile sig_atomic_t module_pid = 0;
volatile sig_atomic_t host_signal = 0;
volatile sig_atomic_t grace_started = 0;

void pass_on(int signal)
{
    host_signal = signal;
    if (module_pid > 0) {
        kill(module_pid, signal);
        // From the first signal on: later ones do not put the end off.
        if (grace_started == 0) {
            grace_started = 1;
            alarm(MODULE_END_GRACE_SECONDS);
        }
    }
}

void end_module(int)
{
    if (module_pid > 0) {
        kill(module_pid, SIGKILL);
    }
}

sigset_t handled_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : PASSED_ON) {
        sigaddset(&set, signal);
    }
    sigaddset(&set, SIGALRM);
    return set;
}

void handle_signals()
{
    struct sigaction action {};

    action.sa_handler = pass_on;
    sigfillset(&action.sa_mask);
    for (int signal : PASSED_ON) {
        // A signal the caller ignores (nohup, a background job of a script)
        // stays ignored, by tavik as by the module that inherits it.
        struct sigaction old {};

        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal, &action, nullptr);
    }
    action.sa_handler = end_module;
    sigaction(SIGALRM, &action, nullptr);
}

bool same_modes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The terminal as it was before the module started.
struct Terminal {
    bool saved = false;
    termios modes{};
};

Terminal save_terminal()
{
    Terminal t;
    t.saved = isatty(0) && tcgetattr(0, &t.modes) == 0;
    return t;
}

void write_all(int fd, const char* text, size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // a terminal that has gone takes nothing
        }
        text += n;
        length -= static_cast<size_t>(n);
    }
}

// Gives the terminal back: its modes whenever they differ from those saved,
// and the screen when `screen_taken` and the module may have left it in
// the alternate screen (it ended by a signal, was asked to end, or left
// the modes changed). tavik may be in the background by now, where
// changing the terminal's modes would stop it.
void give_terminal_back(const Terminal& t, bool screen_taken, bool abnormal)
{
    struct sigaction ignore {};

    struct sigaction old_ttou {};

    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTTOU, &ignore, &old_ttou);
    termios now{};
    bool changed = t.saved && tcgetattr(0, &now) == 0 && !same_modes(now, t.modes);
    if (t.saved && (changed || abnormal)) {
        tcsetattr(0, TCSANOW, &t.modes);
    }
    if (screen_taken && (changed || abnormal) && isatty(1)) {
        write_all(1, TTY_SCREEN_BACK, sizeof TTY_SCREEN_BACK - 1);
    }
    sigaction(SIGTTOU, &old_ttou, nullptr);
}

[[noreturn]] void exec_module(const std::string& program, const std::string& link_text,
                              int arena_fd, pid_t parent, const sigset_t& old_mask)
{
    child_end_with_parent(MODULE_PARENT_DEATH_SIGNAL, parent);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    setenv(ARENA_FD_ENV, std::to_string(arena_fd).c_str(), 1);
    execl(program.c_str(), "fh", link_text.c_str(), static_cast<char*>(nullptr));
    std::string message =
            "tavik: cannot start " + printable(program) + ": " + strerror(errno) + "\n";
    ssize_t ignored = write(2, message.data(), message.size());
    (void)ignored;
    _exit(127);
}

} // namespace

bool module_run(const std::string& program, const std::string& link_text, int arena_fd,
                bool screen_taken, ModuleEnd& end, std::string& error)
{
    Terminal terminal = save_terminal();
    // Held back until the module's pid is known, so that none is lost.
    sigset_t handled = handled_signals();
    sigset_t old_mask;
    sigprocmask(SIG_BLOCK, &handled, &old_mask);
    pid_t parent = getpid();
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        exec_module(program, link_text, arena_fd, parent, old_mask);
    }
    if (pid < 0) {
        error = "cannot start " + program + ": " + strerror(errno);
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        return false;
    }
    module_pid = pid;
    handle_signals();
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    sigprocmask(SIG_BLOCK, &handled, nullptr);
    module_pid = 0;
    alarm(0);
    end.host_signal = host_signal;
    end.module_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    end.exit_status = end.module_signal != 0 ? 128 + end.module_signal : WEXITSTATUS(status);
    give_terminal_back(terminal, screen_taken, end.module_signal != 0 || end.host_signal != 0);
    return true;
}

void module_run_end_by(int signal)
{
    fflush(nullptr);
    end_by_signal(signal);
}

} // namespace fh
