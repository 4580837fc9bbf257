// How long Where (W) takes to search a large tree for *.DAT, against find,
// all on one tree of 200,000 files in 5,000 directories, in one run:
//   a  find TREE -name '*.DAT' -printf '%s %T@\n': a stat per match, as FH
//      needs for the size and date of each file it lists;
//   b  find TREE -name '*.DAT': readdir only, the floor of any search;
//   c  tavik FH with the keys xW*.DAT<ENTER>: the title screen, the root's
//      list, the search and its result list painted, up to the key wait
//      where the script runs out (tavik exits with 3);
//   d  tavik FH with the key x on an empty directory: what c pays before
//      and after any search (exec, arena, title screen, exit);
//   e  fh::find_files in-process, the search alone;
//   f  its parts, in-process: the same walk through the public DOS call,
//      dos_scan_directory, and apart from it; beside it
//      what they are made of, each over the whole tree: a stat by full
//      path per directory, readdir per directory, the DOS names of every
//      entry, and the floor of a search by descriptors (openat, getdents,
//      fstatat per match), as find does.
// The repetitions are interleaved, so that a noisy neighbour slows all of
// them alike and the ratios stay fair.
//
// One branch goes deeper than a DOS path reaches, so the count of results
// can be checked against what a 63-character path admits.
//
// FH_WHERE_KEEP_TREE=1 keeps the tree (its path is printed) for profiling.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <set>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/bench_support.h"
#include "browser/browse_screen.h"
#include "browser/command_loop.h"
#include "filelist/file_table.h"
#include "filelist/sorting.h"
#include "fileops/find_files.h"
#include "frame/host_link.h"
#include "host/host_arena.h"
#include "platform/dos_files.h"
#include "platform/dos_names.h"
#include "platform/key_script.h"
#include "platform/session.h"

