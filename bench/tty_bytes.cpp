// How many bytes FH sends to a terminal for the screens it paints: on an
// 80x25 pseudo-terminal (TERM=xterm-256color), tavik FH on a directory of
// 200 files; the title screen ends with a key, then DOWN 10 times and PgDn
// 5 times, each after the output has settled, and F8 ends the run. What a
// key cost is what the pseudo-terminal's master side read across it: that
// side receives every byte fh writes, and nothing else but a CR before
// each LF while the terminal's ONLCR is on, so the summary says whether it
// was.

#include <benchmark/benchmark.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_support.h"

namespace {

using fhbench::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int FILES = 200;
constexpr int DOWNS = 10;
constexpr int PAGE_DOWNS = 5;
constexpr const char* TITLE_UP = "Press ENTER";
constexpr const char* LIST_UP = "F8=Exit";
constexpr const char* KEY_DOWN = "\033[B";
constexpr const char* KEY_PAGE_DOWN = "\033[6~";
constexpr const char* KEY_F8 = "\033[19~";
// Well under the 1.45 s between the header's clock repaints, well over the
// time one key takes to paint.
constexpr milliseconds QUIET{150};
constexpr seconds KEY_BOUND{5};
constexpr seconds START_BOUND{5};
constexpr seconds IDLE_WINDOW{3};

struct Figures {
    bool onlcr = false;             // the terminal turned each LF into CR LF
    double title_bytes_per_s = 0;   // the streaming letters
    long first_page_bytes = 0;      // the key that ends the title screen to the first page settled
    std::vector<double> down, page_down;
    double idle_bytes_per_s = 0;    // the header's clock while nothing happens
    bool ended = false;
};
Figures figures;

bool make_dir(const std::string& dir)
{
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        return false;
    }
    for (int i = 0; i < FILES; ++i) {
        char name[64];
        switch (i % 4) {
        case 0: snprintf(name, sizeof name, "DATA%04d.TXT", i); break;
        case 1: snprintf(name, sizeof name, "notes%03d.log", i); break;
        case 2: snprintf(name, sizeof name, "Long file name %03d.text", i); break;
        default: snprintf(name, sizeof name, "R%03d", i); break;
        }
        std::string bytes(static_cast<size_t>(10 + i * 53 % 9000), 'x');
        if (!fhbench::write_file(dir + "/" + name, bytes)) {
            return false;
        }
    }
    return true;
}

// One run on the pseudo-terminal; bytes() is what fh has sent so far.
struct Session {
    fhbench::PtyChild child;
    long pty_bytes = 0;

    long bytes() const { return pty_bytes; }
    bool until_seen(const char* text, seconds bound)
    {
        std::string seen;
        bool ok = fhbench::drain(child.fd, Clock::now() + bound, seen, text);
        pty_bytes += static_cast<long>(seen.size());
        return ok;
    }
    bool until_quiet()
    {
        std::string seen;
        bool ok = fhbench::drain_until_quiet(child.fd, QUIET, Clock::now() + KEY_BOUND, seen);
        pty_bytes += static_cast<long>(seen.size());
        return ok;
    }
    void for_time(std::chrono::milliseconds length)
    {
        std::string seen;
        fhbench::drain(child.fd, Clock::now() + length, seen, nullptr);
        pty_bytes += static_cast<long>(seen.size());
    }
    bool send(const char* key) { return fhbench::write_all(child.fd, key, strlen(key)); }
};

// Sends `key`, waits for the output to settle, and gives what it cost.
long key_bytes(Session& s, const char* key)
{
    long before = s.bytes();
    if (!s.send(key) || !s.until_quiet()) {
        return -1;
    }
    return s.bytes() - before;
}

