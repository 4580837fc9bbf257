// Sorting and grouping a full list: 32,767 entries (the most one list holds)
// in the order a directory read leaves them, sorted by each key with the
// grouping EDT,QDA, as the S and G prompts do it. A plain std::sort of the
// same table by name is the floor to compare with.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "browser/command_loop.h"
#include "filelist/file_table.h"
#include "filelist/sorting.h"

namespace {

using fhbench::Clock;
using fhbench::seconds_since;

constexpr int ENTRIES = fh::FILE_TABLE_MAX;
constexpr int DIRECTORIES = 600;
constexpr const char* GROUPING = "EDT,QDA";
constexpr const char* KEYS[] = {"NAME", "-SIZE", "DATE", "TYPE"};

// The summary of each entry points to this one buffer. It lives as long as the program, so the
// pointers stay valid when the table is copied.
char blank_summary[] = " ";
std::vector<fh::FileEntry> pristine; // as load_directory leaves the table
// The working copy that the sorts reorder. fh::file_table points into its storage, so whatever
// resizes it must set that pointer again.
std::vector<fh::FileEntry> table;

void make_table()
{
    static const char* const EXTENSIONS[] = {"EDT", "QDA", "TXT", "DAT", "MAT", "SPX", "C",
                                             "H",   "",    "ZIP", "LOG", "BAK", "CSV", "M"};
    // The fixed seed gives the same names, sizes and dates in each run of the program, so that
    // times can be compared between runs.
    std::mt19937 random(61);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    std::set<std::string> names;
    std::map<std::string, bool> is_dir;
    // The loop counts accepted names, not attempts: a duplicate leaves the set unchanged and
    // another name is drawn. The first 600 accepted names become directories, so the table holds
    // exactly DIRECTORIES of them.
    while (static_cast<int>(names.size()) < ENTRIES) {
        std::string name;
        int length = 1 + below(8);
        for (int i = 0; i < length; ++i) {
            // sizeof also counts the closing zero byte, hence the - 1: the index runs from 0 to 36
            // over the 37 characters.
            name += alphabet[below(static_cast<int>(sizeof alphabet) - 1)];
        }
        bool dir = static_cast<int>(names.size()) < DIRECTORIES;
        const char* ext = dir ? (below(4) == 0 ? "D" : "") : EXTENSIONS[below(14)];
        if (*ext != '\0') {
            name += std::string(".") + ext;
        }
        if (names.insert(name).second) {
            is_dir[name] = dir;
        }
    }
    // The directory search lists entries in name order, directories among
    // the files; load_directory numbers the files from 2 and gives every
    // directory 1.
    int seq = 1;
    for (const std::string& name : names) {
        fh::FileEntry e{};
        snprintf(e.name, sizeof e.name, "%s", name.c_str());
        bool dir = is_dir[name];
        e.attrib = dir ? fh::DOS_DIRECTORY : fh::DOS_ARCHIVE;
        // The exponent is drawn evenly from 0 to 30.99, which spreads the sizes over all
        // magnitudes instead of crowding them near the top. A draw of 1000 gives 2^10 = 1024, plus
        // up to 999.
        e.size = dir ? 0 : static_cast<int64_t>(std::exp2(below(3100) / 100.0)) + below(1000);
        e.year = static_cast<uint8_t>(80 + below(46));
        e.month = static_cast<uint8_t>(1 + below(12));
        // Stopping at 28 keeps the date valid in each month.
        e.day = static_cast<uint8_t>(1 + below(28));
        e.hour = static_cast<uint8_t>(below(24));
        e.minute = static_cast<uint8_t>(below(60));
        e.second = static_cast<uint8_t>(2 * below(30));
        // The last file gets 32,767 - 600 + 1 = 32,168, which fits the 16 bits.
        e.search_order = static_cast<uint16_t>(dir ? 1 : ++seq);
        e.file_type = static_cast<uint8_t>(dir ? fh::FT_DIRECTORY : fh::file_type_of(e.name));
        e.summary = blank_summary;
        pristine.push_back(e);
    }
    table = pristine;
}

// Puts the table back into directory order before each timed run; otherwise the second run would
// sort a list that is already sorted. The pointer is set after the copy, because the assignment
// may move the vector's storage. Callers do this before they start the clock.
void use_table()
{
    table = pristine;
    fh::file_table = table.data();
    fh::entry_count = fh::table_records = ENTRIES;
    fh::dir_count = DIRECTORIES;
    fh::where_mode = false;
}

struct Result {
    std::string key;
    double ms_median = 0;
    bool ordered = false;
};
// Seconds per run, under the sort key or under "plain" for std::sort.
std::map<std::string, std::vector<double>> times;
std::map<std::string, bool> ordered;

bool has_ext(const fh::FileEntry& e, const char* ext)
{
    // The match must reach the end of the name, so .EDT does not match a longer extension. The
    // generated names have at most one dot, so the first hit is the one that counts.
    const char* at = strstr(e.name, ext);
    return at != nullptr && strcmp(at, ext) == 0;
}

int group_of(const fh::FileEntry& e)
{
    // Tested before the extension, so a directory stays in group 0 whatever its name ends in.
    if (e.attrib & fh::DOS_DIRECTORY) {
        return 0;
    }
    return has_ext(e, ".EDT") ? 1 : has_ext(e, ".QDA") ? 2 : 3;
}

// Directories first, then .EDT, .QDA and the rest, each in the key's order.
bool check_order(const char* key)
{
    // Turns the key's field into text whose plain string order is the expected order, so one
    // comparison serves all four keys.
    auto value = [&](const fh::FileEntry& e) -> std::string {
        char text[64];
        if (strcmp(key, "NAME") == 0) {
            return e.name;
        }
        if (strcmp(key, "TYPE") == 0) {
            const char* dot = strchr(e.name, '.');
            return dot != nullptr ? dot : "";
        }
        if (strcmp(key, "DATE") == 0) {
            // Fixed widths with leading zeros make text order equal time order: year 95, month 3,
            // day 7 starts with 0950307.
            snprintf(text, sizeof text, "%03u%02u%02u%02u%02u%02u", e.year, e.month, e.day, e.hour,
                     e.minute, e.second);
            return text;
        }
        // This is the -SIZE case, largest first. Subtracting the size from 2^40 makes larger files
        // give smaller numbers: 1024 becomes 1099511626752, ahead of 1099511627775 for size 1. The
        // sizes made here stay far below 2^40, so no minus sign upsets the text order.
        snprintf(text, sizeof text, "%020lld", static_cast<long long>(-e.size + (1LL << 40)));
        return text;
    };
    for (int i = 1; i < fh::entry_count; ++i) {
        const fh::FileEntry& a = fh::file_table[i - 1];
        const fh::FileEntry& b = fh::file_table[i];
        // Comparing neighbours is enough to prove the whole list ordered. Entries with equal
        // values pass in either order, so the sequence among ties is not checked.
        if (group_of(a) > group_of(b) || (group_of(a) == group_of(b) && value(a) > value(b))) {
            return false;
        }
    }
    return true;
}

void BM_SortGroup(benchmark::State& state, const char* key)
{
    for (auto _ : state) {
        use_table();
        snprintf(fh::sort_spec, sizeof fh::sort_spec, "%s", key);
        snprintf(fh::grouping_spec, sizeof fh::grouping_spec, "%s", GROUPING);
        auto start = Clock::now();
        // The timed part clears the old grouping, sorts, then groups; restoring the table and
        // setting the two specs stay outside the clock.
        fh::clear_grouped();
        fh::sort_file_table();
        fh::group_file_table();
        double t = seconds_since(start);
        state.SetIterationTime(t);
        times[key].push_back(t);
    }
    // Looks at the table as the last iteration left it, and a later repetition overwrites the
    // verdict of an earlier one.
    ordered[key] = check_order(key);
}

void BM_PlainSort(benchmark::State& state)
{
    for (auto _ : state) {
        use_table();
        auto start = Clock::now();
        std::sort(table.begin(), table.end(),
                  [](const fh::FileEntry& a, const fh::FileEntry& b) { return strcmp(a.name, b.name) < 0; });
        double t = seconds_since(start);
        state.SetIterationTime(t);
        times["plain"].push_back(t);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!fhbench::start_benchmarks(argc, argv, false)) {
        return 1;
    }
    make_table();
    for (const char* key : KEYS) {
        // The iteration count is left to the library, so times can hold more than five values per
        // key, and the summary's median is taken over all of them.
        benchmark::RegisterBenchmark((std::string("sort_group/") + key).c_str(), BM_SortGroup, key)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(5)
                ->DisplayAggregatesOnly(true);
    }
    benchmark::RegisterBenchmark("sort_group/plain_std_sort_by_name", BM_PlainSort)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->DisplayAggregatesOnly(true);
    fhbench::run_benchmarks();
    printf("\nSort + group of %d entries (%d directories), GROUPING=%s, median per run:\n", ENTRIES,
           DIRECTORIES, GROUPING);
    const double plain = fhbench::median(times["plain"]);
    for (const char* key : KEYS) {
        // A key without times was not run, for example because a filter left it out, and gets no
        // line.
        if (times.count(key) == 0) {
            continue;
        }
        double t = fhbench::median(times[key]);
        // A median of 10 ms prints as 305 ns/entry, since it is divided by 32,767 entries.
        printf("  SORT=%-6s %7.2f ms  %6.0f ns/entry  %5.1fx a plain sort by name%s\n", key, 1e3 * t,
               1e9 * t / ENTRIES, plain > 0 ? t / plain : 0, ordered[key] ? "" : "  WRONG ORDER");
    }
    if (plain > 0) {
        printf("  std::sort by name alone: %.2f ms\n", 1e3 * plain);
    }
    return 0;
}
