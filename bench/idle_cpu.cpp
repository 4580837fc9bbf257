// How much CPU FH burns while it only waits for a key: tavik starts the help
// pager, which then sits at "Interrupt by ENTER!", once on a pseudo-terminal
// and once headless (keys from a pipe, screen to /dev/null). The figure is
// the CPU of tavik and its fh child over a fixed wall-clock window.
//
// FH_IDLE_WINDOW_S sets the window (seconds, default 3).

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr const char* PROMPT = "Interrupt by ENTER";
constexpr std::chrono::seconds START_BOUND{10};
constexpr std::chrono::seconds END_BOUND{5};
// Headless there is no screen to watch for the prompt, so give the start-up
// this long to reach the key wait before the window opens.
constexpr std::chrono::seconds HEADLESS_SETTLE{1};

struct Result {
    const char* name;
    double cpu_percent;
    double cpu_ms_per_s;
};
std::vector<Result> results;

Seconds window_length()
{
    const char* text = getenv("FH_IDLE_WINDOW_S");
    double s = text != nullptr ? atof(text) : 0;
    return Seconds(s > 0 ? s : 3.0);
}

std::string make_state_dir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "fh-idle-XXXXXX").string();
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

[[noreturn]] void exec_tavik(const std::string& state_dir)
{
    const std::string tavik = std::string(FH_BIN_DIR) + "/tavik";
    execl(tavik.c_str(), "tavik", "--state-dir", state_dir.c_str(), "FH", "??",
          static_cast<char*>(nullptr));
    perror(tavik.c_str());
    _exit(127);
}

// ppid is the fourth field of /proc/PID/stat, after the parenthesised name,
// which may itself hold spaces and parentheses.
pid_t parent_of(const std::filesystem::path& stat_file)
{
    std::ifstream in(stat_file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    char state = 0;
    int ppid = -1;
    return sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 ? ppid : -1;
}

pid_t find_child(pid_t parent)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") == std::string::npos &&
            parent_of(entry.path() / "stat") == parent) {
            return static_cast<pid_t>(std::stoi(name));
        }
    }
    return -1;
}

pid_t wait_for_child(pid_t parent, Clock::time_point until)
{
    pid_t child = find_child(parent);
    while (child < 0 && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        child = find_child(parent);
    }
    return child;
}

// The process CPU clock is exact to the nanosecond; utime and stime in
// /proc/PID/stat count 10 ms ticks, too coarse for a fraction of a percent.
double cpu_seconds(pid_t pid)
{
    clockid_t clock = 0;
    timespec t{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) {
        return -1;
    }
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double cpu_seconds(pid_t tavik, pid_t fh)
{
    double a = cpu_seconds(tavik);
    double b = cpu_seconds(fh);
    return a < 0 || b < 0 ? -1 : a + b;
}

// Reads whatever the terminal side wrote until `until`, so that the child
// never blocks on a full pty; true as soon as `seen` holds `stop_at`.
bool drain(int fd, Clock::time_point until, std::string& seen, const char* stop_at)
{
    char buffer[4096];
    for (;;) {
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
                std::this_thread::sleep_for(left); // the child is gone; wait out the window
                return false;
            }
            seen.append(buffer, static_cast<size_t>(n));
        }
    }
}

void drain_for(int fd, Seconds length)
{
    std::string seen;
    drain(fd, Clock::now() + std::chrono::duration_cast<Clock::duration>(length), seen, nullptr);
}

