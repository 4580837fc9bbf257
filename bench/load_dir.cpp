// How long FH takes to list a large directory, against the cheapest possible
// walk and against ls -l, all on one tree of 30,000 files in one run:
//   a  readdir + fstatat, written here: the floor any lister pays;
//   b  ls -l DIR > /dev/null, fork and exec included;
//   c  tavik FH headless, from start to the first page painted (the key
//      script runs out at the browse loop's key wait and tavik exits with 3);
//   d  the same steps in-process, timed one by one, with the directory
//      search and the header reads of the host's files timed on their own;
//   e  a + the header of every host file read, serially: what FH reads;
//   f  tavik FH on an 80x25 pseudo-terminal: start to the first page
//      painted, ENTER sent when the title screen is up; and the memory of
//      tavik and fh (PSS, VmHWM) at the painted listing;
//   g  nnn on the same terminal and directory, start to its painted list
//      (left out when nnn is missing);
//   h  f and e again limited to one core (taskset -c 0, and the walk's
//      own thread pinned there).
// The repetitions are interleaved, so that a noisy neighbour slows all of
// them alike and the ratios stay fair.
//
// FH_LOAD_DIR_FILES overrides the number of files (default 30000).
// FH_LOAD_DIR_SMAPS=PREFIX copies /proc/PID/smaps of tavik and fh at each
// painted listing of f to PREFIX.PID, to tell which mappings hold the memory.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <malloc.h>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/bench_support.h"
#include "browser/browse_screen.h"
#include "filelist/file_table.h"
#include "filelist/sorting.h"
#include "fileops/summaries.h"
#include "frame/host_link.h"
#include "host/host_arena.h"
#include "platform/dos_files.h"
#include "platform/dos_names.h"
#include "platform/session.h"

// The C++ heap of this process, counted at every new and delete: the module
// allocates its table, entries and name cache with new and the standard
// containers, so their peak and what stays behind can be told apart from
// whatever malloc keeps cached.
// These operators hand out malloc's memory, so their deletes must free it.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<long> heap_live{0};
std::atomic<long> heap_peak{0};

void* counted(void* p)
{
    if (p != nullptr) {
        long now = heap_live.fetch_add(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed) +
                   static_cast<long>(malloc_usable_size(p));
        long peak = heap_peak.load(std::memory_order_relaxed);
        while (now > peak && !heap_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
        }
    }
    return p;
}

void uncounted(void* p)
{
    if (p != nullptr) {
        heap_live.fetch_sub(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
        free(p);
    }
}
} // namespace

