/*
 * Runs programs as child processes and measures their wall time, CPU time and peak memory, with
 * helpers for temporary files and for setting up the benchmark library. After start_spawner has
 * run, run_command sends each command over a pipe to a helper process, which runs it through
 * run_here and sends back a fixed-size Reply; otherwise run_command calls run_here itself.
 * Interactive children are started on a pipe or a pseudo-terminal, watched through /proc and their
 * CPU clocks, and collected by reap, which kills them once their time is up. The shared state is
 * the spawner's pipe ends and the list of directories to remove at exit.
 */
#include "bench/bench_support.h"

#include "host/host_arena.h"
#include "platform/session.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fhbench {

double seconds_since(Clock::time_point start)
{
    return Seconds(Clock::now() - start).count();
}

// Sorts its own copy, so the caller's samples keep their order. An even count averages the middle
// two: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.5. No samples give 0.
double median(std::vector<double> samples)
{
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    size_t n = samples.size();
    return n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

double ms(double seconds)
{
    return 1e3 * seconds;
}

Seconds seconds_from_env(const char* name, double fallback)
{
    const char* text = getenv(name);
    // atof gives 0 for text that does not start with a number, so unset, "abc", "0" and "-3" all
    // end in the fallback, while "2.5" gives 2.5 seconds.
    double s = text != nullptr ? atof(text) : 0;
    return Seconds(s > 0 ? s : fallback);
}

std::string tavik_path()
{
    return std::string(FH_BIN_DIR) + "/tavik";
}

std::vector<std::string> tavik_fh_argv(const std::string& state_dir, const std::string& drive_c,
                                       const char* keys)
{
    std::vector<std::string> argv = {tavik_path(), "--state-dir", state_dir,
                                     "--drive", "C=" + drive_c, "--cwd", "C:\\"};
    if (keys != nullptr) {
        argv.insert(argv.end(), {"--keys", keys});
    }
    argv.emplace_back("FH");
    return argv;
}

std::string make_temp_dir(const char* stem)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so on success pattern itself holds the new
    // directory's name.
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

void remove_tree(const std::string& path)
{
    // The empty path is what make_temp_dir returns on failure, so its result can be passed on
    // unchecked, as in_temp_dir does.
    if (!path.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
}

namespace {
std::vector<std::string> removed_at_exit;
}

std::string make_temp_dir_removed_at_exit(const char* stem)
{
    std::string dir = make_temp_dir(stem);
    if (!dir.empty()) {
        // The handler is registered once, with the first directory, and reads the list only at
        // exit, so directories added later are removed too.
        if (removed_at_exit.empty()) {
            atexit([] {
                for (const std::string& path : removed_at_exit) {
                    remove_tree(path);
                }
            });
        }
        removed_at_exit.push_back(dir);
    }
    return dir;
}

bool make_dirs(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        // A directory that already exists counts as a failure, since mkdir refuses it.
        if (mkdir(path.c_str(), 0755) != 0) {
            return false;
        }
    }
    return true;
}

bool write_file(const std::string& path, const std::string& bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = write_all(fd, bytes.data(), bytes.size());
    // close comes first in the condition so that the descriptor is released even after a failed
    // write; an error that only close reports also gives false.
    return close(fd) == 0 && ok;
}

bool write_small_files(const std::string& dir, int count, std::vector<std::string>& names)
{
    names.clear();
    for (int i = 0; i < count; ++i) {
        char name[16];
        snprintf(name, sizeof name, "F%05d.DAT", i);
        names.emplace_back(name);
        // Sizes run from 1024 to 65535 bytes and are the same on every run: file 0 has 1024, file
        // 1 has 1024 + 7919 = 8943, and file 9 wraps, 71271 % 64512 + 1024 = 7783. The fill letter
        // starts again at 'a' with file 26.
        size_t size = 1024 + static_cast<size_t>(i * 7919) % (63 * 1024);
        if (!write_file(dir + "/" + name, std::string(size, static_cast<char>('a' + i % 26)))) {
            return false;
        }
    }
    return true;
}

namespace {

// read and write may move fewer bytes than asked for, or be interrupted.
template <class Byte, class Io>
bool move_all(Io io, int fd, Byte* bytes, size_t length)
{
    while (length > 0) {
        ssize_t n = io(fd, bytes, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A read of 0 bytes is end of file before the full length, which counts as failure; this
        // is how serve learns that the other end of its pipe has closed.
        if (n <= 0) {
            return false;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool write_all(int fd, const char* bytes, size_t length)
{
    return move_all(::write, fd, bytes, length);
}

namespace {

// ppid is the fourth field of /proc/PID/stat, after the parenthesised name,
// which may itself hold spaces and parentheses.
pid_t parent_of(const std::filesystem::path& stat_file)
{
    std::ifstream in(stat_file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searching from the end skips any parenthesis inside the name: "12 (a) b) S 7" leaves " S 7"
    // and gives 7. A process that has gone leaves the text empty and gives -1.
    size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    char state = 0;
    int ppid = -1;
    return sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 ? ppid : -1;
}

[[noreturn]] void exec_argv(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    // The pointers borrow from argv's strings, which must live until execvp replaces the process.
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    execvp(args[0], args.data());
    perror(args[0]);
    // execvp returns only on failure. _exit skips the handlers inherited from the parent, which
    // would otherwise remove the parent's temporary directories, and does not flush its buffered
    // output a second time.
    _exit(127);
}

} // namespace

pid_t find_child(pid_t parent)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Only names made wholly of digits are processes; this also keeps stoi from seeing other
        // text.
        if (name.find_first_not_of("0123456789") == std::string::npos &&
            parent_of(entry.path() / "stat") == parent) {
            return static_cast<pid_t>(std::stoi(name));
        }
    }
    return -1;
}

pid_t wait_for_child(pid_t parent, Clock::time_point until)
{
    // Looks once before checking the time, so a child already there is found even when `until` has
    // passed.
    pid_t child = find_child(parent);
    while (child < 0 && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        child = find_child(parent);
    }
    return child;
}

// utime and stime in /proc/PID/stat count 10 ms ticks, too coarse for a
// fraction of a percent; the process CPU clock is not.
double cpu_seconds(pid_t pid)
{
    clockid_t clock = 0;
    timespec t{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) {
        return -1;
    }
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double cpu_of(const rusage& usage)
{
    // Seconds and microseconds are summed apart: 1 s 600000 us of user time and 0 s 700000 us of
    // system time give 1 + 1.3 = 2.3.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

bool exited_with(int status, int code)
{
    // A process ended by a signal matches no code, not even 0.
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

long status_kb(pid_t pid, const char* field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The colon makes the whole field name match, not just a longer name's beginning. atol then
    // skips the blanks and stops at the unit.
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) == 0) {
            return atol(line.c_str() + key.size());
        }
    }
    return -1;
}

namespace {

// A pid of -1 means that no helper runs, and run_command then forks by itself.
struct Spawner {
    pid_t pid = -1;
    int requests = -1; // NUL-separated stdout path and argv, after their length
    int replies = -1;  // a Reply per request
};
Spawner spawner;

// Crosses the pipe as raw bytes, which works because the helper is a fork of the same program and
// the struct holds no pointers.
struct Reply {
    int ok;
    RunResult result;
};

bool read_all(int fd, void* into, size_t length)
{
    return move_all(::read, fd, static_cast<char*>(into), length);
}

bool run_here(const std::vector<std::string>& argv, const char* stdout_path, RunResult& result);

// Each request is a 32-bit length and then that many bytes, and each one read in full gets one
// Reply, so the two sides stay in step. The loop ends when the parent closes its end or exits.
[[noreturn]] void serve(int requests, int replies)
{
    uint32_t length = 0;
    while (read_all(requests, &length, sizeof length)) {
        std::string blob(length, '\0');
        if (!read_all(requests, blob.data(), length)) {
            break;
        }
        std::vector<std::string> parts;
        // "/dev/null", "cp" and "a", each ended by NUL, become three parts. run_command ends every
        // part with NUL, so find succeeds, and an empty argument survives as an empty part.
        for (size_t at = 0; at < blob.size();) {
            size_t end = blob.find('\0', at);
            parts.push_back(blob.substr(at, end - at));
            at = end + 1;
        }
        Reply reply{};
        // Without a command after the output path nothing is run, but a reply with ok 0 still goes
        // out, as the parent is waiting for it.
        if (parts.size() >= 2) {
            std::vector<std::string> argv(parts.begin() + 1, parts.end());
            reply.ok = run_here(argv, parts[0].c_str(), reply.result) ? 1 : 0;
        }
        if (!write_all(replies, reinterpret_cast<const char*>(&reply), sizeof reply)) {
            break;
        }
    }
    _exit(0);
}

} // namespace

bool start_spawner()
{
    int requests[2], replies[2];
    // Close-on-exec keeps commands started later from inheriting the pipe ends; a copy of the
    // write end held by one of them would hide the parent's exit from the helper.
    if (pipe2(requests, O_CLOEXEC) != 0 || pipe2(replies, O_CLOEXEC) != 0) {
        return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        // The helper must drop its own copy of the write end, or its read would never reach end of
        // file.
        close(requests[1]);
        close(replies[0]);
        serve(requests[0], replies[1]);
    }
    close(requests[0]);
    close(replies[1]);
    spawner = {pid, requests[1], replies[0]};
    return true;
}

bool run_command(const std::vector<std::string>& argv, const char* stdout_path, RunResult& result)
{
    if (spawner.pid < 0) {
        return run_here(argv, stdout_path, result);
    }
    // The NUL is added as a character, because a "\0" string literal would count as empty and add
    // nothing.
    std::string blob = std::string(stdout_path) + '\0';
    for (const std::string& a : argv) {
        blob += a + '\0';
    }
    auto length = static_cast<uint32_t>(blob.size());
    Reply reply{};
    // Blocks until the helper has run the command. Replies carry no number to match them to
    // requests, so calls must not overlap.
    if (!write_all(spawner.requests, reinterpret_cast<const char*>(&length), sizeof length) ||
        !write_all(spawner.requests, blob.data(), blob.size()) ||
        !read_all(spawner.replies, &reply, sizeof reply)) {
        return false;
    }
    // Copied even when the helper could not run the command; the result then holds only default
    // values.
    result = reply.result;
    return reply.ok != 0;
}

bool run_expecting(const std::vector<std::string>& argv, int code, RunResult& result)
{
    return run_command(argv, "/dev/null", result) && exited_with(result.status, code);
}

void time_command(benchmark::State& state, const std::vector<std::string>& argv, int code,
                  const char* error, std::vector<double>& wall, std::vector<double>& cpu,
                  std::vector<double>* maxrss_kb, bool maxrss_counter)
{
    for (auto _ : state) {
        RunResult r;
        // A failed run adds to none of the vectors, so wall and cpu keep the same length. The
        // break is needed because SkipWithError does not leave a range-for loop by itself.
        if (!run_expecting(argv, code, r)) {
            state.SkipWithError(error);
            break;
        }
        // Takes effect only on benchmarks set to manual time, as as_rounds does.
        state.SetIterationTime(r.wall_s);
        wall.push_back(r.wall_s);
        cpu.push_back(cpu_of(r.usage));
        if (maxrss_kb != nullptr) {
            maxrss_kb->push_back(static_cast<double>(r.usage.ru_maxrss));
        }
        state.counters["cpu_ms"] = 1e3 * cpu_of(r.usage);
        if (maxrss_counter) {
            // Linux gives ru_maxrss in kB, hence the division by 1024. A counter is overwritten by
            // each iteration, so the last one stands.
            state.counters["maxrss_MB"] = static_cast<double>(r.usage.ru_maxrss) / 1024.0;
        }
    }
}

namespace {

bool run_here(const std::vector<std::string>& argv, const char* stdout_path, RunResult& result)
{
    // Taken before fork, so the wall time includes starting the process as well as running it.
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        int out = open(stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDONLY);
        if (out < 0 || null < 0) {
            // Failing to open the files shows up as exit status 126, and a failed exec as 127,
            // while run_here itself still returns true; callers learn of either from the status.
            _exit(126);
        }
        dup2(null, 0);
        dup2(out, 1);
        exec_argv(argv);
    }
    int status = 0;
    rusage usage{};
    // A signal may interrupt the wait, which is then taken up again. The result is filled in only
    // once the child has been reaped.
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    result.wall_s = seconds_since(start);
    result.status = status;
    result.usage = usage;
    return true;
}

} // namespace

bool spawn_on_pty(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  int rows, int columns, PtyChild& child)
{
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    int fd = -1;
    pid_t pid = forkpty(&fd, nullptr, nullptr, &size);
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        for (const std::string& pair : env) {
            // putenv keeps the pointer it is given, so each pair needs a copy of its own; exec
            // discards it. These pairs come after TERM and can replace it.
            putenv(strdup(pair.c_str()));
        }
        exec_argv(argv);
    }
    child.pid = pid;
    child.fd = fd;
    return true;
}

bool spawn_on_key_pipe(const std::vector<std::string>& argv, PipeChild& child)
{
    int keys[2];
    // dup2 clears close-on-exec on the child's descriptor 0 only, so the write end closes at exec.
    // If the child kept it, closing `keys` in the parent would not give the child end of input.
    if (pipe2(keys, O_CLOEXEC) != 0) {
        return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
        close(keys[0]);
        close(keys[1]);
        return false;
    }
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(keys[0], 0);
        dup2(null, 1);
        exec_argv(argv);
    }
    close(keys[0]);
    child.pid = pid;
    child.keys = keys[1];
    return true;
}

void wait_until_idle(pid_t pid, std::chrono::seconds bound)
{
    auto until = Clock::now() + bound;
    double last = cpu_seconds(pid);
    int quiet = 0;
    while (quiet < 3 && Clock::now() < until && last >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        double now = cpu_seconds(pid);
        // Less than 0.5 ms of CPU in a 100 ms look counts as quiet. Growth of 0.1 ms, 0.1 ms and
        // then 4.9 ms counts 1, 2 and back to 0. A process that has gone sets last to -1, which
        // ends the loop.
        quiet = now >= 0 && now - last < 0.0005 ? quiet + 1 : 0;
        last = now;
    }
}

void probe_at_key_wait(const std::vector<std::string>& argv, const char* keys,
                       std::chrono::seconds idle_bound,
                       const std::function<void(pid_t tavik, pid_t fh)>& probe)
{
    PipeChild child;
    if (!spawn_on_key_pipe(argv, child)) {
        return;
    }
    pid_t fh = wait_for_child(child.pid, Clock::now() + std::chrono::seconds(10));
    // wait_until_idle does not say why it ended, so the probe also runs when the bound has passed
    // or fh has gone, and must cope with -1 from cpu_seconds or status_kb.
    if (fh > 0 && write_all(child.keys, keys, strlen(keys))) {
        wait_until_idle(fh, idle_bound);
        probe(child.pid, fh);
    }
    // Closed before the wait, so that the child meets end of input instead of waiting for more
    // keys. This and the reaping happen even when no probe ran.
    close(child.keys);
    int status = 0;
    reap(child.pid, -1, std::chrono::seconds(10), status);
}

bool drain(int fd, Clock::time_point until, std::string& seen, const char* stop_at)
{
    char buffer[4096];
    for (;;) {
        // Searches all the text so far, so a stop text split over two reads is still found. One
        // left in `seen` by an earlier call returns at once.
        if (stop_at != nullptr && seen.find(stop_at) != std::string::npos) {
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) > 0) {
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                std::this_thread::sleep_for(left); // the child is gone; wait out the time
                return false;
            }
            seen.append(buffer, static_cast<size_t>(n));
        }
    }
}

