// How many bytes FH sends to a terminal for the screens it paints: on an
// 80x25 pseudo-terminal (TERM=xterm-256color), tavik FH on a directory of
// 200 files; the title screen ends with a key, then DOWN 10 times and PgDn
// 5 times, each after the output has settled, and F8 ends the run. What a
// key cost is what the pseudo-terminal's master side read across it: that
// side receives every byte fh writes, and nothing else but a CR before
// each LF while the terminal's ONLCR is on, so the summary says whether it
// was.
//
// The floor each key is held to comes from the screens themselves: tavik
// --screen-dump hands over the video memory at each key wait, and the cells
// that differ before and after a key make runs along their rows; a run
// costs its glyphs (UTF-8 under a UTF-8 locale, one byte each otherwise),
// one cursor address and one colour change (the SGR of a foreground and a
// background, two more bytes for blinking) for each colour it holds. At
// rest the header's clock is the only thing that moves: each repaint's
// bytes are held to the floor of the cells it changed, and the wake-ups of
// fh are its voluntary context switches over such a window.

#include <benchmark/benchmark.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <langinfo.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/bench_support.h"
#include "platform/cp437.h"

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
constexpr seconds IDLE_WINDOW{6};
constexpr int COLUMNS = 80;
constexpr int ROWS = 25;
// Between the bursts of one clock repaint there is no gap this long.
constexpr milliseconds BURST_GAP{100};

struct Figures {
    bool onlcr = false;             // the terminal turned each LF into CR LF
    double title_bytes_per_s = 0;   // the streaming letters
    long first_page_bytes = 0;      // the key that ends the title screen to the first page settled
    std::vector<double> down, page_down;
    std::vector<double> down_floor, page_down_floor; // the floor of each key above
    double idle_bytes_per_s = 0;    // the header's clock while nothing happens
    std::vector<double> repaint, repaint_floor; // each clock repaint at rest
    double wakeups_per_s = -1;      // fh's, at rest
    long tavik_wakeups = -1;        // tavik's over the same window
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

// The video memory at a key wait, from tavik --screen-dump: the number of
// keys read so far and the cells, character then attribute; empty cells
// when the file is missing or not whole.
struct Screen {
    long inputs = -1;
    std::string cells;
    bool operator==(const Screen&) const = default;
};

Screen read_screen(const std::string& path)
{
    Screen screen;
    std::ifstream in(path, std::ios::binary);
    std::string head;
    int pid = 0, rows = 0;
    long inputs = 0;
    if (!std::getline(in, head) ||
        sscanf(head.c_str(), "FH SCREEN pid=%d inputs=%ld rows=%d", &pid, &inputs, &rows) != 3 ||
        rows != ROWS) {
        return screen;
    }
    std::stringstream rest;
    rest << in.rdbuf();
    if (rest.str().size() == static_cast<size_t>(ROWS) * COLUMNS * 2) {
        screen.inputs = inputs;
        screen.cells = rest.str();
    }
    return screen;
}

bool utf8_locale()
{
    setlocale(LC_CTYPE, "");
    return strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// The floor of going from `before` to `after`, as the comment on top counts it.
long floor_bytes(const std::string& before, const std::string& after, bool utf8)
{
    long total = 0;
    for (int row = 0; row < ROWS; ++row) {
        int colour = -1; // none set in this run
        for (int column = 0; column < COLUMNS; ++column) {
            size_t i = (static_cast<size_t>(row) * COLUMNS + column) * 2;
            if (before.compare(i, 2, after, i, 2) == 0) {
                colour = -1;
                continue;
            }
            if (colour < 0) {
                total += snprintf(nullptr, 0, "\033[%d;%dH", row + 1, column + 1);
            }
            auto ch = static_cast<uint8_t>(after[i]);
            auto attribute = static_cast<uint8_t>(after[i + 1]);
            if (attribute != colour) {
                total += (attribute & 0x80) != 0 ? 10 : 8; // ESC [ 3f ; 4b [; 5] m
                colour = attribute;
            }
            total += utf8 ? static_cast<long>(fh::cp437_to_utf8(std::string(1, static_cast<char>(ch))).size())
                          : 1;
        }
    }
    return total;
}

long voluntary_switches(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        long n = 0;
        if (sscanf(line.c_str(), "voluntary_ctxt_switches: %ld", &n) == 1) {
            return n;
        }
    }
    return -1;
}

// One run on the pseudo-terminal; bytes() is what fh has sent so far.
struct Session {
    fhbench::PtyChild child;
    long pty_bytes = 0;
    std::string dump_path;
    Screen screen; // as last taken