namespace {

using fhbench::Clock;
using fhbench::median;
using fhbench::ms;
using fhbench::seconds_since;
using fhbench::timed;

constexpr int FILES = 200000;
constexpr int DIRECTORIES = 5000;
constexpr int TOP_DIRS = 50;
constexpr int MIDDLE_PER_TOP = 9;
// Directories nested below C:\ in one line; the last ones lie deeper than
// a 63-character DOS path reaches.
constexpr int DEEP_LEVELS = 7;
constexpr int REPETITIONS = 5;
constexpr int EXIT_EMPTY_DRIVE = 1;
constexpr const char* PATTERN_LENGTH_TEXT = "*.DAT";

struct Tree {
    std::string root;   // removed at the end
    std::string dir;    // mounted as C:
    std::string empty;  // the baseline's drive C:
    std::string one_file; // a second baseline: one file, so the browse loop's key wait is reached
    std::string state;  // tavik's state directory
    std::string inproc; // program, state and temp dirs of the in-process arena
    int directories = 0;
    int files = 0;
    int dat_files = 0;
    int dat_bytes = 0;
    // *.DAT files whose whole DOS path fits in DOS_PATH_MAX, and those in a
    // directory whose path and the pattern fit (what a search can open).
    int dat_path_fits = 0;
    int dat_dir_fits = 0;
    std::vector<std::string> host_dirs; // every directory's host path, the root first
};
Tree tree;

// A directory of the tree: its host path under tree.dir and the length of
// its DOS path with the trailing backslash ("C:\" is 3). Long names are
// only given to directories near the top, where any 8.3 alias leaves the
// paths below far from the limit, so the lengths of the deep branch are
// exact.
struct Dir {
    std::string host;
    size_t dos_length;
    bool deep;
};

uint32_t rng_state = 0x2545F491;
uint32_t next_random()
{
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 17;
    rng_state ^= rng_state << 5;
    return rng_state;
}

// A data file: a 255-byte header the module reads for its summary, then
// four field records.
std::string data_bytes(int i)
{
    constexpr int M = 4, L = 48, P = 256;
    std::string bytes(P + M * L, '\0');
    memcpy(bytes.data(), "TAVIK 61B DATA", 14);
    auto put16 = [&](size_t at, unsigned v) {
        bytes[at] = static_cast<char>(v & 0xFF);
        bytes[at + 1] = static_cast<char>(v >> 8);
    };
    put16(30, M);
    put16(32, L);
    put16(34, P);
    static const char* const FIELDS[] = {"REGION", "PRODUCT", "SALES", "PRICE", "MARGIN"};
    for (int k = 0; k < M; ++k) {
        memcpy(bytes.data() + P + k * L, FIELDS[(i + k) % 5], strlen(FIELDS[(i + k) % 5]));
    }
    return bytes;
}

// Mostly upper-case 8.3 names, some lower case, some long with blanks.
std::string file_name(int i, bool dat)
{
    static const char* const EXTENSIONS[] = {".TXT", ".CSV", ".LOG", ".BAK", ".C", ".H", ".EXE", ""};
    char name[96];
    unsigned kind = static_cast<unsigned>(i) % 10;
    if (dat) {
        if (kind == 7) {
            snprintf(name, sizeof name, "Survey results %06d.DAT", i);
        } else {
            snprintf(name, sizeof name, "F%07d.DAT", i);
        }
    } else if (kind == 7) {
        snprintf(name, sizeof name, "Quarterly sales report %06d.xlsx", i);
    } else if (kind == 3) {
        snprintf(name, sizeof name, "n%07d.txt", i);
    } else {
        snprintf(name, sizeof name, "F%07d%s", i, EXTENSIONS[i % 8]);
    }
    return name;
}

bool make_file(int dir_fd, const std::string& name, const std::string& bytes)
{
    int fd = openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = bytes.empty() || pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && ok;
}

// Directories in creation order (a parent before its children).
std::vector<Dir> plan_directories()
{
    std::vector<Dir> dirs;
    char name[64];
    std::vector<size_t> middles;
    for (int t = 0; t < TOP_DIRS; ++t) {
        bool long_name = t % 10 == 9;
        if (long_name) {
            snprintf(name, sizeof name, "Project archive %02d", t);
        } else {
            snprintf(name, sizeof name, "TOP%05d", t);
        }
        size_t top = dirs.size();
        dirs.push_back({name, 3 + 9, false});
        for (int m = 0; m < MIDDLE_PER_TOP; ++m) {
            if (m == 4) {
                snprintf(name, sizeof name, "Monthly reports %d", m);
            } else {
                snprintf(name, sizeof name, "SUB%d", m);
            }
            middles.push_back(dirs.size());
            dirs.push_back({dirs[top].host + "/" + name, 3 + 9 + 9, false});
        }
    }
    std::string host;
    size_t length = 3;
    for (int k = 1; k <= DEEP_LEVELS; ++k) {
        if (k == 1) {
            snprintf(name, sizeof name, "DEEPCHAI");
        } else {
            snprintf(name, sizeof name, "LEVEL%03d", k);
            host += '/';
        }
        host += name;
        length += 9;
        dirs.push_back({host, length, true});
    }
    // The leaves fill up the count, spread over the middle directories.
    for (size_t k = 0; dirs.size() < static_cast<size_t>(DIRECTORIES); ++k) {
        const Dir& parent = dirs[middles[k % middles.size()]];
        snprintf(name, sizeof name, "L%07zu", k);
        dirs.push_back({parent.host + "/" + name, parent.dos_length + 9, false});
    }
    return dirs;
}

bool make_tree()
{
    tree.root = fhbench::make_temp_dir("fh-where");
    if (tree.root.empty()) {
        return false;
    }
    tree.dir = tree.root + "/c";
    tree.empty = tree.root + "/empty";
    tree.state = tree.root + "/state";
    tree.inproc = tree.root + "/inproc";
    tree.one_file = tree.root + "/one";
    if (!fhbench::make_dirs({tree.dir, tree.empty, tree.one_file, tree.state, tree.inproc})) {
        return false;
    }
    if (!fhbench::write_file(tree.one_file + "/A.TXT", "")) {
        return false;
    }
    int root_fd = open(tree.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_fd < 0) {
        return false;
    }
    std::vector<Dir> dirs = plan_directories();
    for (const Dir& d : dirs) {
        if (mkdirat(root_fd, d.host.c_str(), 0755) != 0) {
            close(root_fd);
            return false;
        }
    }
    tree.directories = static_cast<int>(dirs.size());
    tree.host_dirs.push_back(tree.dir);
    for (const Dir& d : dirs) {
        tree.host_dirs.push_back(tree.dir + "/" + d.host);
    }
    const int per_dir = FILES / static_cast<int>(dirs.size());
    int i = 0;
    for (size_t k = 0; k < dirs.size(); ++k) {
        const Dir& d = dirs[k];
        int dir_fd = openat(root_fd, d.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir_fd < 0) {
            close(root_fd);
            return false;
        }
        int count = k + 1 == dirs.size() ? FILES - i : per_dir;
        bool ok = true;
        // The deep branch holds *.DAT names of known lengths on each side
        // of the limit; its other files are never *.DAT.
        if (d.deep) {
            for (const char* n : {"A.DAT", "AB.DAT", "ABC.DAT", "ABCDEFGH.DAT"}) {
                std::string bytes = data_bytes(i);
                ok = ok && make_file(dir_fd, n, bytes);
                ++tree.dat_files;
                tree.dat_bytes += static_cast<int>(bytes.size());
                tree.dat_path_fits += d.dos_length + strlen(n) <= fh::DOS_PATH_MAX ? 1 : 0;
                tree.dat_dir_fits += d.dos_length + strlen(PATTERN_LENGTH_TEXT) <= fh::DOS_PATH_MAX ? 1 : 0;
                ++i;
                --count;
            }
        }
        for (int j = 0; j < count && ok; ++j, ++i) {
            bool dat = !d.deep && next_random() % 20 == 0;
            std::string bytes = dat ? data_bytes(i) : std::string(i % 7 == 0 ? static_cast<size_t>(i % 50) : 0, 'x');
            ok = make_file(dir_fd, file_name(i, dat), bytes);
            if (dat) {
                ++tree.dat_files;
                tree.dat_bytes += static_cast<int>(bytes.size());
                ++tree.dat_path_fits; // at most 3 + 3 * 9 + 12 characters
                ++tree.dat_dir_fits;
            }
        }
        close(dir_fd);
        if (!ok) {
            close(root_fd);
            return false;
        }
    }
    tree.files = i;
    close(root_fd);
    return true;
}

// FH_WHERE_KEEP_TREE=1 leaves the tree behind for a profiler's runs.
void remove_tree_at_exit()
{
    const char* keep = getenv("FH_WHERE_KEEP_TREE");
    if (keep != nullptr && *keep != '\0' && strcmp(keep, "0") != 0) {
        fprintf(stderr, "the tree is kept in %s\n", tree.root.c_str());
        return;
    }
    fhbench::remove_tree(tree.root);
}

// --- a, b: find ----------------------------------------------------------

std::vector<std::string> find_argv(bool with_stat)
{
    std::vector<std::string> argv = {"find", tree.dir, "-name", "*.DAT"};
    if (with_stat) {
        argv.insert(argv.end(), {"-printf", "%s %T@\\n"});
    }
    return argv;
}

// --- c, d: tavik ---------------------------------------------------------

std::vector<std::string> tavik_argv(const std::string& drive, const char* keys)
{
    return fhbench::tavik_fh_argv(tree.state, drive, keys);
}

constexpr const char* WHERE_KEYS = "xW*.DAT<ENTER>";

// --- e: in-process -------------------------------------------------------

bool arena_ready = false;
int script_fd = -1;

const char* start_arena()
{
    static fh::HostArena arena;
    if (const char* error = fhbench::start_headless_arena(tree.inproc, tree.inproc, tree.dir, arena, script_fd)) {
        return error;
    }
    fh::host_link_open(arena.link_text.c_str());
    fh::init_settings();
    if (fh::select_filespec("C:\\*.*") != 1) {
        return "cannot select C:\\*.*";
    }
    arena_ready = true;
    return nullptr;
}

// Replaces the keys still to come; once they run out the process ends with
// status 3, so a search that stops for a message is never timed as a pass.
bool set_keys(const char* notation)
{
    std::string keys, error;
    if (!fh::key_script_parse(notation, keys, error) || ftruncate(script_fd, 0) != 0 ||
        pwrite(script_fd, keys.data(), keys.size(), 0) != static_cast<ssize_t>(keys.size())) {
        return false;
    }
    fh::SessionState* s = fh::session_state();
    s->script_pos = 0;
    s->script_done = 0;
    fh::session_start();
    return true;
}

struct InProcess {
    double find_s = 0, sort_s = 0;
    int found = 0;
};

const char* run_in_process(InProcess& p)
{
    if (!arena_ready) {
        if (const char* error = start_arena()) {
            return error;
        }
    }
    if (!set_keys("*.DAT<ENTER>")) {
        return "cannot set the keys";
    }
    int answer = 0;
    auto start = Clock::now();
    answer = fh::find_files();
    p.find_s = seconds_since(start);
    if (answer != fh::FIND_RESULTS_READY) {
        return "find_files did not give results";
    }
    p.found = fh::entry_count;
    start = Clock::now();
    fh::sort_file_table();
    fh::group_file_table();
    p.sort_s = seconds_since(start);
    return nullptr;
}

// --- f: the parts of the search ----------------------------------------

struct Parts {
    double scan_s = 0;                              // the DOS call per directory
    double stat_s = 0, readdir_s = 0, names_s = 0;  // what they are made of
    double floor_s = 0;                             // a search by descriptors
    int dirs = 0, matches = 0, floor_matches = 0;
    size_t entries = 0;
};

// search_directory's order through the public call: the subdirectories
// first, each with its subtree, then the directory's own matches.
void search_parts(const std::string& dir, uint64_t volume_above, std::set<uint64_t>& entered, Parts& p)
{
    fh::DosDirScan scan;
    int rc = 0;
    p.scan_s += timed([&] { rc = fh::dos_scan_directory(dir.c_str(), PATTERN_LENGTH_TEXT, 0, volume_above, scan); });
    if (rc != fh::DOS_OK || !entered.insert(scan.identity).second) {
        return;
    }
    ++p.dirs;
    for (const std::string& sub : scan.subdirs) {
        std::string below = dir + sub + "\\";
        if (below.size() + strlen(PATTERN_LENGTH_TEXT) <= static_cast<size_t>(fh::DOS_PATH_MAX)) {
            search_parts(below, scan.volume, entered, p);
        }
    }
    p.matches += static_cast<int>(scan.matches.size());
}

// find's way: one descriptor per directory, names matched as read, a stat
// relative to the directory per match.
void floor_search(int dir_fd, Parts& p)
{
    DIR* d = fdopendir(dir_fd);
    if (d == nullptr) {
        close(dir_fd);
        return;
    }
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == '\0' || (e->d_name[1] == '.' && e->d_name[2] == '\0'))) {
            continue;
        }
        if (e->d_type == DT_DIR) {
            int sub = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (sub >= 0) {
                floor_search(sub, p);
            }
        } else if (fnmatch("*.DAT", e->d_name, 0) == 0) {
            struct stat st {};
            if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                ++p.floor_matches;
                benchmark::DoNotOptimize(st.st_size);
            }
        }
    }
    closedir(d);
}

