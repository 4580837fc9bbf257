// The picture viewer on a 640 x 480 picture, against chafa, in one run:
//   a  chafa on the same picture as a PNG, into the cells the viewer's
//      picture takes (64 x 24 of an 80 x 25 screen), 16 colours and the
//      upper and lower half blocks alone, as the viewer draws;
//   b  chafa as above with its own choice of symbols;
//   c  tavik --program 'D\PICVU.EXE' DIAGR FILE C:\CARD.SPX, to the picture
//      and its status row on the terminal (tavik's own start included);
//   d  tavik FH ? to its usage text: what c pays for tavik's start.
// All on an 80 x 25 pseudo-terminal; the repetitions take turns. Without
// chafa on PATH, a and b are left out.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "tools/sample_formats.h"

namespace {

using fhbench::Clock;
using fhbench::median;
using fhbench::ms;
using std::chrono::seconds;

// Handed to as_rounds, so each of the registered benchmarks gets this many turns, not all of them
// together.
constexpr int REPETITIONS = 9;
constexpr int ROWS = 25, COLUMNS = 80;
constexpr int WIDTH = 640, HEIGHT = 480;
// Columns by rows for chafa's --size. With half blocks a cell shows two pixels, one above the
// other, so 64x24 cells give 64 x 48 pixels: the 4:3 of 640 x 480, with 10 x 10 picture pixels to
// each.
constexpr const char* PICTURE_AREA = "64x24";
// Text on the viewer's screen that stops the clock. It has to match what the viewer prints, or
// every run waits until BOUND and fails.
constexpr const char* VIEWER_UP = "Esc Enter: back";
// The longest wait for one program, whether for its marker or for its end.
constexpr auto BOUND = seconds(60);

// The 16 colours as the terminal's palette gives them.
constexpr unsigned char PALETTE[16][3] = {
        {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
        {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
        {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
        {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

// Paths that main fills in before any benchmark runs; dir, state and png all lie under root, so
// they go when root is removed.
struct Files {
    std::string root, dir, state, png;
};

Files files;

// Wall times in seconds, one for each run that succeeded. A failed run adds nothing, so no -1 gets
// into a median.
struct Samples {
    std::vector<double> chafa_half, chafa_own, picvu, tavik_start;
};

Samples samples;

// Draws the test card pixel by pixel as an RGB PNG, the form in which chafa gets the picture.
bool write_png(const std::string& path)
{
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // A null info stops the test before png_jmpbuf could be given a null png. When a libpng call
    // below fails, it jumps back here with a nonzero value, ok becomes false and the clean-up
    // still runs.
    bool ok = info != nullptr && setjmp(png_jmpbuf(png)) == 0;
    if (ok) {
        png_init_io(png, out);
        png_set_IHDR(png, info, WIDTH, HEIGHT, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(3 * WIDTH);
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                int c = fhsamples::picture_pixel(fhsamples::PictureKind::CARD, WIDTH, HEIGHT, x, y);
                // The pixel is a colour number that indexes PALETTE, so it must lie in 0 to 15. A
                // row is 3 * 640 = 1920 bytes; x = 639 fills the last three, 1917 to 1919.
                memcpy(&row[static_cast<size_t>(3 * x)], PALETTE[c], 3);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    // fclose stands first so that the file is closed after a failure too. It also writes out what
    // is still buffered, so a full disk can show up only here.
    return fclose(out) == 0 && ok;
}

// The shell's own lookup, by exit status alone. The name goes into the command line unquoted, so
// it must be one plain word.
bool on_path(const char* name)
{
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

// Starts argv on the pty and waits for `marker` (nullptr: for its end);
// the seconds it took, or -1. A program still running is left in `child`.
double start_until(const std::vector<std::string>& argv, const char* marker,
                   fhbench::PtyChild& child)
{
    // Taken before the spawn, so that starting the process counts in the result.
    auto start = Clock::now();
    if (!fhbench::spawn_on_pty(argv, {}, ROWS, COLUMNS, child)) {
        return -1;
    }
    std::string seen;
    if (marker != nullptr) {
        // The deadline counts from the start, not from the end of the spawn. The program is still
        // running afterwards, and the caller has to end it with end_pty_child.
        return fhbench::drain(child.fd, start + BOUND, seen, marker) ? fhbench::seconds_since(start)
                                                                     : -1;
    }
    int status = 0;
    bool ended = fhbench::reap(child.pid, child.fd, BOUND, status);
    close(child.fd);
    // Without a marker the program must also have exited with 0; one that printed something and
    // then failed gives -1.
    return ended && fhbench::exited_with(status, 0) ? fhbench::seconds_since(start) : -1;
}

void chafa_runs(benchmark::State& state, std::vector<std::string> options, std::vector<double>& out)
{
    std::vector<std::string> argv = {"chafa",     "--size", PICTURE_AREA, "--colors", "16",
                                     "--animate", "off",    "--format",   "symbols"};
    argv.insert(argv.end(), options.begin(), options.end());
    // The picture comes last, after the options that tell the two chafa runs apart.
    argv.push_back(files.png);
    fhbench::timed_runs(state, "chafa failed", [&] {
        fhbench::PtyChild child;
        double wall = start_until(argv, nullptr, child);
        if (wall >= 0) {
            out.push_back(wall);
        }
        return wall;
    });
}

void BM_ChafaHalfBlocks(benchmark::State& state)
{
    // Blank, full block and horizontal halves: the same shapes the viewer draws with, which makes
    // this the run that the target is measured against.
    chafa_runs(state, {"--symbols", "space+solid+hhalf"}, samples.chafa_half);
}

void BM_ChafaOwnSymbols(benchmark::State& state)
{
    chafa_runs(state, {}, samples.chafa_own);
}

void BM_Picvu(benchmark::State& state)
{
    fhbench::timed_runs(state, "D\\PICVU.EXE did not show the picture", [] {
        fhbench::PtyChild child;
        std::vector<std::string> argv = {fhbench::tavik_path(),
                                         "--state-dir",
                                         files.state,
                                         "--drive",
                                         "C=" + files.dir,
                                         "--cwd",
                                         "C:\\",
                                         "--program",
                                         "D\\PICVU.EXE",
                                         "DIAGR",
                                         "FILE",
                                         "C:\\CARD.SPX",
                                         "/",
                                         "MODE=VGA"};
        double wall = start_until(argv, VIEWER_UP, child);
        // Esc leaves the viewer, which must then exit with 0. This call comes first in the
        // condition so that the child is ended even when the marker never came; its time is not in
        // wall.
        if (!fhbench::end_pty_child(child, "\033", 0) || wall < 0) {
            return -1.0;
        }
        samples.picvu.push_back(wall);
        return wall;
    });
}

void BM_TavikStart(benchmark::State& state)
{
    fhbench::timed_runs(state, "tavik FH ? did not show its usage", [] {
        fhbench::PtyChild child;
        std::vector<std::string> argv = {fhbench::tavik_path(), "--state-dir", files.state, "FH",
                                         "?"};
        double wall = start_until(argv, "Usage: FH", child);
        // Enter leaves the usage text, and here the expected exit status is 1, not 0.
        if (!fhbench::end_pty_child(child, "\r", 1) || wall < 0) {
            return -1.0;
        }
        samples.tavik_start.push_back(wall);
        return wall;
    });
}

void print_summary(bool chafa)
{
    const double picvu = median(samples.picvu), start = median(samples.tavik_start);
    printf("\nA %dx%d picture (the test card), 80x25 pseudo-terminal, medians of %zu runs:\n",
           WIDTH, HEIGHT, samples.picvu.size());
    // Without chafa its two sample lists are empty, so their medians are taken only inside these
    // branches.
    if (chafa) {
        printf("  %-58s %8.2f ms\n", "a  chafa, 16 colours, half blocks, 64x24",
               ms(median(samples.chafa_half)));
        printf("  %-58s %8.2f ms\n", "b  chafa, 16 colours, its own symbols, 64x24",
               ms(median(samples.chafa_own)));
    }
    printf("  %-58s %8.2f ms\n", "c  tavik --program D\\PICVU.EXE, to the picture painted",
           ms(picvu));
    printf("  %-58s %8.2f ms\n", "d  tavik FH ?, usage text (the start c pays)", ms(start));
    if (chafa) {
        double a = median(samples.chafa_half), b = median(samples.chafa_own);
        printf("\n  c/a = %.2f (target <= 1)   %s\n", picvu / a, picvu <= a ? "met" : "NOT MET");
        printf("  c/b = %.2f\n", picvu / b);
        // With c = 30 ms, d = 20 ms and a = 40 ms, c/a is 0.75 and this is 0.25.
        printf("  (c - d)/a = %.2f: the viewer's own part\n", (picvu - start) / a);
    } else {
        printf("\n  chafa is not on PATH: the comparison is left out\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A write to a pipe whose reader has gone then returns an error instead of killing the
    // benchmark.
    signal(SIGPIPE, SIG_IGN);
    if (!fhbench::start_benchmarks(argc, argv, true)) {
        return 1;
    }
    files.root = fhbench::make_temp_dir_removed_at_exit("fh-picvu");
    files.dir = files.root + "/c";
    files.state = files.root + "/state";
    files.png = files.root + "/card.png";
    fhsamples::GraphicsSample card;
    card.mode = 18;
    // An empty root is tested first, so the paths built from it above are never used in that case.
    // The directories must exist before CARD.SPX is written into one of them.
    if (files.root.empty() || !fhbench::make_dirs({files.dir, files.state}) ||
        !fhbench::write_file(files.dir + "/CARD.SPX", fhsamples::encode_graphics(card)) ||
        !write_png(files.png)) {
        fprintf(stderr, "cannot write the pictures under %s\n", files.root.c_str());
        return 1;
    }
    // Asked once, so that the benchmarks registered and the lines of the summary agree.
    bool chafa = on_path("chafa");
    std::vector<benchmark::internal::Benchmark*> marks;
    if (chafa) {
        marks.push_back(
                benchmark::RegisterBenchmark("picvu/chafa_half_blocks", BM_ChafaHalfBlocks));
        marks.push_back(
                benchmark::RegisterBenchmark("picvu/chafa_own_symbols", BM_ChafaOwnSymbols));
    }
    marks.push_back(benchmark::RegisterBenchmark("picvu/picvu", BM_Picvu));
    marks.push_back(benchmark::RegisterBenchmark("picvu/tavik_start", BM_TavikStart));
    fhbench::as_rounds(marks, REPETITIONS);
    fhbench::run_benchmarks();
    print_summary(chafa);
    return 0;
}