void* operator new(size_t n)
{
    void* p = counted(malloc(n != 0 ? n : 1));
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void* operator new[](size_t n)
{
    return operator new(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    return counted(malloc(n != 0 ? n : 1));
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept
{
    return counted(malloc(n != 0 ? n : 1));
}
void operator delete(void* p) noexcept
{
    uncounted(p);
}
void operator delete[](void* p) noexcept
{
    uncounted(p);
}
void operator delete(void* p, size_t) noexcept
{
    uncounted(p);
}
void operator delete[](void* p, size_t) noexcept
{
    uncounted(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    uncounted(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    uncounted(p);
}

namespace {

using fhbench::Clock;
using fhbench::median;
using fhbench::median_of;
using fhbench::ms;
using fhbench::Seconds;
using fhbench::seconds_since;
using fhbench::timed;

constexpr int DEFAULT_FILES = 30000;
constexpr int REPETITIONS = 9;

struct Tree {
    std::string root;    // removed at the end
    std::string dir;     // the listed directory, mounted as C:
    std::string state;   // tavik's state directory
    std::string inproc;  // program, state and temp dirs of the in-process arena
    std::vector<std::string> names;
    int host_format = 0; // files with headers the module reads
    long bytes = 0;
};
Tree tree;

int file_count()
{
    const char* text = getenv("FH_LOAD_DIR_FILES");
    int n = text != nullptr ? atoi(text) : 0;
    return n > 0 ? n : DEFAULT_FILES;
}

// A saved sheet: the first 14 bytes hold the format word and the line
// length N; the sheet's first line, N - 1 bytes, starts at N + 1.
std::string sheet_file(int i)
{
    constexpr int N = 60;
    std::string head = "TAVIK61ED " + std::to_string(N);
    head.resize(N - 1, ' ');
    head += "\r\n";
    char line[128];
    snprintf(line, sizeof line, "SAVE SALE%04d / Sales by region, quarter %d of %d", i, i % 4 + 1,
             1990 + i % 10);
    std::string first = line;
    first.resize(N - 1, ' ');
    return head + first + "\r\n" + "line two of the sheet\r\n";
}

// A data file: a 255-byte header, then m field records of L bytes at P.
std::string data_file(int i)
{
    static const char* const FIELDS[] = {"REGION", "PRODUCT", "SALES 1994", "  UNIT   PRICE  ", "MARGIN"};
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
    put16(36, 0);
    for (int k = 0; k < M; ++k) {
        const char* field = FIELDS[(i + k) % 5];
        memcpy(bytes.data() + P + k * L, field, strlen(field));
    }
    return bytes;
}

// A graphics file: the screen mode word, or the mark, the mode and the size.
std::string graphics_file(int i)
{
    std::string bytes;
    auto word = [&](unsigned v) {
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>(v >> 8);
    };
    if (i % 2 == 0) {
        word(18);
    } else {
        word(0x82A5);
        word(18);
        word(640);
        word(480);
    }
    bytes.append(64, '\x55');
    return bytes;
}

// Plain names of every sort a Linux directory holds: upper-case 8.3 names
// (their own DOS names), lower and mixed case 8.3 names (upper-cased), and
// long names, with blanks too, that need aliases.
std::string plain_name(int j)
{
    static const char* const EXTENSIONS[] = {".DAT", ".TXT", ".CSV", ".LOG", ".BAK", ".C", ".H", ""};
    char name[96];
    switch (j % 10) {
    case 0:
    case 1:
    case 2: snprintf(name, sizeof name, "F%07d%s", j, EXTENSIONS[j % 8]); break;
    case 3:
    case 4: snprintf(name, sizeof name, "n%07d.txt", j); break;
    case 5:
    case 6: snprintf(name, sizeof name, "Report_%06d.Docx", j); break;
    case 7: snprintf(name, sizeof name, "Quarterly sales report %06d.xlsx", j); break;
    case 8: snprintf(name, sizeof name, "photo-2024-%06d.jpeg", j); break;
    default: snprintf(name, sizeof name, "Mx%06d.Txt", j); break;
    }
    return name;
}

bool make_tree()
{
    tree.root = fhbench::make_temp_dir_removed_at_exit("fh-load-dir");
    if (tree.root.empty()) {
        return false;
    }
    tree.dir = tree.root + "/c";
    tree.state = tree.root + "/state";
    tree.inproc = tree.root + "/inproc";
    if (!fhbench::make_dirs({tree.dir, tree.state, tree.inproc})) {
        return false;
    }
    int files = file_count();
    tree.host_format = static_cast<int>(static_cast<long>(files) * 38 / 100);
    for (int i = 0; i < files; ++i) {
        std::string name, bytes;
        if (i < tree.host_format) {
            bool upper = i % 2 == 0;
            char text[32];
            // Hex numbers keep every name 8.3 up to 65,535 files of a kind.
            switch (i % 3) {
            case 0: snprintf(text, sizeof text, upper ? "SALE%04X.EDT" : "sale%04x.edt", i / 3); bytes = sheet_file(i); break;
            case 1: snprintf(text, sizeof text, upper ? "DATA%04X.QDA" : "data%04x.qda", i / 3); bytes = data_file(i); break;
            default: snprintf(text, sizeof text, upper ? "PIC%04X.SPX" : "pic%04x.spx", i / 3); bytes = graphics_file(i); break;
            }
            name = text;
        } else {
            int j = i - tree.host_format;
            name = plain_name(j);
            bytes.assign(static_cast<size_t>(16 + (j * 37) % 480), static_cast<char>('a' + j % 26));
        }
        if (!fhbench::write_file(tree.dir + "/" + name, bytes)) {
            return false;
        }
        tree.bytes += static_cast<long>(bytes.size());
        tree.names.push_back(name);
    }
    return true;
}

// --- a: the floor --------------------------------------------------------

struct Bare {
    std::string name;
    int64_t size;
    int64_t mtime;
    mode_t mode;
};

// A host file whose header FH reads, by its host name in any case.
bool has_header(const char* name)
{
    size_t n = strlen(name);
    for (const char* ext : {".edt", ".qda", ".spx"}) {
        if (n >= 4 && strcasecmp(name + n - 4, ext) == 0) {
            return true;
        }
    }
    return false;
}

// With `headers`, each host file's first 512 bytes are read too, as FH
// reads them to summarise it.
double bare_walk(size_t& count, bool headers = false)
{
    auto start = Clock::now();
    std::vector<Bare> out;
    out.reserve(tree.names.size());
    DIR* dir = opendir(tree.dir.c_str());
    if (dir == nullptr) {
        return -1;
    }
    int fd = dirfd(dir);
    while (dirent* e = readdir(dir)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) {
            continue;
        }
        struct stat st {};
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            out.push_back({e->d_name, st.st_size, st.st_mtim.tv_sec, st.st_mode});
        }
        if (headers && has_header(e->d_name)) {
            char head[512];
            int file = openat(fd, e->d_name, O_RDONLY | O_CLOEXEC);
            if (file >= 0) {
                benchmark::DoNotOptimize(read(file, head, sizeof head));
                close(file);
            }
        }
    }
    closedir(dir);
    benchmark::DoNotOptimize(out.data());
    count = out.size();
    return seconds_since(start);
}

// --- b, c: whole commands ------------------------------------------------

std::vector<std::string> ls_argv()
{
    return {"ls", "-l", tree.dir};
}

std::vector<std::string> tavik_argv(bool with_keys)
{
    return fhbench::tavik_fh_argv(tree.state, tree.dir, with_keys ? "x" : nullptr);
}

// --- f, g, h: on a pseudo-terminal ---------------------------------------

constexpr const char* TITLE_UP = "Press ENTER";
constexpr const char* KEY_F8 = "\033[19~";
// The painting of a page is done when the terminal hears nothing for this
// long; its end is the last byte before that gap.
constexpr std::chrono::milliseconds PAINTED_GAP{150};

struct PtyRun {
    double to_page_s = -1; // start to the last byte of the first page
    double key_to_page_s = -1;
    long pss_kb = 0, hwm_kb = 0; // of the process and its child, summed
};

// The message a list cut at its 32,767 entries comes with, before the list:
// it waits for a key, which the run gives it at once, as to the title.
constexpr const char* LIST_CUT = "entries are listed!";

// The time of the last byte before the first quiet gap after `listed`
// (text only the listing shows) came; false when the child ended first or
// the listing did not come within `bound`.
bool until_painted(int fd, const std::string& listed, Clock::time_point bound, Clock::time_point& last)
{
    char buffer[4096];
    std::string seen;
    bool up = false;
    bool answered = false;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(PAINTED_GAP.count()));
        if (ready == 0) {
            if (up || Clock::now() > bound) {
                return up;
            }
            continue;
        }
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        last = Clock::now();
        if (!up) {
            seen.append(buffer, static_cast<size_t>(n));
            up = seen.find(listed) != std::string::npos;
            if (!answered && seen.find(LIST_CUT) != std::string::npos) {
                answered = fhbench::write_all(fd, "\r", 1);
            }
        }
    }
}

long smaps_kb(pid_t pid, const char* field)
{
    std::string path = "/proc/" + std::to_string(pid) + "/smaps_rollup";
    FILE* f = fopen(path.c_str(), "r");
    long kb = 0;
    char line[256];
    size_t n = strlen(field);
    while (f != nullptr && fgets(line, sizeof line, f) != nullptr) {
        if (strncmp(line, field, n) == 0 && line[n] == ':') {
            kb = atol(line + n + 1);
        }
    }
    if (f != nullptr) {
        fclose(f);
    }
    return kb;
}

// Runs argv on an 80x25 terminal to its first page painted; with
// `title_key`, ENTER goes out once the title screen is up. `quit` ends it.
PtyRun run_on_pty(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool title_key,
                  const std::string& listed, const char* quit, int quit_code)
{
    PtyRun r;
    fhbench::PtyChild child;
    auto start = Clock::now();
    if (!fhbench::spawn_on_pty(argv, env, 25, 80, child)) {
        return r;
    }
    auto key_at = start;
    bool ok = true;
    if (title_key) {
        std::string seen;
        ok = fhbench::drain(child.fd, start + std::chrono::seconds(10), seen, TITLE_UP) &&
             fhbench::write_all(child.fd, "\r", 1);
        key_at = Clock::now();
    }
    Clock::time_point last{};
    if (ok && until_painted(child.fd, listed, Clock::now() + std::chrono::seconds(30), last)) {
        r.to_page_s = Seconds(last - start).count();
        r.key_to_page_s = Seconds(last - key_at).count();
        for (pid_t pid : {child.pid, fhbench::find_child(child.pid)}) {
            if (pid > 0) {
                r.pss_kb += smaps_kb(pid, "Pss");
                r.hwm_kb += fhbench::status_kb(pid, "VmHWM");
                if (const char* dump = getenv("FH_LOAD_DIR_SMAPS")) {
                    std::string cmd = "cat /proc/" + std::to_string(pid) + "/smaps > " + dump + "." + std::to_string(pid);
                    benchmark::DoNotOptimize(system(cmd.c_str()));
                }
            }
        }
    }
    if (!fhbench::end_with_key(child.pid, child.fd, child.fd, quit, std::chrono::seconds(5), quit_code)) {
        r.to_page_s = -1;
    }
    close(child.fd);
    return r;
}

std::vector<std::string> pinned(std::vector<std::string> argv)
{
    argv.insert(argv.begin(), {"taskset", "-c", "0"});
    return argv;
}

PtyRun fh_on_pty(bool one_core)
{
    std::vector<std::string> argv = fhbench::tavik_fh_argv(tree.state, tree.dir);
    return run_on_pty(one_core ? pinned(argv) : argv, {}, true, "F8=Exit", KEY_F8, 1);
}

bool nnn_found()
{
    return access("/usr/bin/nnn", X_OK) == 0;
}

PtyRun nnn_on_pty()
{
    return run_on_pty({"/usr/bin/nnn", tree.dir}, {"HOME=" + tree.state, "NNN_OPTS="}, false,
                      "1/" + std::to_string(tree.names.size()), "q", 0);
}

// --- d: in-process -------------------------------------------------------

bool arena_ready = false;

// The module's directory names are cached per directory until its change
// time moves: a fresh fh process starts without them, so each in-process
// run must too.
void forget_dir_names()
{
    std::string touch = tree.dir + "/.fh-bench-touch";
    int fd = open(touch.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) {
        close(fd);
    }
    unlink(touch.c_str());
}

const char* start_arena()
{
    static fh::HostArena arena;
    int keys = -1;
    if (const char* error = fhbench::start_headless_arena(tree.inproc, tree.inproc, tree.dir, arena, keys)) {
        return error;
    }
    // A list cut at its most entries comes with a message that waits for a
    // key: each in-process round answers one with these.
    const std::string answers(4096, '\r');
    if (pwrite(keys, answers.data(), answers.size(), 0) != static_cast<ssize_t>(answers.size())) {
        return "cannot write the keys of the in-process rounds";
    }
    fh::host_link_open(arena.link_text.c_str());
    fh::init_settings();
    fh::page_index = new fh::FileEntry*[static_cast<size_t>(fh::window_rows)];
    arena_ready = true;
    return nullptr;
}

struct Phases {
    double select_s = 0, load_s = 0, sort_s = 0, paint_s = 0;
    double find_warm_s = 0, find_cold_s = 0, summaries_s = 0;
    double readdir_s = 0, lstat_s = 0, xattr_s = 0, alias_s = 0;
    long heap_peak = 0, heap_retained = 0; // over the heap at the start
    long malloc_retained = 0;
    int listed = 0, summarised = 0, host_entries = 0;

    double total_s() const { return select_s + load_s + sort_s + paint_s; }
};

bool ends_with(const char* name, const char* ext)
{
    size_t n = strlen(name), e = strlen(ext);
    return n >= e && strcmp(name + n - e, ext) == 0;
}

bool host_format_name(const char* name)
{
    return ends_with(name, ".EDT") || ends_with(name, ".QDA") || ends_with(name, ".SPX");
}

long malloc_in_use()
{
    struct mallinfo2 m = mallinfo2();
    return static_cast<long>(m.uordblks + m.hblkhd);
}

// The parts of the directory search, each timed alone over the same names.
void time_search_parts(Phases& p)
{
    const std::string dir = tree.dir + "/";
    std::vector<std::string> names;
    names.reserve(tree.names.size());
    p.readdir_s = timed([&] {
        DIR* d = opendir(tree.dir.c_str());
        while (dirent* e = d != nullptr ? readdir(d) : nullptr) {
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
                names.emplace_back(e->d_name);
            }
        }
        if (d != nullptr) {
            closedir(d);
        }
    });
    p.lstat_s = timed([&] {
        struct stat st {};
        for (const std::string& n : names) {
            benchmark::DoNotOptimize(lstat((dir + n).c_str(), &st));
        }
    });
    p.xattr_s = timed([&] {
        char text[16];
        for (const std::string& n : names) {
            benchmark::DoNotOptimize(lgetxattr((dir + n).c_str(), "user.DOSATTRIB", text, sizeof text - 1));
        }
    });
    p.alias_s = timed([&] {
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string> dos;
        dos.reserve(sorted.size());
        for (const std::string& n : sorted) {
            dos.push_back(fh::dos_short_name(n));
        }
        benchmark::DoNotOptimize(dos.data());
    });
}

const char* run_in_process(Phases& p)
{
    if (!arena_ready) {
        if (const char* error = start_arena()) {
            return error;
        }
    }
    if (fh::file_table != nullptr) {
        fh::free_file_table();
    }
    forget_dir_names();
    snprintf(fh::current_filespec, sizeof fh::current_filespec, "C:\\*.*");
    const long heap_start = heap_live.load();
    const long malloc_start = malloc_in_use();
    heap_peak.store(heap_start);

    int selected = 0, read = 0;
    p.select_s = timed([&] { selected = fh::select_filespec(fh::current_filespec); });
    p.load_s = timed([&] { read = fh::load_directory(); });
    if (selected != 1 || read <= 0) {
        return "the selection or the directory read failed";
    }
    p.sort_s = timed([] {
        fh::sort_file_table();
        fh::group_file_table();
    });
    p.paint_s = timed([] {
        fh::cursor_row = 0;
        fh::total_bytes = 0;
        for (int i = 0; i < fh::entry_count; ++i) {
            fh::total_bytes += fh::file_table[i].size;
        }
        fh::clear_list_area();
        fh::paint_totals();
        int rows = std::min(fh::window_rows - 1, fh::entry_count);
        for (int k = 0; k < rows; ++k) {
            fh::page_index[k] = &fh::file_table[k];
            fh::paint_list_row(k, k + 3);
        }
    });
    p.heap_peak = heap_peak.load() - heap_start;
    p.heap_retained = heap_live.load() - heap_start;
    p.malloc_retained = malloc_in_use() - malloc_start;
    p.listed = fh::entry_count;

    // The pieces of load_directory, timed alone. A large directory's names
    // are let go once its list is built: one search keeps them again.
    {
        fh::DosSearch search;
        fh::dos_find_first(fh::current_filespec, fh::DOS_SEARCH_ALL, search);
    }
    p.find_warm_s = timed([] {
        fh::DosSearch search;
        fh::dos_find_first(fh::current_filespec, fh::DOS_SEARCH_ALL, search);
        benchmark::DoNotOptimize(search.entries.data());
    });
    forget_dir_names();
    p.find_cold_s = timed([] {
        fh::DosSearch search;
        fh::dos_find_first(fh::current_filespec, fh::DOS_SEARCH_ALL, search);
        benchmark::DoNotOptimize(search.entries.data());
    });
    std::vector<fh::FileEntry> host_entries;
    for (int i = 0; i < fh::entry_count; ++i) {
        const fh::FileEntry& e = fh::file_table[i];
        if (host_format_name(e.name)) {
            host_entries.push_back(e);
            bool typed = ends_with(e.name, ".QDA")   ? e.file_type == fh::FT_DATA
                         : ends_with(e.name, ".SPX") ? e.file_type == fh::FT_GRAPHICS
                                                     : true;
            if (e.summary[0] != ' ' && typed) {
                ++p.summarised;
            }
        }
    }
    p.host_entries = static_cast<int>(host_entries.size());
    p.summaries_s = timed([&] {
        char summary[257];
        for (fh::FileEntry& e : host_entries) {
            e.file_type = static_cast<uint8_t>(fh::file_type_of(e.name));
            memset(summary, ' ', 256);
            summary[256] = '\0';
            fh::make_summary(e, summary, 80 - fh::base_width);
        }
        benchmark::DoNotOptimize(summary);
    });
    time_search_parts(p);
    return nullptr;
}

// --- the benchmarks ------------------------------------------------------

struct Samples {
    std::vector<double> a, b, c, b_cpu, c_cpu, b_rss_kb, c_rss_kb, e, e_one_core;
    std::vector<PtyRun> f, g, h;
    std::vector<Phases> d;
    size_t walked = 0;
    Phases first_d; // the warm-up run
};
Samples samples;

void BM_Walk(benchmark::State& state)
{
    for (auto _ : state) {
        size_t count = 0;
        double t = bare_walk(count);
        if (t < 0) {
            state.SkipWithError("cannot read the directory");
            break;
        }
        state.SetIterationTime(t);
        samples.a.push_back(t);
        samples.walked = count;
        state.counters["us_per_entry"] = 1e6 * t / static_cast<double>(count);
    }
}

void BM_WalkHeaders(benchmark::State& state)
{
    for (auto _ : state) {
        size_t count = 0;
        double t = bare_walk(count, true);
        state.SetIterationTime(t);
        samples.e.push_back(t);
    }
}

// The serial walk on the core that h pins FH to.
void BM_WalkHeadersOneCore(benchmark::State& state)
{
    cpu_set_t old_set, one;
    sched_getaffinity(0, sizeof old_set, &old_set);
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof one, &one);
    for (auto _ : state) {
        size_t count = 0;
        double t = bare_walk(count, true);
        state.SetIterationTime(t);
        samples.e_one_core.push_back(t);
    }
    sched_setaffinity(0, sizeof old_set, &old_set);
}

