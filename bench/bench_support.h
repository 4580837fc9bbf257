// What the benchmarks that drive tavik share: temporary trees, child
// processes on a pipe or a pseudo-terminal, their CPU clocks and memory,
// medians of repeated samples, and the setup of Google Benchmark itself.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace fh {
struct HostArena;
}

namespace fhbench {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

double seconds_since(Clock::time_point start);
double median(std::vector<double> samples);
double ms(double seconds);

// The median of `field` (a callable or a pointer to a data member) over `items`.
template <class T, class Field>
double median_of(const std::vector<T>& items, Field field)
{
    std::vector<double> values;
    values.reserve(items.size());
    for (const T& item : items) {
        values.push_back(static_cast<double>(std::invoke(field, item)));
    }
    return median(std::move(values));
}

// Wall seconds that `f()` takes.
template <class F>
double timed(F f)
{
    auto start = Clock::now();
    f();
    return seconds_since(start);
}

// A positive number of seconds from the environment variable `name`, or `fallback`.
Seconds seconds_from_env(const char* name, double fallback);

// build/bin/tavik of this build tree.
std::string tavik_path();
// tavik FH with C: mounted at `drive_c` and the current directory C:\, with
// `keys` in key-script notation unless nullptr. "FH" stays the last word, so
// that options can still be inserted before it.
std::vector<std::string> tavik_fh_argv(const std::string& state_dir, const std::string& drive_c,
                                       const char* keys = nullptr);

// A new directory under the temporary directory, "" on failure.
std::string make_temp_dir(const char* stem);
void remove_tree(const std::string& path);
// A new directory under the temporary directory that is removed when the
// process exits; "" on failure.
std::string make_temp_dir_removed_at_exit(const char* stem);
// Makes each directory in turn, parents first; false at the first failure.
bool make_dirs(const std::vector<std::string>& paths);
// Writes `bytes` to `path`; false on failure.
bool write_file(const std::string& path, const std::string& bytes);
// `count` files F00000.DAT... of 1 to 64 KiB in `dir`, each of its own
// bytes, as the benches of many small files copy and move them; their
// names in order.
bool write_small_files(const std::string& dir, int count, std::vector<std::string>& names);

// Runs `run(dir)` in a new temporary directory, removed afterwards, so that
// no state of one run leaks into the next; gives run's error text,
// `failure` when the directory cannot be made, or nullptr.
template <class Run>
const char* in_temp_dir(const char* stem, const char* failure, Run run)
{
    std::string dir = make_temp_dir(stem);
    const char* error = dir.empty() ? failure : run(dir);
    remove_tree(dir);
    return error;
}

// The first child of `parent` found in /proc, or -1.
pid_t find_child(pid_t parent);
pid_t wait_for_child(pid_t parent, Clock::time_point until);
// CPU time of a live process in seconds, exact to the nanosecond; -1 when it is gone.
double cpu_seconds(pid_t pid);
// User plus system time of a usage, in seconds.
double cpu_of(const rusage& usage);
// A field of /proc/PID/status in kB ("VmHWM", "VmRSS"), or -1.
long status_kb(pid_t pid, const char* field);
// True when a waitpid status says the process exited with `code`.
bool exited_with(int status, int code);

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
// run_command with output to /dev/null; true when it exited with `code`.
bool run_expecting(const std::vector<std::string>& argv, int code, RunResult& result);
// From now on run_command forks its commands from a small helper process
// started here. A forked child's peak RSS starts at its parent's and exec
// keeps that peak in ru_maxrss, so commands forked from a benchmark that has
// grown would all seem to need its memory. Call first thing in main.
bool start_spawner();

// One run_expecting per iteration of `state`, timed by its wall clock, its
// wall and CPU seconds pushed onto `wall` and `cpu` and its ru_maxrss (kB)
// onto `maxrss_kb` unless nullptr; cpu_ms is always a counter, maxrss_MB
// only with `maxrss_counter`. A run that fails skips the rest with `error`.
void time_command(benchmark::State& state, const std::vector<std::string>& argv, int code,
                  const char* error, std::vector<double>& wall, std::vector<double>& cpu,
                  std::vector<double>* maxrss_kb, bool maxrss_counter);

// A child whose standard input is a pipe written through `keys` and whose
// standard output goes to /dev/null.
struct PipeChild {
    pid_t pid = -1;
    int keys = -1;
};
bool spawn_on_key_pipe(const std::vector<std::string>& argv, PipeChild& child);
// Waits until `pid` has used no CPU over three 100 ms looks in a row (it
// sits in a wait), until it is gone, or until `bound` passes.
void wait_until_idle(pid_t pid, std::chrono::seconds bound);
// Starts argv (tavik) on a key pipe, sends `keys` once its child fh is up,
// and calls `probe(tavik, fh)` when fh has gone idle within `idle_bound`;
// then closes the pipe and reaps tavik. wait4 cannot tell fh's memory from
// tavik's, but a live fh's /proc entry can.
void probe_at_key_wait(const std::vector<std::string>& argv, const char* keys,
                       std::chrono::seconds idle_bound,
                       const std::function<void(pid_t tavik, pid_t fh)>& probe);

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
// Writes `key` to `to`, then reaps `pid` as reap does; true when the key
// went out and the process exited with `code`.
bool end_with_key(pid_t pid, int to, int pty, const char* key, std::chrono::seconds bound, int code);
// Ends the child on its pty with `key` and the exit status `code` within
// 20 seconds, and closes the pty.
bool end_pty_child(PtyChild& child, const char* key, int code);
bool write_all(int fd, const char* bytes, size_t length);

// The CPU two live processes used over one window; first_s and second_s
// stay -1 when either ended before the window closed.
struct CpuWindow {
    double wall_s = 0;
    double first_s = -1, second_s = -1;