void time_parts(Parts& p)
{
    std::set<uint64_t> entered;
    search_parts("C:\\", 0, entered, p);
    p.stat_s = timed([] {
        struct stat st {};
        for (const std::string& d : tree.host_dirs) {
            benchmark::DoNotOptimize(stat(d.c_str(), &st));
        }
    });
    std::vector<std::vector<std::string>> names(tree.host_dirs.size());
    p.readdir_s = timed([&] {
        for (size_t k = 0; k < tree.host_dirs.size(); ++k) {
            DIR* d = opendir(tree.host_dirs[k].c_str());
            while (dirent* e = d != nullptr ? readdir(d) : nullptr) {
                if (e->d_name[0] != '.') {
                    names[k].emplace_back(e->d_name);
                }
            }
            if (d != nullptr) {
                closedir(d);
            }
        }
    });
    p.names_s = timed([&] {
        for (std::vector<std::string>& in_dir : names) {
            std::sort(in_dir.begin(), in_dir.end());
            std::vector<std::string> dos;
            dos.reserve(in_dir.size());
            for (const std::string& n : in_dir) {
                dos.push_back(fh::dos_fcb_form(fh::dos_short_name(n)));
            }
            benchmark::DoNotOptimize(dos.data());
            p.entries += in_dir.size();
        }
    });
    p.floor_s = timed([&] {
        int fd = open(tree.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            floor_search(fd, p);
        }
    });
}