void pty_rounds(benchmark::State& state, std::vector<PtyRun>& out, PtyRun (*run)())
{
    for (auto _ : state) {
        PtyRun r = run();
        if (r.to_page_s < 0) {
            state.SkipWithError("the first page was not painted, or the program did not end");
            break;
        }
        state.SetIterationTime(r.to_page_s);
        out.push_back(r);
    }
}

void BM_PtyFh(benchmark::State& state)
{
    pty_rounds(state, samples.f, [] { return fh_on_pty(false); });
}

void BM_PtyNnn(benchmark::State& state)
{
    pty_rounds(state, samples.g, nnn_on_pty);
}

void BM_PtyFhOneCore(benchmark::State& state)
{
    pty_rounds(state, samples.h, [] { return fh_on_pty(true); });
}

void BM_Ls(benchmark::State& state)
{
    fhbench::time_command(state, ls_argv(), 0, "ls -l failed", samples.b, samples.b_cpu, &samples.b_rss_kb, true);
}

void BM_Tavik(benchmark::State& state)
{
    fhbench::time_command(state, tavik_argv(true), fh::SESSION_SCRIPT_DONE,
                          "tavik did not reach the browse loop's key wait (status 3)", samples.c, samples.c_cpu,
                          &samples.c_rss_kb, true);
}

