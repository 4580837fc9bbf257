// ENTER on a text file in FH's list to the viewer's first page, against the
// viewer started by itself, in one run, all on an 80x25 pseudo-terminal:
//   a  tavik FH on a directory holding one text file: from the ENTER key,
//      sent once the list is up, to the viewer's first page painted, which
//      takes the command posted into the activated line, the viewer
//      started on the emulated screen and its page relayed to the terminal;
//   b  tavik --program '!TEXVU.EXE' SHOW C:\TEXT.TXT, to its first page;
//   c  tavik FH ? to its usage text: tavik's start, and the module's start
//      to its first words;
//   d  tavik FH on a directory holding a drovo family of 9,999 members:
//      from ENTER to the viewer's first page of the family's text, which
//      takes the tutor program's run for the family and every member's text.
// c holds tavik's start and more (the module's own start to its usage), so
// that a - b leaves tavik's start in what the viewer alone takes, and
// a - (b - c) puts the module's start into what the launch adds: what the
// launch adds lies between the two. The repetitions take turns.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "tools/sample_formats.h"

namespace {

using fhbench::Clock;
using fhbench::median;
using fhbench::ms;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int REPETITIONS = 21;
constexpr int ROWS = 25, COLUMNS = 80;
constexpr int TEXT_LINES = 2000;
constexpr int FAMILY_MEMBERS = 9999; // the most a family's directory can name
constexpr const char* TITLE_UP = "Press ENTER";
constexpr const char* LIST_UP = "F8=Exit";
constexpr const char* VIEWER_UP = "Lines 1-";
constexpr const char* KEY_F8 = "\033[19~";
constexpr seconds BOUND{20};
// Longer than the list takes to settle after its first paint, so that ENTER
// is not typed into a screen still being drawn.
constexpr milliseconds QUIET{150};

struct Files {
    std::string root, dir, family_dir, state;
};

Files files;

struct Samples {
    std::vector<double> enter, alone, tavik_start, family;
};

Samples samples;

bool write_text()
{
    std::string text;
    for (int i = 1; i <= TEXT_LINES; ++i) {
        text += "Line " + std::to_string(i) + " of the text that ENTER shows.\r\n";
    }
    return fhbench::write_file(files.dir + "/TEXT.TXT", text);
}

bool write_family()
{
    fhsamples::DrovoSample d;
    d.family = true;
    for (int i = 1; i <= FAMILY_MEMBERS; ++i) {
        std::string name = "M" + std::to_string(i);
        d.members.push_back({name, name});
    }
    return fhbench::write_file(files.family_dir + "/FAM.TUT", fhsamples::encode_drovo(d));
}

// Reads the terminal until `marker` has come; false past the bound.
bool until_seen(const fhbench::PtyChild& child, const char* marker)
{
    std::string seen;
    return fhbench::drain(child.fd, Clock::now() + BOUND, seen, marker);
}

bool send(const fhbench::PtyChild& child, const char* key)
{
    return fhbench::write_all(child.fd, key, strlen(key));
}

// Starts argv on the pty and waits for `marker`; the seconds it took, or -1.
double start_until(const std::vector<std::string>& argv, const char* marker,
                   fhbench::PtyChild& child)
{
    auto start = Clock::now();
    if (!fhbench::spawn_on_pty(argv, {}, ROWS, COLUMNS, child)) {
        return -1;
    }
    return until_seen(child, marker) ? fhbench::seconds_since(start) : -1;
}

// A fresh state directory each run brings the title screen up: a key ends
// it, and the list of the one file of `dir` comes with its cursor on that
// file; the seconds from ENTER to the viewer's first page, or -1.
double enter_to_viewer(const std::string& dir, const std::string& name)
{
    fhbench::PtyChild child;
    const std::string state_dir = files.state + "/" + name;
    fhbench::remove_tree(state_dir);
    if (!fhbench::make_dirs({state_dir}) ||
        start_until(fhbench::tavik_fh_argv(state_dir, dir), TITLE_UP, child) < 0) {
        return -1.0;
    }
    std::string seen;
    bool listed = send(child, "x") && until_seen(child, LIST_UP) &&
                  fhbench::drain_until_quiet(child.fd, QUIET, Clock::now() + BOUND, seen);
    auto start = Clock::now();
    bool shown = listed && send(child, "\r") && until_seen(child, VIEWER_UP);
    double wall = fhbench::seconds_since(start);
    bool back = shown && send(child, "q") && until_seen(child, LIST_UP);
    if (!fhbench::end_pty_child(child, KEY_F8, 1) || !back) {
        return -1.0;
    }
    return wall;
}

void BM_Enter(benchmark::State& state)
{
    fhbench::timed_runs(state, "ENTER on the text file did not show the viewer's first page", [] {
        double wall = enter_to_viewer(files.dir, "enter");
        if (wall >= 0) {
            samples.enter.push_back(wall);
        }
        return wall;
    });
}

void BM_Family(benchmark::State& state)
{
    fhbench::timed_runs(state, "ENTER on the drovo family did not show the viewer's first page",
                        [] {
                            double wall = enter_to_viewer(files.family_dir, "family");
                            if (wall >= 0) {
                                samples.family.push_back(wall);
                            }
                            return wall;
                        });
}

void BM_ViewerAlone(benchmark::State& state)
{
    fhbench::timed_runs(state, "!TEXVU.EXE did not show its first page", [] {
        fhbench::PtyChild child;
        const std::vector<std::string> argv = {
                fhbench::tavik_path(), "--state-dir", files.state,   "--drive",
                "C=" + files.dir,      "--cwd",       "C:\\",        "--program",
                "!TEXVU.EXE",          "SHOW",        "C:\\TEXT.TXT"};
        double wall = start_until(argv, VIEWER_UP, child);
        if (!fhbench::end_pty_child(child, "q", 0) || wall < 0) {
            return -1.0;
        }
        samples.alone.push_back(wall);
        return wall;
    });
}

void BM_TavikStart(benchmark::State& state)
{
    fhbench::timed_runs(state, "tavik FH ? did not show its usage", [] {
        fhbench::PtyChild child;
        const std::vector<std::string> argv = {fhbench::tavik_path(), "--state-dir", files.state,
                                               "FH", "?"};
        double wall = start_until(argv, "Usage: FH", child);
        if (!fhbench::end_pty_child(child, "\r", 1) || wall < 0) {
            return -1.0;
        }
        samples.tavik_start.push_back(wall);
        return wall;
    });
}

void print_summary()
{
    const double a = median(samples.enter), b = median(samples.alone),
                 c = median(samples.tavik_start);
    const double most = a - (b - c);
    printf("\nA text file of %d lines, 80x25 pseudo-terminal, medians of %zu runs:\n", TEXT_LINES,
           samples.enter.size());
    printf("  %-58s %8.2f ms\n", "a  ENTER in FH's list to the viewer's first page", ms(a));
    printf("  %-58s %8.2f ms\n", "b  tavik --program !TEXVU.EXE SHOW, first page", ms(b));
    printf("  %-58s %8.2f ms\n", "c  tavik FH ?, usage text (tavik's start and more)", ms(c));
    printf("\n  added by the launch: at least a - b = %.2f ms, at most a - (b - c) = %.2f ms"
           " (target <= 10)   %s\n",
           ms(a - b), ms(most), ms(most) <= 10 ? "met" : "NOT MET");
    printf("  a/b = %.2f, a/c = %.2f\n", a / b, a / c);
    printf("\n  %-58s %8.2f ms\n", "d  ENTER on a drovo family of 9,999 members, first page",
           ms(median(samples.family)));
}

} // namespace

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    if (!fhbench::start_benchmarks(argc, argv, true)) {
        return 1;
    }
    files.root = fhbench::make_temp_dir_removed_at_exit("fh-launch");
    files.dir = files.root + "/c";
    files.family_dir = files.root + "/family";
    files.state = files.root + "/state";
    if (files.root.empty() || !fhbench::make_dirs({files.dir, files.family_dir, files.state}) ||
        !write_text() || !write_family()) {
        fprintf(stderr, "cannot write the text file or the drovo family under %s\n",
                files.root.c_str());
        return 1;
    }
    fhbench::as_rounds({benchmark::RegisterBenchmark("launch/enter", BM_Enter),
                        benchmark::RegisterBenchmark("launch/viewer_alone", BM_ViewerAlone),
                        benchmark::RegisterBenchmark("launch/tavik_start", BM_TavikStart),
                        benchmark::RegisterBenchmark("launch/drovo_family", BM_Family)},
                       REPETITIONS);
    fhbench::run_benchmarks();
    print_summary();
    return 0;
}
