// How long C takes for 1,000 marked files of 1 to 64 KiB into an empty
// directory on the same file system, against cp of the same list, in one
// run:
//   a  cp SRC/* DST (the shell that expands the list included);
//   b  tavik FH C:\SRC with the keys that mark all and copy them to C:\DST;
//   c  tavik FH C:\SRC with a key that leaves at once: what b pays besides
//      the copy.
// The target directory is made anew and the file system synced (untimed)
// before every run; the repetitions take turns.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

namespace {

using fhbench::median;
using fhbench::ms;

constexpr int FILES = 1000;
constexpr int REPETITIONS = 5;

struct Tree {
    std::string root, state, src, dst;
};

Tree tree;

struct Samples {
    std::vector<double> a, b, c;
};

Samples samples;

bool make_tree()
{
    tree.root = fhbench::make_temp_dir_removed_at_exit("fh-copy-marked");
    tree.state = tree.root + "/state";
    tree.src = tree.root + "/SRC";
    tree.dst = tree.root + "/DST";
    if (tree.root.empty() || !fhbench::make_dirs({tree.state, tree.src})) {
        return false;
    }
    std::vector<std::string> names;
    return fhbench::write_small_files(tree.src, FILES, names);
}

void clean_start()
{
    fhbench::remove_tree(tree.dst);
    std::filesystem::create_directory(tree.dst);
    int fd = open(tree.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        syncfs(fd);
        close(fd);
    }
}

size_t copies()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tree.dst)) {
        ++n;
    }
    return n;
}

std::vector<std::string> fh_argv(const char* keys)
{
    std::vector<std::string> argv = fhbench::tavik_fh_argv(tree.state, tree.root, keys);
    argv.emplace_back("C:\\SRC");
    return argv;
}

// A run that ends with its keys ends with status 3.
template <class Check>
void time_runs(benchmark::State& state, const std::vector<std::string>& argv, int code, Check check,
               std::vector<double>& out)
{
    for (auto _ : state) {
        state.PauseTiming();
        clean_start();
        state.ResumeTiming();
        fhbench::RunResult r;
        if (!fhbench::run_expecting(argv, code, r) || !check()) {
            state.SkipWithError("the run failed or copied too few files");
            break;
        }
        state.SetIterationTime(r.wall_s);
        out.push_back(r.wall_s);
    }
}

void BM_Cp(benchmark::State& state)
{
    time_runs(
            state, {"sh", "-c", "cp " + tree.src + "/* " + tree.dst}, 0,
            [] { return copies() == FILES; }, samples.a);
}

void BM_Fh(benchmark::State& state)
{
    time_runs(
            state, fh_argv("x<F2>+C\\DST<ENTER>"), 3, [] { return copies() == FILES; }, samples.b);
}

void BM_FhStart(benchmark::State& state)
{
    time_runs(
            state, fh_argv("x"), 3, [] { return true; }, samples.c);
}

void print_summary()
{
    const double a = median(samples.a), b = median(samples.b), c = median(samples.c);
    printf("\nCopying %d marked files of 1 to 64 KiB into an empty directory, medians of %zu runs:\n",
           FILES, samples.b.size());
    printf("  %-44s %8.1f ms\n", "a  cp SRC/* DST", ms(a));
    printf("  %-44s %8.1f ms  %6.2f ms a file\n", "b  FH: F2 + C \\DST", ms(b), ms(b - c) / FILES);
    printf("  %-44s %8.1f ms\n", "c  FH started and left", ms(c));
    printf("\n  b/a = %.2f (target <= 1.5)   %s   (b - c)/a = %.2f\n", b / a,
           b / a <= 1.5 ? "met" : "NOT MET", (b - c) / a);
}

} // namespace

int main(int argc, char** argv)
{
    if (!fhbench::start_spawner()) {
        fprintf(stderr, "cannot start the helper that runs cp\n");
        return 1;
    }
    if (!fhbench::start_benchmarks(argc, argv, true)) {
        return 1;
    }
    if (!make_tree()) {
        fprintf(stderr, "cannot write the source files\n");
        return 1;
    }
    fhbench::as_rounds({benchmark::RegisterBenchmark("copy_marked/a_cp", BM_Cp),
                        benchmark::RegisterBenchmark("copy_marked/b_fh", BM_Fh),
                        benchmark::RegisterBenchmark("copy_marked/c_fh_start", BM_FhStart)},
                       REPETITIONS);
    fhbench::run_benchmarks();
    print_summary();
    return 0;
}