// Reaps tavik after Enter; past the bound both processes are killed so that
// a hung module does not outlive the benchmark.
bool reap(pid_t tavik, pid_t fh, int pty)
{
    auto until = Clock::now() + END_BOUND;
    std::string seen;
    int status = 0;
    while (waitpid(tavik, &status, WNOHANG) == 0) {
        if (Clock::now() >= until) {
            kill(fh, SIGKILL);
            kill(tavik, SIGKILL);
            waitpid(tavik, &status, 0);
            return false;
        }
        if (pty >= 0) {
            drain(pty, Clock::now() + std::chrono::milliseconds(20), seen, nullptr);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Window {
    double wall_s = 0;
    double cpu_s = -1;
};

// Measures the window; `wait` spends it (draining the pty, or just sleeping).
template <class Wait>
Window measure(pid_t tavik, pid_t fh, Wait wait)
{
    auto start = Clock::now();
    double cpu_start = cpu_seconds(tavik, fh);
    wait(window_length());
    double cpu_end = cpu_seconds(tavik, fh);
    Window w;
    w.wall_s = Seconds(Clock::now() - start).count();
    if (cpu_start >= 0 && cpu_end >= 0) {
        w.cpu_s = cpu_end - cpu_start;
    }
    return w;
}

void report(benchmark::State& state, const char* name, const Window& w)
{
    double percent = 100.0 * w.cpu_s / w.wall_s;
    state.SetIterationTime(w.wall_s);
    state.counters["cpu_pct"] = percent;
    state.counters["cpu_ms_per_s"] = 1000.0 * w.cpu_s / w.wall_s;
    results.push_back({name, percent, 1000.0 * w.cpu_s / w.wall_s});
}

// Returns an error text, or nullptr.
const char* run_terminal(benchmark::State& state, const std::string& state_dir)
{
    int pty = -1;
    winsize size{25, 80, 0, 0};
    pid_t tavik = forkpty(&pty, nullptr, nullptr, &size);
    if (tavik < 0) {
        return "forkpty failed";
    }
    if (tavik == 0) {
        setenv("TERM", "xterm-256color", 1);
        exec_tavik(state_dir);
    }
    std::string seen;
    bool prompted = drain(pty, Clock::now() + START_BOUND, seen, PROMPT);
    pid_t fh = find_child(tavik);
    const char* error = nullptr;
    if (!prompted || fh < 0) {
        error = "the help pager did not reach its key wait";
    } else {
        Window w = measure(tavik, fh, [pty](Seconds length) { drain_for(pty, length); });
        if (w.cpu_s < 0) {
            error = "a process ended during the window";
        } else {
            report(state, "terminal", w);
        }
    }
    if (write(pty, "\r", 1) != 1 || !reap(tavik, fh, pty)) {
        error = error != nullptr ? error : "Enter did not end the pager";
    }
    close(pty);
    return error;
}

const char* run_headless(benchmark::State& state, const std::string& state_dir)
{
    int keys[2];
    if (pipe2(keys, O_CLOEXEC) != 0) {
        return "pipe failed";
    }
    pid_t tavik = fork();
    if (tavik < 0) {
        return "fork failed";
    }
    if (tavik == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(keys[0], 0);
        dup2(null, 1);
        exec_tavik(state_dir);
    }
    close(keys[0]);
    pid_t fh = wait_for_child(tavik, Clock::now() + START_BOUND);
    const char* error = nullptr;
    if (fh < 0) {
        error = "tavik did not start fh";
    } else {
        std::this_thread::sleep_for(HEADLESS_SETTLE);
        Window w = measure(tavik, fh, [](Seconds length) { std::this_thread::sleep_for(length); });
        if (w.cpu_s < 0) {
            error = "a process ended during the window";
        } else {
            report(state, "headless", w);
        }
    }
    if (write(keys[1], "\r", 1) != 1 || !reap(tavik, fh, -1)) {
        error = error != nullptr ? error : "Enter did not end the pager";
    }
    close(keys[1]);
    return error;
}

template <const char* (*Run)(benchmark::State&, const std::string&)>
void BM_IdleCpu(benchmark::State& state)
{
    for (auto _ : state) {
        std::string dir = make_state_dir();
        const char* error = dir.empty() ? "cannot make a state directory" : Run(state, dir);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        if (error != nullptr) {
            state.SkipWithError(error);
            break;
        }
    }
}

} // namespace

BENCHMARK(BM_IdleCpu<run_terminal>)->Name("idle_cpu/terminal")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleCpu<run_headless>)->Name("idle_cpu/headless")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN); // a module that died must fail the case, not kill the benchmark
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printf("\nCPU while FH waits for a key (tavik + fh, share of one core):\n");
    for (const Result& r : results) {
        printf("  %-9s %6.3f %%   %7.3f ms CPU per second\n", r.name, r.cpu_percent, r.cpu_ms_per_s);
    }
    return 0;
}
