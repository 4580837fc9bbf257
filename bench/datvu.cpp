// The data table on a file of 1,000,000 observations against one of 1,000,
// in one run, under an 80x25 pseudo-terminal:
//   a  tavik --program 'DF\DATVU.EXE' FILE SHOW C:\SMALL.QDA, to its first
//      page, then END to its last page;
//   b  the same on C:\BIG.QDA;
//   c  VisiData (vd) on the big file's values as CSV, to its first page,
//      when it is installed: what a peer pays for a table it reads whole.
// The first and last pages of b must take at most 1.5 times a's: the table
// reads only the observations it shows. The files are written once and read
// into the page cache before the first timed run; the repetitions take turns.
//
// FH_DATVU_OBSERVATIONS sets the big file's observations (default 1000000).

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_support.h"
#include "tools/sample_formats.h"

namespace {

using fhbench::Clock;
using fhbench::median;
using fhbench::ms;
using std::chrono::seconds;

constexpr int REPETITIONS = 7;
constexpr int ROWS = 25, COLUMNS = 80;
constexpr int SMALL_OBSERVATIONS = 1000;
constexpr const char* KEY_END = "\033[F";
constexpr auto BOUND = seconds(60);
const std::vector<std::string> FIELDS = {"AGE", "SEX", "INCOME", "REGION", "YEAR", "WEIGHT"};

struct Files {
    std::string root, dir, state, dump, csv;
    bool have_vd = false;
};
Files files;

struct Samples {
    std::vector<double> first, end;
};
Samples small, big;
std::vector<double> vd_first;

int big_observations()
{
    const char* n = getenv("FH_DATVU_OBSERVATIONS");
    long value = n != nullptr ? atol(n) : 0;
    return value > 0 ? static_cast<int>(value) : 1000000;
}

bool write_data(const std::string& name, int observations)
{
    fhsamples::DataSample d;
    d.fields = FIELDS;
    d.observations = observations;
    return fhbench::write_file(files.dir + "/" + name, fhsamples::encode_data(d));
}

// The big file's values as CSV for the peer, with the writer's values.
bool write_csv(int observations)
{
    std::string text;
    for (size_t k = 0; k < FIELDS.size(); ++k) {
        text += FIELDS[k] + (k + 1 < FIELDS.size() ? "," : "\n");
    }
    char number[32];
    for (int i = 0; i < observations; ++i) {
        for (size_t k = 0; k < FIELDS.size(); ++k) {
            snprintf(number, sizeof number, "%.0f%c",
                     fhsamples::generated_element(i, static_cast<int>(k)),
                     k + 1 < FIELDS.size() ? ',' : '\n');
            text += number;
        }
    }
    return fhbench::write_file(files.csv, text);
}

std::vector<std::string> datvu_argv(const char* dos_path)
{
    return {fhbench::tavik_path(), "--state-dir", files.state, "--drive", "C=" + files.dir,
            "--cwd", "C:\\", "--screen-dump", files.dump, "--program", "DF\\DATVU.EXE",
            "FILE", "SHOW", dos_path};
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

// Waits until the screen, as its dump shows it when the program waits for
// the next key, holds `marker`: the seconds since `start`, or -1.
double until_dumped(const fhbench::PtyChild& child, Clock::time_point start, const std::string& marker)
{
    std::string seen;
    while (Clock::now() < start + BOUND) {
        fhbench::drain(child.fd, Clock::now() + std::chrono::milliseconds(1), seen, nullptr);
        if (dumped_text().find(marker) != std::string::npos) {
            return fhbench::seconds_since(start);
        }
    }
    return -1;
}

void run_datvu(benchmark::State& state, const char* dos_path, int observations, Samples& into)
{
    fhbench::timed_runs(state, "DF\\DATVU.EXE did not show the first and last pages", [&] {
        fhbench::PtyChild child;
        unlink(files.dump.c_str());
        std::string count = " of " + std::to_string(observations) + " ";
        auto start = Clock::now();
        if (!fhbench::spawn_on_pty(datvu_argv(dos_path), {}, ROWS, COLUMNS, child)) {
            return -1.0;
        }
        double first = until_dumped(child, start, "Observation 1" + count);
        double end = -1;
        if (first >= 0) {
            auto key = Clock::now();
            end = fhbench::write_all(child.fd, KEY_END, strlen(KEY_END))
                          ? until_dumped(child, key, "Observation " + std::to_string(observations) + count)
                          : -1;
        }
        if (!fhbench::end_pty_child(child, "q", 0) || end < 0) {
            return -1.0;
        }
        into.first.push_back(first);
        into.end.push_back(end);
        return first + end;
    });
}

void BM_Small(benchmark::State& state)
{
    run_datvu(state, "C:\\SMALL.QDA", SMALL_OBSERVATIONS, small);
}

void BM_Big(benchmark::State& state)
{
    run_datvu(state, "C:\\BIG.QDA", big_observations(), big);
}

void BM_VisiData(benchmark::State& state)
{
    fhbench::timed_runs(state, "vd did not show its first page", [] {
        fhbench::PtyChild child;
        auto start = Clock::now();
        if (!fhbench::spawn_on_pty({"vd", "--quitguard=False", files.csv}, {"HOME=" + files.state},
                                   ROWS, COLUMNS, child)) {
            return -1.0;
        }
        std::string seen;
        bool shown = fhbench::drain(child.fd, start + BOUND, seen, "WEIGHT");
        double first = fhbench::seconds_since(start);
        // vd quits with q; whatever its status, it is gone afterwards.
        int status = 0;
        fhbench::write_all(child.fd, "gq", 2);
        bool ended = fhbench::reap(child.pid, child.fd, seconds(20), status);
        close(child.fd);
        if (!shown || !ended) {
            return -1.0;
        }
        vd_first.push_back(first);
        return first;
    });
}

void print_summary()
{
    const double small_first = median(small.first), small_end = median(small.end);
    const double big_first = median(big.first), big_end = median(big.end);
    printf("\nDF\\DATVU.EXE on data files of %d fields, 80x25 pseudo-terminal, medians of %zu runs:\n",
           static_cast<int>(FIELDS.size()), big.first.size());
    printf("  %-52s %9.2f ms\n", "a  1,000 observations, first page", ms(small_first));
    printf("  %-52s %9.2f ms\n", "a  1,000 observations, END to the last page", ms(small_end));
    printf("  %-52s %9.2f ms\n", ("b  " + std::to_string(big_observations()) + " observations, first page").c_str(),
           ms(big_first));
    printf("  %-52s %9.2f ms\n", ("b  " + std::to_string(big_observations()) + " observations, END").c_str(),
           ms(big_end));
    if (!vd_first.empty()) {
        printf("  %-52s %9.2f ms\n", "c  vd on the big file as CSV, first page", ms(median(vd_first)));
    } else {
        printf("  c  vd is not installed: no peer figure\n");
    }
    printf("\n  first page b/a = %.2f (target <= 1.5)   %s\n", big_first / small_first,
           big_first / small_first <= 1.5 ? "met" : "NOT MET");
    printf("  END        b/a = %.2f (target <= 1.5)   %s\n", big_end / small_end,
           big_end / small_end <= 1.5 ? "met" : "NOT MET");
}

} // namespace

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    if (!fhbench::start_spawner()) {
        fprintf(stderr, "cannot start the helper that runs commands\n");
        return 1;
    }
    if (!fhbench::start_benchmarks(argc, argv, true)) {
        return 1;
    }
    files.root = fhbench::make_temp_dir_removed_at_exit("fh-datvu");
    files.dir = files.root + "/c";
    files.state = files.root + "/state";
    files.dump = files.root + "/screen.dump";
    files.csv = files.root + "/big.csv";
    files.have_vd = system("command -v vd >/dev/null 2>&1") == 0;
    if (files.root.empty() || !fhbench::make_dirs({files.dir, files.state}) ||
        !write_data("SMALL.QDA", SMALL_OBSERVATIONS) || !write_data("BIG.QDA", big_observations()) ||
        (files.have_vd && !write_csv(big_observations()))) {
        fprintf(stderr, "cannot write the data files under %s\n", files.root.c_str());
        return 1;
    }
    fhbench::RunResult warm;
    for (const char* name : {"SMALL.QDA", "BIG.QDA"}) {
        if (!fhbench::run_expecting({"cat", files.dir + "/" + name}, 0, warm)) {
            fprintf(stderr, "cannot read %s\n", name);
            return 1;
        }
    }
    std::vector<benchmark::internal::Benchmark*> marks = {
            benchmark::RegisterBenchmark("datvu/1000", BM_Small),
            benchmark::RegisterBenchmark("datvu/big", BM_Big)};
    if (files.have_vd) {
        marks.push_back(benchmark::RegisterBenchmark("datvu/visidata", BM_VisiData));
    } else {
        fprintf(stderr, "vd (Debian's visidata) is not installed: the peer is left out\n");
    }
    fhbench::as_rounds(marks, REPETITIONS);
    fhbench::run_benchmarks();
    print_summary();
    return 0;
}