// --- the benchmarks ------------------------------------------------------

struct Samples {
    std::vector<double> a, b, c, d, d1, e, e_sort;
    std::vector<double> a_cpu, b_cpu, c_cpu, d_cpu, d1_cpu, c_rss_kb, d_rss_kb, d1_rss_kb, a_rss_kb;
    int in_process_found = -1;
    std::vector<Parts> f;
};
Samples samples;

void run_find(benchmark::State& state, bool with_stat, std::vector<double>& out, std::vector<double>& cpu)
{
    fhbench::time_command(state, find_argv(with_stat), 0, "find failed", out, cpu,
                          with_stat ? &samples.a_rss_kb : nullptr, false);
}

void BM_FindStat(benchmark::State& state)
{
    run_find(state, true, samples.a, samples.a_cpu);
}

void BM_FindNames(benchmark::State& state)
{
    run_find(state, false, samples.b, samples.b_cpu);
}

// `status` is what the run must end with: 3 where the script runs out at a
// key wait; on an empty drive FH ends by itself after the title screen (1).
void run_tavik(benchmark::State& state, const std::string& drive, const char* keys, int status,
               std::vector<double>& out, std::vector<double>& cpu, std::vector<double>& rss)
{
    fhbench::time_command(state, tavik_argv(drive, keys), status, "tavik did not end with the status expected", out,
                          cpu, &rss, true);
}