    // Waits for a dump other than the last one taken, read after `inputs`
    // keys; false when none came in time.
    bool next_screen(long inputs)
    {
        auto until = Clock::now() + KEY_BOUND;
        do {
            Screen now = read_screen(dump_path);
            if (now.inputs == inputs && !(now == screen)) {
                screen = std::move(now);
                return true;
            }
            std::this_thread::sleep_for(milliseconds(2));
        } while (Clock::now() < until);
        return false;
    }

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

// Sends `key`, the `inputs`th, waits for the output to settle, and gives
// what it cost, with the floor of the cells it changed in `floor`.
long key_bytes(Session& s, const char* key, long inputs, bool utf8, double& floor)
{
    long before = s.bytes();
    std::string cells = s.screen.cells;
    if (!s.send(key) || !s.until_quiet() || !s.next_screen(inputs)) {
        return -1;
    }
    floor = static_cast<double>(floor_bytes(cells, s.screen.cells, utf8));
    return s.bytes() - before;
}

// The header's clock over IDLE_WINDOW: the bytes and floor of each repaint
// (a burst of output).
void at_rest(Session& s, long inputs, bool utf8)
{
    auto t0 = Clock::now();
    long before = s.bytes();
    while (Clock::now() < t0 + IDLE_WINDOW) {
        std::string seen;
        fhbench::drain_until_quiet(s.child.fd, BURST_GAP, t0 + IDLE_WINDOW, seen);
        s.pty_bytes += static_cast<long>(seen.size());
        std::string cells = s.screen.cells;
        if (!seen.empty() && s.next_screen(inputs)) {
            figures.repaint.push_back(static_cast<double>(seen.size()));
            figures.repaint_floor.push_back(static_cast<double>(floor_bytes(cells, s.screen.cells, utf8)));
        }
    }
    double length = fhbench::seconds_since(t0);
    figures.idle_bytes_per_s = static_cast<double>(s.bytes() - before) / length;
}

// fh's wake-ups per second at rest at the listing, in a run of its own
// without screen dumps: writing one would add a sleep to each repaint.
// -1 when the listing did not come up.
double rest_wakeups(const std::string& root)
{
    Session s;
    if (!fhbench::spawn_on_pty(fhbench::tavik_fh_argv(root + "/state-rest", root + "/c"), {}, ROWS,
                               COLUMNS, s.child)) {
        return -1;
    }
    double per_s = -1;
    if (s.until_seen(TITLE_UP, START_BOUND) && s.send("x") && s.until_seen(LIST_UP, START_BOUND) &&
        s.until_quiet()) {
        pid_t fh = fhbench::find_child(s.child.pid);
        long tavik_before = voluntary_switches(s.child.pid), before = voluntary_switches(fh);
        auto t0 = Clock::now();
        s.for_time(std::chrono::duration_cast<milliseconds>(IDLE_WINDOW));
        long tavik_after = voluntary_switches(s.child.pid), after = voluntary_switches(fh);
        if (before >= 0 && after >= 0) {
            per_s = static_cast<double>(after - before) / fhbench::seconds_since(t0);
        }
        figures.tavik_wakeups = tavik_after - tavik_before;
    }
    fhbench::end_with_key(s.child.pid, s.child.fd, s.child.fd, KEY_F8, seconds(5), 1);
    close(s.child.fd);
    return per_s;
}

// Returns an error text, or nullptr.
const char* run_session(const std::string& root)
{
    const std::string dir = root + "/c", state = root + "/state";
    if (!make_dir(dir)) {
        return "cannot make the directory";
    }
    Session s;
    s.dump_path = root + "/screen";
    std::vector<std::string> argv = fhbench::tavik_fh_argv(state, dir);
    argv.insert(argv.end() - 1, {"--screen-dump", s.dump_path});
    bool utf8 = utf8_locale();
    if (!fhbench::spawn_on_pty(argv, {}, ROWS, COLUMNS, s.child)) {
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
        long inputs = 1;
        if (!s.send("x") || !s.until_seen(LIST_UP, START_BOUND) || !s.until_quiet() ||
            !s.next_screen(inputs)) {
            error = "the first page did not come up";
        } else {
            figures.first_page_bytes = s.bytes() - before;
            for (int i = 0; i < DOWNS && error == nullptr; ++i) {
                double floor = 0;
                long n = key_bytes(s, KEY_DOWN, ++inputs, utf8, floor);
                error = n < 0 ? "DOWN did not settle" : nullptr;
                figures.down.push_back(static_cast<double>(n));
                figures.down_floor.push_back(floor);
            }
            for (int i = 0; i < PAGE_DOWNS && error == nullptr; ++i) {
                double floor = 0;
                long n = key_bytes(s, KEY_PAGE_DOWN, ++inputs, utf8, floor);
                error = n < 0 ? "PgDn did not settle" : nullptr;
                figures.page_down.push_back(static_cast<double>(n));
                figures.page_down_floor.push_back(floor);
            }
            if (error == nullptr) {
                at_rest(s, inputs, utf8);
            }
        }
    }
    figures.ended = fhbench::end_with_key(s.child.pid, s.child.fd, s.child.fd, KEY_F8, seconds(5), 1);
    if (error == nullptr && !figures.ended) {
        error = "F8 did not end the run with status 1";
    }
    close(s.child.fd);
    if (error == nullptr) {
        figures.wakeups_per_s = rest_wakeups(root);
    }
    return error;
}

double sum(const std::vector<double>& v)
{
    double total = 0;
    for (double x : v) {
        total += x;
    }
    return total;
}

// What was sent over what the floor allows, all keys of a kind together.
double ratio(const std::vector<double>& bytes, const std::vector<double>& floor)
{
    double f = sum(floor);
    return f > 0 ? sum(bytes) / f : 0;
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
        state.counters["down_to_floor"] = ratio(figures.down, figures.down_floor);
        state.counters["pgdn_to_floor"] = ratio(figures.page_down, figures.page_down_floor);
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
    return v.empty() ? 0 : sum(v) / static_cast<double>(v.size());
}

void print_against_floor(const char* what, const std::vector<double>& bytes,
                         const std::vector<double>& floor)
{
    printf("  %-38s %7.0f bytes median, %.0f mean  (%s)\n", what, fhbench::median(bytes), mean(bytes),
           list(bytes).c_str());
    printf("  %-38s %7.0f bytes median, %.0f mean  (%s)\n", "  its floor", fhbench::median(floor),
           mean(floor), list(floor).c_str());
    printf("  %-38s %7.2f\n", "  sent / floor, all together", ratio(bytes, floor));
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
    print_against_floor("DOWN", figures.down, figures.down_floor);
    print_against_floor("PgDn", figures.page_down, figures.page_down_floor);
    printf("  at rest (the header's clock)           %7.1f bytes/s in %zu repaints over %lld s; fh woke %.2f times/s\n",
           figures.idle_bytes_per_s, figures.repaint.size(), static_cast<long long>(IDLE_WINDOW.count()),
           figures.wakeups_per_s);
    print_against_floor("  each clock repaint", figures.repaint, figures.repaint_floor);
    printf("  tavik woke %ld times in a window as long\n", figures.tavik_wakeups);
    printf("  F8 ended the run with status 1: %s\n", figures.ended ? "yes" : "no");
    return 0;
}
