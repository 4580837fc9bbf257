// What the benchmarks that drive tavik share: temporary trees, child
// processes on a pipe or a pseudo-terminal, their CPU clocks and memory, and
// medians of repeated samples.
#pragma once
#include <chrono>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace fhbench {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

double seconds_since(Clock::time_point start);
double median(std::vector<double> samples);

// build/bin/tavik of this build tree.
std::string tavik_path();

// A new directory under the temporary directory, "" on failure.
std::string make_temp_dir(const char* stem);
void remove_tree(const std::string& path);
// Writes `bytes` to `path`; false on failure.
bool write_file(const std::string& path, const std::string& bytes);

// The first child of `parent` found in /proc, or -1.
pid_t find_child(pid_t parent);
pid_t wait_for_child(pid_t parent, Clock::time_point until);
// CPU time of a live process in seconds, exact to the nanosecond; -1 when it is gone.
double cpu_seconds(pid_t pid);
// A field of /proc/PID/status in kB ("VmHWM", "VmRSS"), or -1.
long status_kb(pid_t pid, const char* field);

// A finished command: wall time from fork to reap, status as waitpid gives
// it, and wait4's usage of it and the children it reaped (ru_maxrss is the
// largest of them, not their sum).
struct RunResult {
    double wall_s = 0;
    int status = 0;
    rusage usage{};
};
// Runs argv[0] (a path, or a name looked up in PATH) with standard input
// from /dev/null and standard output to `stdout_path`.
bool run_command(const std::vector<std::string>& argv, const char* stdout_path, RunResult& result);
// From now on run_command forks its commands from a small helper process
// started here. A forked child's peak RSS starts at its parent's and exec
// keeps that peak in ru_maxrss, so commands forked from a benchmark that has
// grown would all seem to need its memory. Call first thing in main.
bool start_spawner();

// A child on a pseudo-terminal of `rows` x `columns`.
struct PtyChild {
    pid_t pid = -1;
    int fd = -1;
};
// Starts argv[0] with TERM=xterm-256color and the extra NAME=VALUE pairs.
bool spawn_on_pty(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  int rows, int columns, PtyChild& child);
// Reads the terminal side until `until` or until `seen` holds `stop_at`
// (nullptr: only the time), so that the child never blocks on a full pty.
bool drain(int fd, Clock::time_point until, std::string& seen, const char* stop_at);
// Reads until no byte has come for `quiet` (true) or `until` passes (false).
bool drain_until_quiet(int fd, std::chrono::milliseconds quiet, Clock::time_point until,
                       std::string& seen);
// Waits for `pid` to end, draining `pty` (or -1); past `bound` it and its
// child are killed. True with `status` when it ended by itself.
bool reap(pid_t pid, int pty, std::chrono::seconds bound, int& status);
bool write_all(int fd, const char* bytes, size_t length);

} // namespace fhbench