void BM_InProcess(benchmark::State& state)
{
    for (auto _ : state) {
        Phases p;
        if (const char* error = run_in_process(p)) {
            state.SkipWithError(error);
            break;
        }
        state.SetIterationTime(p.total_s());
        samples.d.push_back(p);
        state.counters["select_ms"] = 1e3 * p.select_s;
        state.counters["load_ms"] = 1e3 * p.load_s;
        state.counters["sort_ms"] = 1e3 * p.sort_s;
        state.counters["paint_ms"] = 1e3 * p.paint_s;
    }
}

// The peak resident memory of fh itself, which wait4 cannot tell from
// tavik's: keys come through a pipe, so fh stays alive at the key wait after
// the first page until the pipe closes.
struct Resident {
    long fh_hwm_kb = -1, tavik_hwm_kb = -1, fh_anon_kb = -1, fh_shmem_kb = -1;
};

Resident probe_resident()
{
    Resident r;
    fhbench::probe_at_key_wait(tavik_argv(false), "x", std::chrono::seconds(30), [&r](pid_t tavik, pid_t fh) {
        r.fh_hwm_kb = fhbench::status_kb(fh, "VmHWM");
        r.fh_anon_kb = fhbench::status_kb(fh, "RssAnon");
        r.fh_shmem_kb = fhbench::status_kb(fh, "RssShmem");
        r.tavik_hwm_kb = fhbench::status_kb(tavik, "VmHWM");
    });
    return r;
}

