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
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/bench_support.h"

namespace {

using fhbench::Clock;
using fhbench::Seconds;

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
    return fhbench::seconds_from_env("FH_IDLE_WINDOW_S", 3.0);
}

std::vector<std::string> tavik_argv(const std::string& state_dir)
{
    return {fhbench::tavik_path(), "--state-dir", state_dir, "FH", "??"};
}

void report(benchmark::State& state, const char* name, const fhbench::CpuWindow& w)
{
    double percent = 100.0 * w.total_s() / w.wall_s;
    state.SetIterationTime(w.wall_s);
    state.counters["cpu_pct"] = percent;
    state.counters["cpu_ms_per_s"] = 1000.0 * w.total_s() / w.wall_s;
    results.push_back({name, percent, 1000.0 * w.total_s() / w.wall_s});
}

// Returns an error text, or nullptr.
const char* run_terminal(benchmark::State& state, const std::string& state_dir)
{
    fhbench::PtyChild child;
    if (!fhbench::spawn_on_pty(tavik_argv(state_dir), {}, 25, 80, child)) {
        return "forkpty failed";
    }
    std::string seen;
    bool prompted = fhbench::drain(child.fd, Clock::now() + START_BOUND, seen, PROMPT);
    pid_t fh = fhbench::find_child(child.pid);
    const char* error = nullptr;
    if (!prompted || fh < 0) {
        error = "the help pager did not reach its key wait";
    } else {
        int pty = child.fd;
        fhbench::CpuWindow w = fhbench::cpu_window(child.pid, fh, window_length(), [pty](Clock::time_point until) {
            std::string window;
            fhbench::drain(pty, until, window, nullptr);
        });
        if (!w.complete()) {
            error = "a process ended during the window";
        } else {
            report(state, "terminal", w);
        }
    }
    if (!fhbench::end_with_key(child.pid, child.fd, child.fd, "\r", END_BOUND, 0)) {
        error = error != nullptr ? error : "Enter did not end the pager";
    }
    close(child.fd);
    return error;
}

const char* run_headless(benchmark::State& state, const std::string& state_dir)
{
    fhbench::PipeChild child;
    if (!fhbench::spawn_on_key_pipe(tavik_argv(state_dir), child)) {
        return "fork failed";
    }
    pid_t fh = fhbench::wait_for_child(child.pid, Clock::now() + START_BOUND);
    const char* error = nullptr;
    if (fh < 0) {
        error = "tavik did not start fh";
    } else {
        std::this_thread::sleep_for(HEADLESS_SETTLE);
        fhbench::CpuWindow w = fhbench::cpu_window(child.pid, fh, window_length(),
                                                   [](Clock::time_point until) { std::this_thread::sleep_until(until); });
        if (!w.complete()) {
            error = "a process ended during the window";
        } else {
            report(state, "headless", w);
        }
    }
    if (!fhbench::end_with_key(child.pid, child.keys, -1, "\r", END_BOUND, 0)) {
        error = error != nullptr ? error : "Enter did not end the pager";
    }
    close(child.keys);
    return error;
}

template <const char* (*Run)(benchmark::State&, const std::string&)>
void BM_IdleCpu(benchmark::State& state)
{
    for (auto _ : state) {
        const char* error = fhbench::in_temp_dir("fh-idle", "cannot make a state directory",
                                                 [&](const std::string& dir) { return Run(state, dir); });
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
    if (!fhbench::start_benchmarks(argc, argv, false)) {
        return 1;
    }
    fhbench::run_benchmarks();
    printf("\nCPU while FH waits for a key (tavik + fh, share of one core):\n");
    for (const Result& r : results) {
        printf("  %-9s %6.3f %%   %7.3f ms CPU per second\n", r.name, r.cpu_percent, r.cpu_ms_per_s);
    }
    return 0;
}