bool drain_until_quiet(int fd, std::chrono::milliseconds quiet, Clock::time_point until,
                       std::string& seen)
{
    char buffer[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(std::min(left, quiet).count()));
        if (ready == 0) {
            // Only a full `quiet` of silence counts. With quiet 200 ms and 500 ms left, a silent
            // poll of 200 ms gives true; with 150 ms left the poll lasts 150 ms, and the next pass
            // finds the time gone and gives false.
            if (left > quiet) {
                return true;
            }
            continue;
        }
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        seen.append(buffer, static_cast<size_t>(n));
    }
}

bool reap(pid_t pid, int pty, std::chrono::seconds bound, int& status)
{
    auto until = Clock::now() + bound;
    std::string seen;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() >= until) {
            // Looked up before pid is killed, since its children get another parent once it dies
            // and could no longer be found through it.
            pid_t child = find_child(pid);
            if (child > 0) {
                kill(child, SIGKILL);
            }
            kill(pid, SIGKILL);
            // Collects the killed process, so that no zombie remains.
            waitpid(pid, &status, 0);
            return false;
        }
        if (pty >= 0) {
            // Reads in slices of 20 ms between looks at the process, so that a child blocked on a
            // full terminal can finish. The text is thrown away.
            drain(pty, Clock::now() + std::chrono::milliseconds(20), seen, nullptr);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return true;
}