void BM_TavikWhere(benchmark::State& state)
{
    run_tavik(state, tree.dir, WHERE_KEYS, fh::SESSION_SCRIPT_DONE, samples.c, samples.c_cpu, samples.c_rss_kb);
}

void BM_TavikStart(benchmark::State& state)
{
    run_tavik(state, tree.empty, "x", EXIT_EMPTY_DRIVE, samples.d, samples.d_cpu, samples.d_rss_kb);
}

void BM_TavikOneFile(benchmark::State& state)
{
    run_tavik(state, tree.one_file, "x", fh::SESSION_SCRIPT_DONE, samples.d1, samples.d1_cpu, samples.d1_rss_kb);
}

void BM_InProcess(benchmark::State& state)
{
    for (auto _ : state) {
        InProcess p;
        if (const char* error = run_in_process(p)) {
            state.SkipWithError(error);
            break;
        }
        state.SetIterationTime(p.find_s);
        samples.e.push_back(p.find_s);
        samples.e_sort.push_back(p.sort_s);
        samples.in_process_found = p.found;
        state.counters["found"] = p.found;
    }
}

void BM_Parts(benchmark::State& state)
{
    for (auto _ : state) {
        if (!arena_ready) {
            if (const char* error = start_arena()) {
                state.SkipWithError(error);
                break;
            }
        }
        Parts p;
        time_parts(p);
        state.SetIterationTime(p.scan_s);
        samples.f.push_back(p);
        state.counters["scan_ms"] = 1e3 * p.scan_s;
    }
}

// --- counts and memory ---------------------------------------------------

int count_lines(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
    }
    return n;
}

// What find lists, and the "N files from M directories" line of the
// result list the real program painted.
struct Counts {
    int find_matches = -1;
    int fh_listed = -1;
    std::string fh_line;
};

Counts count_results()
{
    Counts counts;
    std::string listing = tree.root + "/find.out";
    fhbench::RunResult r;
    if (fhbench::run_command(find_argv(false), listing.c_str(), r)) {
        counts.find_matches = count_lines(listing);
    }
    std::string screen = tree.root + "/screen.out";
    std::vector<std::string> argv = tavik_argv(tree.dir, WHERE_KEYS);
    argv.insert(argv.end() - 1, {"--screen-out", screen});
    if (fhbench::run_command(argv, "/dev/null", r)) {
        std::ifstream in(screen);
        std::string line;
        for (int row = 1; std::getline(in, line) && row <= 2; ++row) {
            if (row == 2) {
                counts.fh_line = line.erase(line.find_last_not_of(' ') + 1);
                counts.fh_listed = atoi(line.c_str());
            }
        }
    }
    return counts;
}

// The peak resident memory of fh itself, which wait4 cannot tell from
// tavik's: keys come through a pipe, so fh stays alive at the key wait after
// the result list until the pipe closes.
struct Resident {
    long fh_hwm_kb = -1, fh_rss_kb = -1, tavik_hwm_kb = -1;
};