double us_each(double s, double n)
{
    return n > 0 ? 1e6 * s / n : 0;
}

void print_summary(const Resident& res)
{
    const double n = static_cast<double>(tree.names.size());
    const double a = median(samples.a), b = median(samples.b), c = median(samples.c);
    const auto& d = samples.d;
    auto md = [&](auto f) { return fhbench::median_of(d, f); };
    const double d_total = md([](const Phases& p) { return p.total_s(); });
    const double select = md([](const Phases& p) { return p.select_s; });
    const double load = md([](const Phases& p) { return p.load_s; });
    const double sort = md([](const Phases& p) { return p.sort_s; });
    const double paint = md([](const Phases& p) { return p.paint_s; });
    const double warm = md([](const Phases& p) { return p.find_warm_s; });
    const double cold = md([](const Phases& p) { return p.find_cold_s; });
    const double headers = md([](const Phases& p) { return p.summaries_s; });
    const double rd = md([](const Phases& p) { return p.readdir_s; });
    const double ls = md([](const Phases& p) { return p.lstat_s; });
    const double xa = md([](const Phases& p) { return p.xattr_s; });
    const double al = md([](const Phases& p) { return p.alias_s; });
    const int host = d.empty() ? 0 : d.back().host_entries;
    const int listed = d.empty() ? 0 : d.back().listed;
    const double rest = load - warm - headers;

    printf("\nListing one directory of %zu files (%d with host headers, %.1f MB), medians of %zu runs:\n",
           tree.names.size(), tree.host_format, static_cast<double>(tree.bytes) / 1e6, samples.c.size());
    printf("  %-44s %8.2f ms %7.2f us/entry\n", "a  readdir + fstatat (here)", ms(a), us_each(a, n));
    printf("  %-44s %8.2f ms %7.2f us/entry   CPU %.1f ms, max RSS %.1f MB\n", "b  ls -l > /dev/null",
           ms(b), us_each(b, n), ms(median(samples.b_cpu)), median(samples.b_rss_kb) / 1024);
    printf("  %-44s %8.2f ms %7.2f us/entry   CPU %.1f ms (tavik + fh)\n",
           "c  tavik FH to the first page (whole command)", ms(c), us_each(c, n), ms(median(samples.c_cpu)));
    printf("  %-44s %8.2f ms %7.2f us/entry\n", "d  in-process, select to first page", ms(d_total),
           us_each(d_total, n));
    printf("     %-41s %8.2f ms %7.2f us/entry\n", "select_filespec", ms(select), us_each(select, n));
    printf("     %-41s %8.2f ms %7.2f us/entry\n", "load_directory", ms(load), us_each(load, n));
    printf("       %-39s %8.2f ms %7.2f us/entry\n", "its dos_find_first (names cached)", ms(warm),
           us_each(warm, n));
    printf("       %-39s %8.2f ms %7.2f us/file   (%d files)\n", "its make_summary of host files",
           ms(headers), us_each(headers, host), host);
    printf("       %-39s %8.2f ms %7.2f us/entry\n", "the rest: add_entry, finish_file_table", ms(rest),
           us_each(rest, n));
    printf("     %-41s %8.2f ms %7.2f us/entry\n", "sort_file_table + group_file_table", ms(sort),
           us_each(sort, n));
    printf("     %-41s %8.2f ms\n", "paint the first page", ms(paint));
    printf("   dos_find_first alone: %.2f ms with its name cache, %.2f ms building it\n", ms(warm), ms(cold));
    printf("   parts timed alone (us/entry): readdir %.2f, lstat by path %.2f, lgetxattr by path %.2f,\n"
           "     sort of names + dos_short_name %.2f\n",
           us_each(rd, n), us_each(ls, n), us_each(xa, n), us_each(al, n));
    printf("   entries listed %d of %zu; host files with a summary and their type kept: %d of %d\n",
           listed, tree.names.size(), d.empty() ? 0 : d.back().summarised, host);
    const Phases& f = samples.first_d;
    printf("   the first in-process run (a fresh heap, as fh has): %.2f ms = select %.2f + load %.2f"
           " + sort %.2f + paint %.2f\n",
           ms(f.total_s()), ms(f.select_s), ms(f.load_s), ms(f.sort_s), ms(f.paint_s));
    printf("   c - d (process start-up, arena, title screen, fresh heap, exit): %.2f ms\n", ms(c - d_total));
    auto page = [](const std::vector<PtyRun>& runs) { return median_of(runs, &PtyRun::to_page_s); };
    const double e = median(samples.e), e1 = median(samples.e_one_core);
    const double f_page = page(samples.f), g_page = page(samples.g), h_page = page(samples.h);
    printf("\n  %-44s %8.2f ms   (one core: %.2f ms)\n", "e  readdir + fstatat + header reads (here)", ms(e),
           ms(e1));
    printf("  %-44s %8.2f ms   (ENTER to page %.2f ms); PSS tavik + fh %.2f MB, VmHWM %.2f MB\n",
           "f  tavik FH on a pty, start to painted page", ms(f_page),
           ms(median_of(samples.f, &PtyRun::key_to_page_s)),
           median_of(samples.f, &PtyRun::pss_kb) / 1024, median_of(samples.f, &PtyRun::hwm_kb) / 1024);
    if (!samples.g.empty()) {
        printf("  %-44s %8.2f ms   PSS %.2f MB, VmHWM %.2f MB\n", "g  nnn on a pty, start to painted list",
               ms(g_page), median_of(samples.g, &PtyRun::pss_kb) / 1024,
               median_of(samples.g, &PtyRun::hwm_kb) / 1024);
    }
    printf("  %-44s %8.2f ms\n", "h  f limited to one core (taskset -c 0)", ms(h_page));
    printf("  on %u cores: f/g = %.2f (at most 1: no slower than nnn)   h/e(one core) = %.2f (within 1.3)\n",
           std::thread::hardware_concurrency(), samples.g.empty() ? 0.0 : f_page / g_page, h_page / e1);
    printf("\n  c/b = %.2f (must be < 1: faster than ls -l)   %s\n", c / b, c / b < 1 ? "met" : "NOT MET");
    printf("  c/a = %.2f (target within 2)                   %s\n", c / a, c / a <= 2 ? "met" : "NOT MET");
    printf("\n  memory of c: fh VmHWM %.1f MB (RssAnon %.1f MB, RssShmem %.1f MB at the key wait),"
           " tavik VmHWM %.1f MB;\n    wait4 ru_maxrss of the tree (the largest process) %.1f MB\n",
           static_cast<double>(res.fh_hwm_kb) / 1024, static_cast<double>(res.fh_anon_kb) / 1024,
           static_cast<double>(res.fh_shmem_kb) / 1024, static_cast<double>(res.tavik_hwm_kb) / 1024,
           median(samples.c_rss_kb) / 1024);
    printf("  heap of d (C++ new): peak +%.2f MB during a load, +%.2f MB kept with the table"
           " (%.0f bytes/entry);\n    first load of the process, name cache included: peak +%.2f MB,"
           " kept +%.2f MB; malloc in use +%.2f MB\n",
           md([](const Phases& p) { return static_cast<double>(p.heap_peak); }) / 1048576,
           md([](const Phases& p) { return static_cast<double>(p.heap_retained); }) / 1048576,
           md([](const Phases& p) { return static_cast<double>(p.heap_retained); }) / n,
           static_cast<double>(f.heap_peak) / 1048576, static_cast<double>(f.heap_retained) / 1048576,
           static_cast<double>(f.malloc_retained) / 1048576);
}

} // namespace

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    if (!fhbench::start_spawner()) {
        fprintf(stderr, "cannot start the helper that runs ls and tavik\n");
        return 1;
    }
    if (!fhbench::start_benchmarks(argc, argv, true)) {
        return 1;
    }
    auto made = Clock::now();
    if (!make_tree()) {
        fprintf(stderr, "cannot make the directory under %s\n", tree.root.c_str());
        return 1;
    }
    fprintf(stderr, "made %zu files in %.1f s\n", tree.names.size(), seconds_since(made));

    // One of each first, so that every measured run finds the page cache,
    // the dentry cache and the programs warm.
    size_t walked = 0;
    bare_walk(walked);
    fhbench::RunResult r;
    fhbench::run_command(ls_argv(), "/dev/null", r);
    fhbench::run_command(tavik_argv(true), "/dev/null", r);
    if (const char* error = run_in_process(samples.first_d)) {
        fprintf(stderr, "in-process warm-up: %s\n", error);
        return 1;
    }

    std::vector<benchmark::internal::Benchmark*> pty = {
            benchmark::RegisterBenchmark("load_dir/e_walk_headers", BM_WalkHeaders),
            benchmark::RegisterBenchmark("load_dir/f_pty_tavik_fh", BM_PtyFh),
            benchmark::RegisterBenchmark("load_dir/h_pty_tavik_fh_one_core", BM_PtyFhOneCore),
            benchmark::RegisterBenchmark("load_dir/h_walk_headers_one_core", BM_WalkHeadersOneCore)};
    if (nnn_found()) {
        pty.push_back(benchmark::RegisterBenchmark("load_dir/g_pty_nnn", BM_PtyNnn));
    } else {
        fprintf(stderr, "nnn is not installed: g is left out\n");
    }
    fhbench::as_rounds(pty, REPETITIONS);
    fhbench::as_rounds({benchmark::RegisterBenchmark("load_dir/a_readdir_fstatat", BM_Walk),
                        benchmark::RegisterBenchmark("load_dir/b_ls_l", BM_Ls),
                        benchmark::RegisterBenchmark("load_dir/c_tavik_fh", BM_Tavik),
                        benchmark::RegisterBenchmark("load_dir/d_in_process", BM_InProcess)},
                       REPETITIONS);
    fhbench::run_benchmarks();
    Resident res = probe_resident();
    print_summary(res);
    return 0;
}