bool end_with_key(pid_t pid, int to, int pty, const char* key, std::chrono::seconds bound, int code)
{
    bool sent = write_all(to, key, strlen(key));
    int status = 0;
    // reap runs even when the key could not be written, so the process is collected either way.
    bool ended = reap(pid, pty, bound, status) && exited_with(status, code);
    return sent && ended;
}

bool end_pty_child(PtyChild& child, const char* key, int code)
{
    bool ended = end_with_key(child.pid, child.fd, child.fd, key, std::chrono::seconds(20), code);
    // Closed only after the child has been reaped, because closing the terminal side earlier would
    // hang up on it.
    close(child.fd);
    return ended;
}

const char* start_headless_arena(const std::string& program_dir, const std::string& state_dir,
                                 const std::string& drive_c, fh::HostArena& arena, int& keys)
{
    fh::HostOptions o;
    o.program_dir = program_dir;
    o.state_dir = o.temp_dir = state_dir;
    o.headless = true;
    o.cwd_dos = "C:\\";
    o.drives.emplace_back('C', drive_c);
    std::string error;
    if (!fh::host_arena_build(o, arena, error)) {
        fprintf(stderr, "host_arena_build: %s\n", error.c_str());
        return "cannot build the arena";
    }
    keys = memfd_create("keys", MFD_CLOEXEC);
    if (keys < 0) {
        return "memfd_create failed";
    }
    fh::SessionState* s = fh::session_state();
    // The session uses the same descriptor that the caller gets, not a duplicate, so `keys` must
    // stay open as long as the session may read its script.
    s->script_fd = keys;
    s->script_pos = 0;
    fh::session_start();
    return nullptr;
}

bool start_benchmarks(int argc, char** argv, bool interleave)
{
    // Kept for the life of the process: the library may hold on to argv.
    static std::vector<char*> args;
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    args.assign(argv, argv + argc);
    if (interleave) {
        // Placed right after the program name, ahead of the user's own arguments, so that the same
        // flag given on the command line is parsed later and wins.
        args.insert(args.empty() ? args.end() : args.begin() + 1, interleaving);
    }
    int count = static_cast<int>(args.size());
    // Initialize takes out the flags it knows and lowers count, so whatever is left after the
    // program name is reported as unrecognized.
    benchmark::Initialize(&count, args.data());
    return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

void run_benchmarks()
{
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

void as_rounds(const std::vector<benchmark::internal::Benchmark*>& marks, int rounds)
{
    for (benchmark::internal::Benchmark* mark : marks) {
        // One iteration per repetition makes each sample a single run: with 5 rounds a benchmark's
        // function is entered 5 times and times one run each time.
        mark->Iterations(1)
                ->Repetitions(rounds)
                ->DisplayAggregatesOnly(true)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    }
}

} // namespace fhbench