Resident probe_resident()
{
    Resident r;
    fhbench::probe_at_key_wait(tavik_argv(tree.dir, nullptr), "xW*.DAT\r", std::chrono::seconds(60),
                               [&r](pid_t tavik, pid_t fh) {
                                   r.fh_hwm_kb = fhbench::status_kb(fh, "VmHWM");
                                   r.fh_rss_kb = fhbench::status_kb(fh, "VmRSS");
                                   r.tavik_hwm_kb = fhbench::status_kb(tavik, "VmHWM");
                               });
    return r;
}

void print_summary(const Counts& counts, const Resident& res)
{
    const double a = median(samples.a), b = median(samples.b), c = median(samples.c), d = median(samples.d),
                 e = median(samples.e);
    const double dirs = tree.directories, files = tree.files, dats = tree.dat_files;
    printf("\nWhere *.DAT over %d files in %d directories (%d *.DAT, %.1f MB of them), medians of %zu runs:\n",
           tree.files, tree.directories, tree.dat_files, tree.dat_bytes / 1e6, samples.c.size());
    printf("  %-50s %8.1f ms   CPU %.1f ms, max RSS %.1f MB\n", "a  find -name '*.DAT' -printf '%s %T@\\n'",
           ms(a), ms(median(samples.a_cpu)), median(samples.a_rss_kb) / 1024);
    printf("  %-50s %8.1f ms   CPU %.1f ms\n", "b  find -name '*.DAT'", ms(b), ms(median(samples.b_cpu)));
    printf("  %-50s %8.1f ms   CPU %.1f ms (tavik + fh), max RSS %.1f MB\n",
           "c  tavik FH, keys xW*.DAT<ENTER> (whole command)", ms(c), ms(median(samples.c_cpu)),
           median(samples.c_rss_kb) / 1024);
    printf("  %-50s %8.1f ms   CPU %.1f ms, max RSS %.1f MB\n", "d  tavik FH, key x, empty drive (start-up)",
           ms(d), ms(median(samples.d_cpu)), median(samples.d_rss_kb) / 1024);
    const double d1 = median(samples.d1);
    printf("  %-50s %8.1f ms   CPU %.1f ms, max RSS %.1f MB\n", "d1 tavik FH, key x, one file (to the key wait)",
           ms(d1), ms(median(samples.d1_cpu)), median(samples.d1_rss_kb) / 1024);
    printf("  %-50s %8.1f ms\n", "   c - d (the search, its list and its paint)", ms(c - d));
    printf("  %-50s %8.1f ms   (then sort + group %.2f ms)\n", "e  fh::find_files in-process", ms(e),
           ms(median(samples.e_sort)));
    printf("   per directory: a %.1f us, b %.1f us, c-d %.1f us, e %.1f us;"
           " per file of the tree: e %.2f us; per match: e %.1f us\n",
           1e6 * a / dirs, 1e6 * b / dirs, 1e6 * (c - d) / dirs, 1e6 * e / dirs, 1e6 * e / files,
           1e6 * e / dats);
    auto mf = [](double Parts::*field) { return fhbench::median_of(samples.f, field); };
    if (!samples.f.empty()) {
        const Parts& last = samples.f.back();
        const double nd = static_cast<double>(tree.host_dirs.size());
        const double scan = mf(&Parts::scan_s);
        printf("  f  the same walk through the public call, in-process:\n");
        printf("     %-47s %8.1f ms %6.1f us/dir   (%d matches)\n", "dos_scan_directory of *.DAT, every directory",
               ms(scan), 1e6 * scan / last.dirs, last.matches);
        printf("     %-47s %8.1f ms\n", "e minus it (add_entry, table; within noise)", ms(e - scan));
        const double st = mf(&Parts::stat_s), rd = mf(&Parts::readdir_s), nm = mf(&Parts::names_s),
                     fl = mf(&Parts::floor_s);
        printf("   what they are made of, each alone over the whole tree:\n");
        printf("     %-47s %8.1f ms %6.2f us each\n", "stat by full host path, once per directory", ms(st),
               1e6 * st / nd);
        printf("     %-47s %8.1f ms %6.1f us/dir\n", "opendir + readdir + closedir, once per directory", ms(rd),
               1e6 * rd / nd);
        printf("     %-47s %8.1f ms %6.2f us/entry (%zu entries)\n", "sort + dos_short_name + dos_fcb_form of all",
               ms(nm), 1e6 * nm / static_cast<double>(last.entries), last.entries);
        printf("     %-47s %8.1f ms %6.1f us/dir   (%d matches)\n", "floor: openat + getdents + fstatat per match",
               ms(fl), 1e6 * fl / nd, last.floor_matches);
    }
    printf("\n  c/a = %.2f (target <= 1: no slower than find with a stat per match)   %s\n", c / a,
           c / a <= 1 ? "met" : "NOT MET");
    printf("  (c-d)/a = %.2f, e/a = %.2f, c/b = %.2f\n", (c - d) / a, e / a, c / b);
    printf("\n  results: find lists %d *.DAT files (%d made); %d of them have a DOS path within %d"
           " characters,\n    %d lie in a directory whose path and the pattern fit;"
           " fh listed %d in-process, the real program %d (\"%s\")   %s\n",
           counts.find_matches, tree.dat_files, tree.dat_path_fits, fh::DOS_PATH_MAX, tree.dat_dir_fits,
           samples.in_process_found, counts.fh_listed, counts.fh_line.c_str(),
           samples.in_process_found == tree.dat_path_fits && counts.fh_listed == tree.dat_path_fits
                   ? "equal"
                   : "NOT EQUAL to the count within the path limit");
    printf("  memory of c: fh VmHWM %.1f MB (VmRSS %.1f MB at the key wait), tavik VmHWM %.1f MB;"
           " wait4 ru_maxrss %.1f MB\n",
           static_cast<double>(res.fh_hwm_kb) / 1024, static_cast<double>(res.fh_rss_kb) / 1024,
           static_cast<double>(res.tavik_hwm_kb) / 1024, median(samples.c_rss_kb) / 1024);
}

} // namespace

