// The text viewer on a 1 GiB text file, against less and wc -l, in one run:
//   a  less FILE on an 80x25 pseudo-terminal, to its first page;
//   b  tavik --program '!TEXVU.EXE' SHOW C:\BIG.TXT, to its first page
//      (tavik's own start included);
//   c  tavik FH ? to its usage text: what b pays for tavik and the module's
//      start before the viewer reads a byte;
//   d  wc -l FILE, which counts every line as END must;
//   e  END in the viewer, from the key to the last page with the count of
//      all lines, and the viewer's peak memory after it;
//   f  G in less, to its last page (less finds the end without counting).
// The file is written once, read into the page cache before the first timed
// run, and the repetitions take turns.
//
// FH_TEXVU_MIB sets the file's size in MiB (default 1024).

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_support.h"

namespace {

using fhbench::Clock;
using fhbench::median;
using fhbench::ms;
using std::chrono::seconds;

constexpr int REPETITIONS = 5;
constexpr int ROWS = 25, COLUMNS = 80;
constexpr const char* FIRST_LINE = "0000000001 "; // the first line's start, on every first page
constexpr const char* VIEWER_UP = "Lines 1-";
constexpr const char* KEY_END = "\033[F";
constexpr auto BOUND = seconds(120);

struct Files {
    std::string root, dir, state, big, dump;
    uint64_t lines = 0;
    std::string last_line; // the last line's start, on the last page
};
Files files;

struct Samples {
    std::vector<double> less_first, texvu_first, tavik_start, wc, texvu_end, less_end, peak_kb;
};
Samples samples;

uint64_t file_bytes()
{
    const char* mib = getenv("FH_TEXVU_MIB");
    long n = mib != nullptr ? atol(mib) : 0;
    return static_cast<uint64_t>(n > 0 ? n : 1024) << 20;
}

// Numbered lines of 20 to 120 bytes, a few with tabs and UTF-8, written a
// MiB at a time.
bool write_big_file()
{
    int fd = open(files.big.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const uint64_t total = file_bytes();
    std::string block;
    uint64_t written = 0, n = 0;
    bool ok = true;
    char number[32];
    while (written < total && ok) {
        block.clear();
        while (block.size() < (1u << 20)) {
            ++n;
            snprintf(number, sizeof number, "%010llu ", static_cast<unsigned long long>(n));
            block += number;
            block.append(10 + n * 7919 % 100, static_cast<char>('a' + n % 26));
            block += n % 10 == 0 ? "\tgr\xC3\xBC\xC3\x9F\n" : "\n";
        }
        size_t take = static_cast<size_t>(std::min<uint64_t>(block.size(), total - written));
        size_t whole = block.rfind('\n', take - 1); // whole lines only
        if (whole == std::string::npos) {
            break;
        }
        take = whole + 1;
        ok = write(fd, block.data(), take) == static_cast<ssize_t>(take);
        written += take;
        files.lines += static_cast<uint64_t>(std::count(block.begin(), block.begin() + static_cast<long>(take), '\n'));
        size_t last = block.rfind('\n', take - 2);
        files.last_line = block.substr(last == std::string::npos ? 0 : last + 1, 11);
    }
    return close(fd) == 0 && ok;
}

std::vector<std::string> texvu_argv()
{
    return {fhbench::tavik_path(), "--state-dir", files.state, "--drive", "C=" + files.dir, "--cwd", "C:\\",
            "--screen-dump", files.dump, "--program", "!TEXVU.EXE", "SHOW", "C:\\BIG.TXT"};
}

// The characters of the screen dump, without its first line and the
// attribute bytes between them.
std::string dumped_text()
{
    std::string bytes;
    if (FILE* in = fopen(files.dump.c_str(), "rb")) {
        char buffer[8192];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, in)) > 0;) {
            bytes.append(buffer, n);
        }
        fclose(in);
    }
    size_t cells = bytes.find('\n');
    std::string text;
    for (size_t i = cells == std::string::npos ? bytes.size() : cells + 1; i < bytes.size(); i += 2) {
        text += bytes[i];
    }
    return text;
}

