// How long the archive listers take on an archive of 10,000 members,
// against the Debian programs they stand beside, in one run. The module
// sends a lister's output into a listing file, so each writes into a new
// file here, as it does there (fork and exec included):
//   a  unzip -v ARCHIVE.ZIP > /dev/null, for scale: unzip writes its
//      listing a few bytes at a time, which costs nearly nothing only there;
//   b  unzip -v ARCHIVE.ZIP > LISTING;
//   c  PKUNZIP -vb ARCHIVE.ZIP > LISTING, which runs unzip -v itself into a
//      memory file and reads the names through libzip meanwhile;
//   d  lhasa l ARCHIVE.LZH > LISTING;
//   e  LHA l ARCHIVE.LZH > LISTING, through liblhasa.
// The archives hold stored members of a few dozen bytes in 100
// directories, written by fhsamples' encoders; the repetitions are
// interleaved, so that a noisy neighbour slows all of them alike.
//
// FH_LISTERS_MEMBERS overrides the number of members (default 10000).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "tools/sample_formats.h"

namespace {

using fhbench::median;
using fhbench::ms;

constexpr int REPETITIONS = 21;

struct Files {
    std::string root; // removed at the end
    std::string zip, lzh, listing;
};

Files files;

int member_count()
{
    const char* text = getenv("FH_LISTERS_MEMBERS");
    int n = text != nullptr ? atoi(text) : 0;
    return n > 0 ? n : 10000;
}

// `count` members in 100 directories, each a short text of its own.
std::vector<fhsamples::ArchiveMember> members(int count, char separator)
{
    std::vector<fhsamples::ArchiveMember> out;
    out.reserve(static_cast<size_t>(count));
    char name[64];
    for (int i = 0; i < count; ++i) {
        snprintf(name, sizeof name, "DIR%02d%cFILE%05d.TXT", i % 100, separator, i);
        std::string content = "Member " + std::to_string(i) + " of the benchmark archive.\r\n";
        out.push_back({name, false, std::string(static_cast<size_t>(i % 7 + 1), '.') + content,
                       1994, 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i % 30) * 2});
    }
    return out;
}

bool make_files()
{
    files.root = fhbench::make_temp_dir_removed_at_exit("fh-listers");
    if (files.root.empty()) {
        return false;
    }
    files.zip = files.root + "/ARCHIVE.ZIP";
    files.lzh = files.root + "/ARCHIVE.LZH";
    files.listing = files.root + "/LISTING.TXT";
    const int count = member_count();
    return fhbench::write_file(files.zip, fhsamples::encode_zip(members(count, '/'))) &&
           fhbench::write_file(files.lzh, fhsamples::encode_lzh(members(count, '\\')));
}

std::string program(const char* name)
{
    return std::string(FH_BIN_DIR) + "/" + name;
}

struct Samples {
    std::vector<double> a, b, c, d, e;
    std::vector<double> a_cpu, b_cpu, c_cpu, d_cpu, e_cpu;
};

Samples samples;

// One run per iteration with its output into `stdout_path`, timed by its
// wall clock; the listing file is removed before each run, so that every
// listing goes into a new file as the module's does.
void time_into(benchmark::State& state, const std::vector<std::string>& argv,
               const std::string& stdout_path, const char* error, std::vector<double>& wall,
               std::vector<double>& cpu)
{
    for (auto _ : state) {
        unlink(files.listing.c_str());
        fhbench::RunResult r;
        if (!fhbench::run_command(argv, stdout_path.c_str(), r) ||
            !fhbench::exited_with(r.status, 0)) {
            state.SkipWithError(error);
            break;
        }
        state.SetIterationTime(r.wall_s);
        wall.push_back(r.wall_s);
        cpu.push_back(fhbench::cpu_of(r.usage));
        state.counters["cpu_ms"] = 1e3 * fhbench::cpu_of(r.usage);
    }
}

void BM_UnzipNull(benchmark::State& state)
{
    time_into(state, {"unzip", "-v", files.zip}, "/dev/null", "unzip -v failed", samples.a,
              samples.a_cpu);
}

void BM_UnzipV(benchmark::State& state)
{
    time_into(state, {"unzip", "-v", files.zip}, files.listing, "unzip -v failed", samples.b,
              samples.b_cpu);
}

void BM_PkunzipVb(benchmark::State& state)
{
    time_into(state, {program("PKUNZIP.EXE"), "-vb", files.zip}, files.listing,
              "PKUNZIP -vb failed", samples.c, samples.c_cpu);
}

void BM_LhasaL(benchmark::State& state)
{
    time_into(state, {"lhasa", "l", files.lzh}, files.listing, "lhasa l failed", samples.d,
              samples.d_cpu);
}

void BM_LhaL(benchmark::State& state)
{
    time_into(state, {program("LHA.EXE"), "l", files.lzh}, files.listing, "LHA l failed", samples.e,
              samples.e_cpu);
}

void print_summary()
{
    const double a = median(samples.a), b = median(samples.b), c = median(samples.c),
                 d = median(samples.d), e = median(samples.e);
    printf("\nListing an archive of %d members, medians of %zu runs:\n", member_count(),
           samples.c.size());
    const std::pair<const char*, const std::vector<double>*> rows[] = {
            {"a  unzip -v ARCHIVE.ZIP > /dev/null", &samples.a_cpu},
            {"b  unzip -v ARCHIVE.ZIP > LISTING", &samples.b_cpu},
            {"c  PKUNZIP -vb ARCHIVE.ZIP > LISTING", &samples.c_cpu},
            {"d  lhasa l ARCHIVE.LZH > LISTING", &samples.d_cpu},
            {"e  LHA l ARCHIVE.LZH > LISTING", &samples.e_cpu}};
    const double walls[] = {a, b, c, d, e};
    for (size_t i = 0; i < 5; ++i) {
        printf("  %-38s %7.2f ms   CPU %.2f ms\n", rows[i].first, ms(walls[i]),
               ms(median(*rows[i].second)));
    }
    printf("\n  c/b = %.2f (target <= 1.2)   %s\n", c / b, c / b <= 1.2 ? "met" : "NOT MET");
    printf("  c/a = %.2f, e/d = %.2f\n", c / a, e / d);
}

} // namespace

int main(int argc, char** argv)
{
    if (!fhbench::start_spawner()) {
        fprintf(stderr, "cannot start the helper that runs the listers\n");
        return 1;
    }
    if (!fhbench::start_benchmarks(argc, argv, true)) {
        return 1;
    }
    if (!make_files()) {
        fprintf(stderr, "cannot write the archives under %s\n", files.root.c_str());
        return 1;
    }
    fhbench::as_rounds({benchmark::RegisterBenchmark("listers/a_unzip_v_null", BM_UnzipNull),
                        benchmark::RegisterBenchmark("listers/b_unzip_v", BM_UnzipV),
                        benchmark::RegisterBenchmark("listers/c_pkunzip_vb", BM_PkunzipVb),
                        benchmark::RegisterBenchmark("listers/d_lhasa_l", BM_LhasaL),
                        benchmark::RegisterBenchmark("listers/e_lha_l", BM_LhaL)},
                       REPETITIONS);
    fhbench::run_benchmarks();
    print_summary();
    return 0;
}