int main(int argc, char** argv)
{
    if (!fhbench::start_spawner()) {
        fprintf(stderr, "cannot start the helper that runs find and tavik\n");
        return 1;
    }
    if (!fhbench::start_benchmarks(argc, argv, true)) {
        return 1;
    }
    atexit(remove_tree_at_exit);
    auto made = Clock::now();
    if (!make_tree()) {
        fprintf(stderr, "cannot make the tree under %s: %s\n", tree.root.c_str(), strerror(errno));
        return 1;
    }
    fprintf(stderr, "made %d files in %d directories in %.1f s\n", tree.files, tree.directories,
            seconds_since(made));

    // One of each first, so that every measured run finds the page cache,
    // the dentry and inode caches and the programs warm.
    fhbench::RunResult r;
    fhbench::run_command(find_argv(true), "/dev/null", r);
    fhbench::run_command(find_argv(false), "/dev/null", r);
    fhbench::run_command(tavik_argv(tree.dir, WHERE_KEYS), "/dev/null", r);
    fhbench::run_command(tavik_argv(tree.empty, "x"), "/dev/null", r);
    fhbench::run_command(tavik_argv(tree.one_file, "x"), "/dev/null", r);
    Counts counts = count_results();
    InProcess warm;
    if (const char* error = run_in_process(warm)) {
        fprintf(stderr, "in-process warm-up: %s\n", error);
        return 1;
    }

    fhbench::as_rounds({benchmark::RegisterBenchmark("where/a_find_printf", BM_FindStat),
                        benchmark::RegisterBenchmark("where/b_find_names", BM_FindNames),
                        benchmark::RegisterBenchmark("where/c_tavik_where", BM_TavikWhere),
                        benchmark::RegisterBenchmark("where/d_tavik_startup", BM_TavikStart),
                        benchmark::RegisterBenchmark("where/d1_tavik_one_file", BM_TavikOneFile),
                        benchmark::RegisterBenchmark("where/e_in_process", BM_InProcess),
                        benchmark::RegisterBenchmark("where/f_parts", BM_Parts)},
                       REPETITIONS);
    fhbench::run_benchmarks();
    Resident res = probe_resident();
    print_summary(counts, res);
    return 0;
}