    bool complete() const { return first_s >= 0 && second_s >= 0; }
    double total_s() const { return first_s + second_s; }
};
// Measures a window of `length` that `spend(until)` fills (draining a pty,
// or sleeping); both clocks are read on each side of it.
template <class Spend>
CpuWindow cpu_window(pid_t first, pid_t second, Seconds length, Spend spend)
{
    auto start = Clock::now();
    double first0 = cpu_seconds(first), second0 = cpu_seconds(second);
    spend(start + std::chrono::duration_cast<Clock::duration>(length));
    double first1 = cpu_seconds(first), second1 = cpu_seconds(second);
    CpuWindow w;
    w.wall_s = seconds_since(start);
    if (first0 >= 0 && second0 >= 0 && first1 >= 0 && second1 >= 0) {
        w.first_s = first1 - first0;
        w.second_s = second1 - second0;
    }
    return w;
}

// Builds a headless arena with S: at `program_dir`, E: and T: at
// `state_dir` and C: at `drive_c` (the current drive), and starts a session
// on it whose key script is a new, empty memory file, returned in `keys`:
// a run that stops for a key then ends with status 3 instead of timing
// another path. Gives an error text, or nullptr.
const char* start_headless_arena(const std::string& program_dir, const std::string& state_dir,
                                 const std::string& drive_c, fh::HostArena& arena, int& keys);

// benchmark::Initialize on the command line, with the repetitions of all
// benchmarks taking turns when `interleave` is set, so that drift on a
// shared machine falls on all of them alike; false on an argument it does
// not know, which it has reported.
bool start_benchmarks(int argc, char** argv, bool interleave);
// One timed run per iteration of `state`: `run()` gives its seconds, or a
// negative number when it failed, which skips the rest with `error`.
template <class Run>
void timed_runs(benchmark::State& state, const char* error, Run run)
{
    for (auto _ : state) {
        double wall = run();
        if (wall < 0) {
            state.SkipWithError(error);
            break;
        }
        state.SetIterationTime(wall);
    }
}
// Runs the benchmarks registered and shuts the library down.
void run_benchmarks();
// Sets the benchmarks up as every comparison here runs them: one timed run
// per round, `rounds` rounds, their aggregates shown in milliseconds.
void as_rounds(const std::vector<benchmark::internal::Benchmark*>& marks, int rounds);

} // namespace fhbench
