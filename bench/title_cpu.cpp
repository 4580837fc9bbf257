// How much CPU the first-pass title screen burns while it streams its
// letters and waits for a key: tavik FH with a fresh state directory on an
// 80x25 pseudo-terminal; the CPU of tavik and fh over a fixed window, then
// Enter ends the title screen and F8 the run.
//
// FH_TITLE_WINDOW_S sets the window (seconds, default 3).

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_support.h"

namespace {

using fhbench::Clock;
using fhbench::Seconds;
using std::chrono::seconds;

constexpr const char* TITLE_UP = "Press ENTER";
constexpr const char* LIST_UP = "F8=Exit";
// The sequence that xterm-like terminals send for F8.
constexpr const char* KEY_F8 = "\033[19~";

// The percentages are shares of one core, so the sum of the two processes can pass 100.
struct Sample {
    double percent, tavik_percent, fh_percent, bytes_per_s;
};
std::vector<Sample> samples;

Seconds window_length()
{
    return fhbench::seconds_from_env("FH_TITLE_WINDOW_S", 3.0);
}

// Plays one complete run under a fresh root and returns null or the message of the first failure.
// The state directory is merely named here, not created, so tavik starts without earlier state.
const char* run_title(benchmark::State& state, const std::string& root)
{
    const std::string dir = root + "/c", state_dir = root + "/state";
    if (mkdir(dir.c_str(), 0755) != 0 || !fhbench::write_file(dir + "/README.TXT", "some text\n")) {
        return "cannot make the directory";
    }
    fhbench::PtyChild child;
    if (!fhbench::spawn_on_pty(fhbench::tavik_fh_argv(state_dir, dir), {}, 25, 80, child)) {
        return "forkpty failed";
    }
    const char* error = nullptr;
    std::string seen;
    pid_t fh = -1;
    // The child is looked up after the title text has arrived, because by then tavik has started
    // it; the order of the two tests keeps that sequence.
    if (!fhbench::drain(child.fd, Clock::now() + seconds(10), seen, TITLE_UP) ||
        (fh = fhbench::find_child(child.pid)) < 0) {
        error = "the title screen did not come up";
    } else {
        std::string window;
        // The terminal has to be read during the window: if its buffer filled up, the writer would
        // block and the CPU figure would come out too low. The bytes read also give the output
        // rate.
        fhbench::CpuWindow w = fhbench::cpu_window(child.pid, fh, window_length(), [&](Clock::time_point until) {
            fhbench::drain(child.fd, until, window, nullptr);
        });
        if (!w.complete()) {
            error = "a process ended during the window";
        } else {
            Sample s{};
            // first_s belongs to the first process passed to cpu_window, tavik, and second_s to
            // fh. 0.03 s of CPU in a 3 s window makes 1 %.
            s.tavik_percent = 100 * w.first_s / w.wall_s;
            s.fh_percent = 100 * w.second_s / w.wall_s;
            s.percent = s.tavik_percent + s.fh_percent;
            s.bytes_per_s = static_cast<double>(window.size()) / w.wall_s;
            samples.push_back(s);
            // The time reported to the library is just the length of the window; the result itself
            // is in the counters.
            state.SetIterationTime(w.wall_s);
            state.counters["cpu_pct"] = s.percent;
            state.counters["pty_B_per_s"] = s.bytes_per_s;
        }
        // Drops the title screen's text, so that the wait for the list starts from an empty
        // string.
        seen.clear();
        if (!fhbench::write_all(child.fd, "\r", 1) ||
            !fhbench::drain(child.fd, Clock::now() + seconds(10), seen, LIST_UP)) {
            // An earlier error is kept, since a failure here may merely follow from it.
            error = error != nullptr ? error : "Enter did not bring the list";
        }
    }
    // Runs after each successful spawn, even when the title never came up, so that the child is
    // told to end before its terminal is closed.
    bool ended = fhbench::end_with_key(child.pid, child.fd, child.fd, KEY_F8, seconds(10), 1);
    if (error == nullptr && !ended) {
        error = "F8 did not end the run with status 1";
    }
    close(child.fd);
    return error;
}

void BM_TitleCpu(benchmark::State& state)
{
    for (auto _ : state) {
        const char* error = fhbench::in_temp_dir("fh-title-cpu", "cannot make a temporary directory",
                                                 [&](const std::string& root) { return run_title(state, root); });
        if (error != nullptr) {
            // Stops at the first failure; the message comes either from run_title or from the
            // failed creation of the directory.
            state.SkipWithError(error);
            break;
        }
    }
}

} // namespace

BENCHMARK(BM_TitleCpu)
        ->Name("title_cpu/terminal")
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(3)
        ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN); // a module that died must fail the case, not kill the benchmark
    if (!fhbench::start_benchmarks(argc, argv, false)) {
        return 1;
    }
    fhbench::run_benchmarks();
    std::vector<double> all, tavik, fh, bytes;
    // Each column gets its own median, so the total need not equal the sum of the two parts: fh 1,
    // 2, 3 with tavik 3, 1, 1 has medians 2 and 1, but the sums 4, 3, 4 have the median 4.
    for (const Sample& s : samples) {
        all.push_back(s.percent);
        tavik.push_back(s.tavik_percent);
        fh.push_back(s.fh_percent);
        bytes.push_back(s.bytes_per_s);
    }
    printf("\nCPU while the first-pass title screen waits for a key (%.0f s windows, median of %zu):\n",
           window_length().count(), samples.size());
    printf("  tavik + fh %6.3f %% of one core  (fh %.3f %%, tavik %.3f %%)\n", fhbench::median(all),
           fhbench::median(fh), fhbench::median(tavik));
    printf("  terminal output while it waits: %.0f bytes/s\n", fhbench::median(bytes));
    return 0;
}