// Sends `key` and waits until the viewer's screen, as its dump shows it
// when it waits for the next key, holds `marker`: the terminal gets only
// the cells that changed, so a marker need not reach it in one piece.
double key_until_dumped(const fhbench::PtyChild& child, const char* key, const std::string& marker)
{
    auto start = Clock::now();
    if (!fhbench::write_all(child.fd, key, strlen(key))) {
        return -1;
    }
    std::string seen;
    while (Clock::now() < start + BOUND) {
        fhbench::drain(child.fd, Clock::now() + std::chrono::milliseconds(1), seen, nullptr);
        if (dumped_text().find(marker) != std::string::npos) {
            return fhbench::seconds_since(start);
        }
    }
    return -1;
}

// Starts argv on the pty and waits for `marker`; the seconds it took, or -1.
double start_until(const std::vector<std::string>& argv, const char* marker, fhbench::PtyChild& child)
{
    auto start = Clock::now();
    if (!fhbench::spawn_on_pty(argv, {}, ROWS, COLUMNS, child)) {
        return -1;
    }
    std::string seen;
    return fhbench::drain(child.fd, start + BOUND, seen, marker) ? fhbench::seconds_since(start) : -1;
}

// Sends `key` and waits for `marker`; the seconds it took, or -1.
double key_until(const fhbench::PtyChild& child, const char* key, const char* marker)
{
    auto start = Clock::now();
    std::string seen;
    if (!fhbench::write_all(child.fd, key, strlen(key))) {
        return -1;
    }
    return fhbench::drain(child.fd, start + BOUND, seen, marker) ? fhbench::seconds_since(start) : -1;
}

void BM_Less(benchmark::State& state)
{
    fhbench::timed_runs(state, "less did not show the first and last pages", [] {
        fhbench::PtyChild child;
        double first = start_until({"less", files.big}, FIRST_LINE, child);
        double end = first < 0 ? -1 : key_until(child, "G", files.last_line.c_str());
        if (!fhbench::end_pty_child(child, "q", 0) || end < 0) {
            return -1.0;
        }
        samples.less_first.push_back(first);
        samples.less_end.push_back(end);
        return first;
    });
}

void BM_Texvu(benchmark::State& state)
{
    fhbench::timed_runs(state, "!TEXVU.EXE did not show the first and last pages", [] {
        fhbench::PtyChild child;
        unlink(files.dump.c_str()); // the last run's screen holds the marker of the end
        double first = start_until(texvu_argv(), VIEWER_UP, child);
        std::string all_lines = "of " + std::to_string(files.lines) + " ";
        double end = first < 0 ? -1 : key_until_dumped(child, KEY_END, all_lines);
        pid_t viewer = fhbench::find_child(child.pid);
        long peak = viewer < 0 ? -1 : fhbench::status_kb(viewer, "VmHWM");
        bool ended = fhbench::end_pty_child(child, "q", 0);
        if (!ended || end < 0) {
            return -1.0;
        }
        samples.texvu_first.push_back(first);
        samples.texvu_end.push_back(end);
        samples.peak_kb.push_back(static_cast<double>(peak));
        return first;
    });
}

void BM_TavikStart(benchmark::State& state)
{
    fhbench::timed_runs(state, "tavik FH ? did not show its usage", [] {
        fhbench::PtyChild child;
        std::vector<std::string> argv = {fhbench::tavik_path(), "--state-dir", files.state, "FH", "?"};
        double wall = start_until(argv, "Usage: FH", child);
        if (!fhbench::end_pty_child(child, "\r", 1) || wall < 0) {
            return -1.0;
        }
        samples.tavik_start.push_back(wall);
        return wall;
    });
}