// Returns an error text, or nullptr.
const char* run_session(const std::string& root)
{
    const std::string dir = root + "/c", state = root + "/state";
    if (!make_dir(dir)) {
        return "cannot make the directory";
    }
    Session s;
    if (!fhbench::spawn_on_pty(fhbench::tavik_fh_argv(state, dir), {}, 25, 80, s.child)) {
        return "forkpty failed";
    }
    figures = {};
    const char* error = nullptr;
    if (!s.until_seen(TITLE_UP, START_BOUND)) {
        error = "the title screen did not come up";
    } else {
        termios modes{};
        figures.onlcr = tcgetattr(s.child.fd, &modes) == 0 && (modes.c_oflag & OPOST) != 0 &&
                        (modes.c_oflag & ONLCR) != 0;
        long before = s.bytes();
        auto t0 = Clock::now();
        s.for_time(milliseconds(1000));
        figures.title_bytes_per_s = static_cast<double>(s.bytes() - before) / fhbench::seconds_since(t0);

        before = s.bytes();
        if (!s.send("x") || !s.until_seen(LIST_UP, START_BOUND) || !s.until_quiet()) {
            error = "the first page did not come up";
        } else {
            figures.first_page_bytes = s.bytes() - before;
            for (int i = 0; i < DOWNS && error == nullptr; ++i) {
                long n = key_bytes(s, KEY_DOWN);
                error = n < 0 ? "DOWN did not settle" : nullptr;
                figures.down.push_back(static_cast<double>(n));
            }
            for (int i = 0; i < PAGE_DOWNS && error == nullptr; ++i) {
                long n = key_bytes(s, KEY_PAGE_DOWN);
                error = n < 0 ? "PgDn did not settle" : nullptr;
                figures.page_down.push_back(static_cast<double>(n));
            }
            before = s.bytes();
            auto t1 = Clock::now();
            s.for_time(std::chrono::duration_cast<milliseconds>(IDLE_WINDOW));
            figures.idle_bytes_per_s = static_cast<double>(s.bytes() - before) / fhbench::seconds_since(t1);
        }
    }
    figures.ended = fhbench::end_with_key(s.child.pid, s.child.fd, s.child.fd, KEY_F8, seconds(5), 1);
    if (error == nullptr && !figures.ended) {
        error = "F8 did not end the run with status 1";
    }
    close(s.child.fd);
    return error;
}

void BM_TtyBytes(benchmark::State& state)
{
    for (auto _ : state) {
        const char* error = fhbench::in_temp_dir("fh-tty-bytes", "cannot make a temporary directory",
                                                 [&](const std::string& root) {
                                                     auto start = Clock::now();
                                                     const char* failed = run_session(root);
                                                     state.SetIterationTime(fhbench::seconds_since(start));
                                                     return failed;
                                                 });
        if (error != nullptr) {
            state.SkipWithError(error);
            break;
        }
        state.counters["first_page_B"] = static_cast<double>(figures.first_page_bytes);
        state.counters["per_down_B"] = fhbench::median(figures.down);
        state.counters["per_pgdn_B"] = fhbench::median(figures.page_down);
    }
}

std::string list(const std::vector<double>& v)
{
    std::string text;
    for (double x : v) {
        if (!text.empty()) {
            text += ' ';
        }
        text += std::to_string(static_cast<long>(x));
    }
    return text;
}

double mean(const std::vector<double>& v)
{
    double sum = 0;
    for (double x : v) {
        sum += x;
    }
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

} // namespace

BENCHMARK(BM_TtyBytes)->Name("tty_bytes/80x25_200_files")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    if (!fhbench::start_benchmarks(argc, argv, false)) {
        return 1;
    }
    fhbench::run_benchmarks();
    printf("\nBytes sent to an 80x25 xterm-256color terminal, %d files, counted at the pty's master side:\n",
           FILES);
    printf("  %s\n", figures.onlcr ? "ONLCR was on: each LF counted arrived as CR LF." : "ONLCR was off.");
    printf("  title screen letters                   %7.0f bytes/s\n", figures.title_bytes_per_s);
    printf("  first page (key ending the title on)   %7ld bytes\n", figures.first_page_bytes);
    printf("  DOWN                                   %7.0f bytes median, %.0f mean  (%s)\n",
           fhbench::median(figures.down), mean(figures.down), list(figures.down).c_str());
    printf("  PgDn                                   %7.0f bytes median, %.0f mean  (%s)\n",
           fhbench::median(figures.page_down), mean(figures.page_down), list(figures.page_down).c_str());
    printf("  at rest (the header's clock)           %7.1f bytes/s\n", figures.idle_bytes_per_s);
    printf("  F8 ended the run with status 1: %s\n", figures.ended ? "yes" : "no");
    return 0;
}
