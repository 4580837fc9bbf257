// How long M of 10,000 marked files takes within one file system, against
// mv of the same files, in one run:
//   a  mv -t DST SRC/..., fork and exec included;
//   b  tavik FH on C:\SRC, every file marked and moved to C:\DST, then F8;
//   c  tavik FH on C:\SRC and F8 alone: the start, the list and the end
//      that b pays besides the move itself.
// The files go back to SRC (untimed) after every move; the repetitions are
// interleaved, so that a noisy neighbour slows all of them alike.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>

#include "bench/bench_support.h"

namespace {

using fhbench::median;
using fhbench::ms;

// FH_MOVE_FILES=N for another count.
int files_count()
{
    const char* text = getenv("FH_MOVE_FILES");
    return text != nullptr && atoi(text) > 0 ? atoi(text) : 10'000;
}

const int FILES = files_count();
constexpr int REPETITIONS = 5;

struct Tree {
    std::string root; // removed at exit
    std::string dir;  // mounted as C:
    std::string state, src, dst;
    std::vector<std::string> names;
};

Tree tree;

bool make_tree()
{
    tree.root = fhbench::make_temp_dir_removed_at_exit("fh-move");
    tree.dir = tree.root + "/c";
    tree.state = tree.root + "/state";
    tree.src = tree.dir + "/SRC";
    tree.dst = tree.dir + "/DST";
    if (tree.root.empty() || !fhbench::make_dirs({tree.dir, tree.state, tree.src, tree.dst})) {
        return false;
    }
    return fhbench::write_small_files(tree.src, FILES, tree.names);
}

int count_in(const std::string& dir)
{
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            n += e->d_name[0] != '.' ? 1 : 0;
        }
        closedir(d);
    }
    return n;
}

// Every file in DST and none left in SRC; then all of them back, untimed.
bool moved_and_put_back()
{
    if (count_in(tree.dst) != FILES || count_in(tree.src) != 0) {
        return false;
    }
    for (const std::string& name : tree.names) {
        if (rename((tree.dst + "/" + name).c_str(), (tree.src + "/" + name).c_str()) != 0) {
            return false;
        }
    }
    return true;
}

bool run_mv(double& wall)
{
    std::vector<std::string> argv = {"mv", "-t", tree.dst};
    for (const std::string& name : tree.names) {
        argv.push_back(tree.src + "/" + name);
    }
    fhbench::RunResult r;
    bool ok = fhbench::run_expecting(argv, 0, r);
    wall = r.wall_s;
    return ok && moved_and_put_back();
}

bool run_tavik(const char* keys, bool moves, double& wall)
{
    std::vector<std::string> argv = fhbench::tavik_fh_argv(tree.state, tree.dir, keys);
    argv.emplace_back("C:\\SRC");
    fhbench::RunResult r;
    bool ok = fhbench::run_expecting(argv, 1, r);
    wall = r.wall_s;
    return ok && (!moves || moved_and_put_back());
}

constexpr const char* MOVE_KEYS = "x<F2>+M\\DST<ENTER>x<F8>";
constexpr const char* LIST_KEYS = "x<F8>";

} // namespace

int main()
{
    if (!fhbench::start_spawner()) {
        fprintf(stderr, "cannot start the helper that runs mv\n");
        return 1;
    }
    if (!make_tree()) {
        fprintf(stderr, "cannot write the files under %s: %s\n", tree.root.c_str(),
                strerror(errno));
        return 1;
    }
    std::vector<double> a, b, c;
    double wall = 0;
    // One of each first, untimed: the programs and the directory are cached.
    if (!run_mv(wall) || !run_tavik(MOVE_KEYS, true, wall) || !run_tavik(LIST_KEYS, false, wall)) {
        fprintf(stderr, "a first run failed\n");
        return 1;
    }
    for (int i = 0; i < REPETITIONS; ++i) {
        if (!run_mv(wall)) {
            fprintf(stderr, "mv failed\n");
            return 1;
        }
        a.push_back(wall);
        if (!run_tavik(MOVE_KEYS, true, wall)) {
            fprintf(stderr, "the move through tavik failed\n");
            return 1;
        }
        b.push_back(wall);
        if (!run_tavik(LIST_KEYS, false, wall)) {
            fprintf(stderr, "tavik on the list alone failed\n");
            return 1;
        }
        c.push_back(wall);
    }
    const double ma = median(a), mb = median(b), mc = median(c);
    printf("Moving %d marked files of 1 to 64 KiB within one file system, medians of %d runs:\n",
           FILES, REPETITIONS);
    printf("  %-52s %8.1f ms\n", "a  mv -t DST SRC/...", ms(ma));
    printf("  %-52s %8.1f ms\n", "b  tavik FH C:\\SRC, all marked, M \\DST, F8", ms(mb));
    printf("  %-52s %8.1f ms\n", "c  tavik FH C:\\SRC, F8 (start, list, end)", ms(mc));
    printf("\n  b/a = %.2f, (b - c)/a = %.2f (target <= 1.5)   %s\n", mb / ma, (mb - mc) / ma,
           mb / ma <= 1.5 ? "met" : "NOT MET");
    return 0;
}
