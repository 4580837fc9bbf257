// How long COPY through the command interpreter takes for a 1 GiB file,
// against cp, on one file system, in one run:
//   a  cp SRC DST, fork and exec included;
//   b  fh::dos_run_command("COPY C:\SRC.DAT C:\DST.DAT > NUL"), which starts
//      COMMAND.COM on an arena built here, as the module does;
//   c  fh::dos_copy_file in-process, the copy without the interpreter;
//   d  COPY of a one-byte file through the interpreter: what b pays besides
//      the copy itself.
// The target is removed and the file system synced (untimed) before every
// run, so that each copy starts with the same clean page cache holding the
// whole source; the repetitions are interleaved, so that a noisy neighbour
// slows all of them alike.

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <utility>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_support.h"
#include "host/host_arena.h"
#include "platform/child.h"
#include "platform/dos_files.h"
#include "platform/session.h"

namespace {

using fhbench::Clock;
using fhbench::median;
using fhbench::ms;
using fhbench::seconds_since;

constexpr off_t SOURCE_BYTES = off_t{1} << 30;
constexpr size_t BLOCK = size_t{1} << 20;
constexpr int REPETITIONS = 5;

struct Files {
    std::string root; // removed at the end
    std::string dir;  // mounted as C:
    std::string state;
    std::string src, dst, tiny;
};
Files files;

// Every block differs from the others, so that nothing on the way can
// take the file for a run of one repeated block.
bool write_source()
{
    int fd = open(files.src.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    std::vector<char> block(BLOCK);
    bool ok = true;
    for (off_t at = 0; at < SOURCE_BYTES && ok; at += static_cast<off_t>(BLOCK)) {
        uint64_t seed = static_cast<uint64_t>(at / static_cast<off_t>(BLOCK)) * 0x9E3779B97F4A7C15ull + 1;
        for (size_t k = 0; k < BLOCK; k += 8) {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            memcpy(block.data() + k, &seed, 8);
        }
        ok = pwrite(fd, block.data(), BLOCK, at) == static_cast<ssize_t>(BLOCK);
    }
    return close(fd) == 0 && ok;
}

bool make_files()
{
    files.root = fhbench::make_temp_dir_removed_at_exit("fh-copy");
    if (files.root.empty()) {
        return false;
    }
    files.dir = files.root + "/c";
    files.state = files.root + "/state";
    if (!fhbench::make_dirs({files.dir, files.state})) {
        return false;
    }
    files.src = files.dir + "/SRC.DAT";
    files.dst = files.dir + "/DST.DAT";
    files.tiny = files.dir + "/TINY.DAT";
    return write_source() && fhbench::write_file(files.tiny, "x");
}

// No target and nothing dirty: a deleted target's pages are dropped, the
// rest is written back, untimed.
void clean_start()
{
    unlink(files.dst.c_str());
    unlink((files.dir + "/TINYCOPY.DAT").c_str());
    int fd = open(files.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        syncfs(fd);
        close(fd);
    }
}

off_t size_of(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

const char* start_arena()
{
    static fh::HostArena arena;
    int keys = -1;
    // S:\COMMAND.COM is the interpreter of this build tree.
    return fhbench::start_headless_arena(FH_BIN_DIR, files.state, files.dir, arena, keys);
}

struct Samples {
    std::vector<double> a, b, c, d;
    std::vector<double> a_cpu;
};
Samples samples;

bool run_cp(double& wall, double& cpu)
{
    fhbench::RunResult r;
    if (!fhbench::run_expecting({"cp", files.src, files.dst}, 0, r)) {
        return false;
    }
    wall = r.wall_s;
    cpu = fhbench::cpu_of(r.usage);
    return size_of(files.dst) == SOURCE_BYTES;
}

bool run_interpreter(const char* line, const std::string& made, off_t bytes, double& wall)
{
    auto start = Clock::now();
    int status = fh::dos_run_command(line);
    wall = seconds_since(start);
    return status == 0 && size_of(made) == bytes;
}

bool run_in_process(double& wall)
{
    auto start = Clock::now();
    int rc = fh::dos_copy_file("C:\\SRC.DAT", "C:\\DST.DAT");
    wall = seconds_since(start);
    return rc == fh::DOS_OK && size_of(files.dst) == SOURCE_BYTES;
}

constexpr const char* COPY_LINE = "COPY C:\\SRC.DAT C:\\DST.DAT > NUL";
constexpr const char* TINY_LINE = "COPY C:\\TINY.DAT C:\\TINYCOPY.DAT > NUL";

// Every copy starts from a clean start, which is not timed; `run(wall)`
// times one copy. `rate_bytes` (when not 0) gives the GB_per_s counter.
template <class Run>
void time_copies(benchmark::State& state, const char* error, std::vector<double>& out, off_t rate_bytes, Run run)
{
    for (auto _ : state) {
        state.PauseTiming();
        clean_start();
        state.ResumeTiming();
        double wall = 0;
        if (!run(wall)) {
            state.SkipWithError(error);
            break;
        }
        state.SetIterationTime(wall);
        out.push_back(wall);
        if (rate_bytes != 0) {
            state.counters["GB_per_s"] = static_cast<double>(rate_bytes) / wall / 1e9;
        }
    }
}

void BM_Cp(benchmark::State& state)
{
    time_copies(state, "cp failed", samples.a, SOURCE_BYTES, [](double& wall) {
        double cpu = 0;
        if (!run_cp(wall, cpu)) {
            return false;
        }
        samples.a_cpu.push_back(cpu);
        return true;
    });
}

void BM_Interpreter(benchmark::State& state)
{
    time_copies(state, "COPY through COMMAND.COM failed", samples.b, SOURCE_BYTES,
                [](double& wall) { return run_interpreter(COPY_LINE, files.dst, SOURCE_BYTES, wall); });
}

void BM_InProcess(benchmark::State& state)
{
    time_copies(state, "dos_copy_file failed", samples.c, SOURCE_BYTES, [](double& wall) { return run_in_process(wall); });
}

void BM_TinyCopy(benchmark::State& state)
{
    time_copies(state, "COPY of a one-byte file failed", samples.d, 0,
                [](double& wall) { return run_interpreter(TINY_LINE, files.dir + "/TINYCOPY.DAT", 1, wall); });
}

void print_summary()
{
    const double a = median(samples.a), b = median(samples.b), c = median(samples.c), d = median(samples.d);
    const double gb = static_cast<double>(SOURCE_BYTES) / 1e9;
    printf("\nCopying a 1 GiB file on one file system (source in the page cache, target new), medians of %zu runs:\n",
           samples.b.size());
    printf("  %-52s %8.1f ms  %5.2f GB/s   CPU %.1f ms\n", "a  cp SRC DST", ms(a), gb / a, ms(median(samples.a_cpu)));
    printf("  %-52s %8.1f ms  %5.2f GB/s\n", "b  COMMAND.COM /C COPY C:\\SRC.DAT C:\\DST.DAT > NUL", ms(b), gb / b);
    printf("  %-52s %8.1f ms  %5.2f GB/s\n", "c  fh::dos_copy_file in-process", ms(c), gb / c);
    printf("  %-52s %8.1f ms\n", "d  COPY of a one-byte file (interpreter start-up)", ms(d));
    printf("   samples (ms)");
    const std::pair<const char*, const std::vector<double>*> runs[] = {
            {"a", &samples.a}, {"b", &samples.b}, {"c", &samples.c}};
    const char* gap = " ";
    for (const auto& [name, series] : runs) {
        printf("%s%s:", gap, name);
        for (double s : *series) {
            printf(" %.0f", ms(s));
        }
        gap = "  ";
    }
    printf("\n\n  b/a = %.2f (target <= 1.2)   %s\n", b / a, b / a <= 1.2 ? "met" : "NOT MET");
    printf("  c/a = %.2f, (b - d)/a = %.2f\n", c / a, (b - d) / a);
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
    auto made = Clock::now();
    if (!make_files()) {
        fprintf(stderr, "cannot write the source file under %s: %s\n", files.root.c_str(), strerror(errno));
        return 1;
    }
    fprintf(stderr, "wrote 1 GiB in %.1f s\n", seconds_since(made));
    if (const char* error = start_arena()) {
        fprintf(stderr, "%s\n", error);
        return 1;
    }

    // One of each first: the source is read into the page cache, the
    // programs are loaded, and every timed run sees the same warm cache.
    double wall = 0, cpu = 0;
    clean_start();
    if (!run_cp(wall, cpu)) {
        fprintf(stderr, "cp failed\n");
        return 1;
    }
    clean_start();
    if (!run_interpreter(COPY_LINE, files.dst, SOURCE_BYTES, wall)) {
        fprintf(stderr, "COPY through COMMAND.COM failed\n");
        return 1;
    }
    clean_start();
    if (!run_interpreter(TINY_LINE, files.dir + "/TINYCOPY.DAT", 1, wall)) {
        fprintf(stderr, "COPY of a one-byte file failed\n");
        return 1;
    }
    clean_start();

    fhbench::as_rounds({benchmark::RegisterBenchmark("copy/a_cp", BM_Cp),
                        benchmark::RegisterBenchmark("copy/b_command_com_copy", BM_Interpreter),
                        benchmark::RegisterBenchmark("copy/c_dos_copy_file", BM_InProcess),
                        benchmark::RegisterBenchmark("copy/d_command_com_tiny", BM_TinyCopy)},
                       REPETITIONS);
    fhbench::run_benchmarks();
    clean_start();
    print_summary();
    return 0;
}