void BM_Wc(benchmark::State& state)
{
    fhbench::timed_runs(state, "wc -l failed", [] {
        fhbench::RunResult result;
        if (!fhbench::run_expecting({"wc", "-l", files.big}, 0, result)) {
            return -1.0;
        }
        samples.wc.push_back(result.wall_s);
        return result.wall_s;
    });
}

void print_summary()
{
    const double less_first = median(samples.less_first), texvu_first = median(samples.texvu_first);
    const double start = median(samples.tavik_start), wc = median(samples.wc);
    const double texvu_end = median(samples.texvu_end), less_end = median(samples.less_end);
    printf("\nA %.0f MiB text file of %llu lines in the page cache, 80x25 pseudo-terminal, medians of %zu runs:\n",
           static_cast<double>(file_bytes() >> 20), static_cast<unsigned long long>(files.lines),
           samples.texvu_first.size());
    printf("  %-56s %9.2f ms\n", "a  less, first page", ms(less_first));
    printf("  %-56s %9.2f ms\n", "b  tavik --program !TEXVU.EXE SHOW, first page", ms(texvu_first));
    printf("  %-56s %9.2f ms\n", "c  tavik FH ?, usage text (the start b pays)", ms(start));
    printf("  %-56s %9.2f ms\n", "d  wc -l", ms(wc));
    printf("  %-56s %9.2f ms\n", "e  !TEXVU.EXE END, key to last page with all lines", ms(texvu_end));
    printf("  %-56s %9.2f ms\n", "f  less G, key to last page (no count)", ms(less_end));
    printf("  peak memory of !TEXVU.EXE after END: %.1f MB (target < 64)   %s\n", median(samples.peak_kb) / 1024,
           median(samples.peak_kb) < 64 * 1024 ? "met" : "NOT MET");
    printf("\n  b/a = %.2f (target <= 2)   %s\n", texvu_first / less_first, texvu_first / less_first <= 2 ? "met" : "NOT MET");
    printf("  (b - c)/a = %.2f: the viewer's own part of the first page\n", (texvu_first - start) / less_first);
    printf("  e/d = %.2f (target <= 1.5)   %s\n", texvu_end / wc, texvu_end / wc <= 1.5 ? "met" : "NOT MET");
    printf("  e/f = %.2f\n", texvu_end / less_end);
}

} // namespace

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    if (!fhbench::start_spawner()) {
        fprintf(stderr, "cannot start the helper that runs wc\n");
        return 1;
    }
    if (!fhbench::start_benchmarks(argc, argv, true)) {
        return 1;
    }
    files.root = fhbench::make_temp_dir_removed_at_exit("fh-texvu");
    files.dir = files.root + "/c";
    files.state = files.root + "/state";
    files.big = files.dir + "/BIG.TXT";
    files.dump = files.root + "/screen.dump";
    auto made = Clock::now();
    if (files.root.empty() || !fhbench::make_dirs({files.dir, files.state}) || !write_big_file()) {
        fprintf(stderr, "cannot write the text file under %s: %s\n", files.root.c_str(), strerror(errno));
        return 1;
    }
    fprintf(stderr, "wrote %llu lines in %.1f s\n", static_cast<unsigned long long>(files.lines),
            fhbench::seconds_since(made));
    fhbench::RunResult warm;
    if (!fhbench::run_expecting({"wc", "-l", files.big}, 0, warm)) {
        fprintf(stderr, "wc -l failed\n");
        return 1;
    }
    fhbench::as_rounds({benchmark::RegisterBenchmark("texvu/less", BM_Less),
                        benchmark::RegisterBenchmark("texvu/texvu", BM_Texvu),
                        benchmark::RegisterBenchmark("texvu/tavik_start", BM_TavikStart),
                        benchmark::RegisterBenchmark("texvu/wc_l", BM_Wc)},
                       REPETITIONS);
    fhbench::run_benchmarks();
    print_summary();
    return 0;
}
