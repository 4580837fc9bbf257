// Child programs: started by DOS path and waited for, as DOS's EXEC does,
// and the command interpreter named by COMSPEC. A child is a program of the
// run: it inherits the arena, the environment and the terminal.
#pragma once
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace fh {

// The DOS PATH: directories searched after the current one, separated by
// ';'. Not the host's PATH, which names host directories.
constexpr const char* CHILD_PATH_ENV = "PATH_DOS";
constexpr const char* CHILD_DEFAULT_PATH = "S:\\";
// The command interpreter's DOS path; tavik sets it for every run.
constexpr const char* CHILD_COMSPEC_ENV = "COMSPEC";
constexpr const char* CHILD_DEFAULT_COMSPEC = "S:\\COMMAND.COM";

// Runs the DOS program `program` with `arguments` after its own path, its
// standard output going to `stdout_path` (a DOS path, NUL or a device; null
// keeps ours), and waits for it. A name with a directory is looked for
// there only, any other in the current directory and then along PATH_DOS;
// without an extension .COM, .EXE, .BAT and the bare name are tried in that
// order. The child's exit status, or -1 with errno set when it cannot be
// found or started.
int dos_exec(const char* program, const std::vector<std::string>& arguments,
             const char* stdout_path);
// Runs the DOS program `program`, looked for along PATH_DOS only (never in
// the current directory, which is whatever is being browsed), with
// `arguments` after its own path; its standard output and standard error
// both go to `listing`, its input is empty and the terminal stays ours.
// Its exit status, or -1 with errno set when it cannot be found or started.
int dos_exec_listing(const char* program, const std::vector<std::string>& arguments, FILE* listing);
// Runs one line through COMSPEC /C; the interpreter's exit status, or -1
// with errno set when it cannot be started.
int dos_run_command(const char* command_line);
// Runs one line through COMSPEC /C with nothing to read and nowhere to
// write: the terminal stays the caller's, so a command that only changes
// files costs no repaint. The interpreter's exit status, or -1.
int dos_run_command_quietly(const char* command_line);

// Runs the host program `host_path` with `argv` (its own name first) in
// the host directory `host_dir` (null: ours), with the terminal handed to
// it meanwhile, and waits. Its exit status (128 + the signal when one ended
// it), or -1 with errno set when it cannot be started.
int child_run_host(const std::string& host_path, const std::vector<std::string>& argv,
                   const char* host_dir, int stdout_fd);
// Runs the host program `host_path` with `argv` (its own name first) apart
// from the terminal: its input empty, its standard output gathered into
// `output` (until every process that holds it has closed it) and its error
// output into `errors`, and waits. Each time more output has come while it
// runs, `more` (when given) is called with all of it so far, so that the
// caller can take it apart meanwhile. Its exit status (128 + the signal
// when one ended it), or -1 with errno set when it cannot be started.
int child_capture_host(const std::string& host_path, const std::vector<std::string>& argv,
                       std::string& output, std::string& errors,
                       const std::function<void(const std::string& output)>& more = {});
// Starts a host program reading `stdin_fd` without waiting for it; 0 with
// its process in `pid`, or an errno value.
int child_start_host(const std::string& host_path, const std::vector<std::string>& argv,
                     int stdin_fd, pid_t& pid);
// Waits for a child started by child_start_host; its exit status as
// child_run_host gives it, or -1.
int child_wait(pid_t pid);

// The signal a program of the run gets when the program that started it
// ends, whatever ended that one: nothing started by the run outlives it.
// A hang-up, as when a terminal goes away: what a user's command started
// in the background, or under nohup, is the user's and goes on.
constexpr int CHILD_PARENT_DEATH_SIGNAL = SIGHUP;
// Called in a child between fork and exec: asks for `signal` when `parent`
// (the process that forked) ends, and ends at once by that signal when the
// parent has already gone, before the request could take effect.
void child_end_with_parent(int signal, pid_t parent);
// Ends this process by `signal` as one that is not caught ends it (its
// default action), whatever handler or mask was in place; safe in a
// signal handler and between fork and exec.
[[noreturn]] void end_by_signal(int signal);
// In a forked child whose exec, or what had to come before it, failed:
// writes `error` to the parent's close-on-exec pipe and ends.
[[noreturn]] void child_exec_failed(int error_pipe_write, int error);
// After a fork: reads, and closes, the close-on-exec pipe on which a child
// whose exec failed writes its errno. That errno, or 0 when the exec took
// place (the pipe closed with nothing in it).
int child_exec_error(int error_pipe_read);

} // namespace fh
