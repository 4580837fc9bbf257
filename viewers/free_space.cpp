#include "viewers/free_space.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "browser/browse_screen.h"
#include "console/screen.h"
#include "frame/host_link.h"
#include "frame/module_main.h"
#include "platform/dos_files.h"
#include "viewers/show_file.h"

namespace fh {
namespace {

// The width of a number column: eleven, or as wide as the widest number,
// so that every number still ends under its heading's word.
constexpr int NUMBER_WIDTH = 11;

// The drive letters A: to Z:.
constexpr int DRIVE_LETTERS = 26;

// The graph command with its specifications, and the closing instruction.
constexpr const char* TAIL_LINES[] = {
        "DIAGR FREE / VARS=Disk,Used,Free TYPE=%AVBAR GAP=0.2,0.15,0.15 YLABEL=%",
        "YSCALE=0(50)100,110:? SHADING=1,2 PEN=[Times(20)][WHITE] XDIV=20,125,5",
        "HEADER=[Times(25)],Disk_space_usage: FH=[Swiss(12)][CYAN],FH,600,10",
        "COLORS=[/BLUE] NAMES=[Times(20)],1 LINETYPE=[WHITE] TEXT=FH MODE=VGA",
        "VALUES=[Times(15)],###.#%,-.4",
        "           ...*..........to see the graph!",
};

int digits(uint64_t n)
{
    int count = 1;
    for (; n >= 10; n /= 10) {
        ++count;
    }
    return count;
}

std::string printed(const char* format, auto... values)
{
    char text[160];
    snprintf(text, sizeof text, format, values...);
    return text;
}

// The floppy drives A: and B: are asked only when the current path is on
// them: elsewhere asking would spin an empty drive.
bool drive_wanted(int drive)
{
    return drive > 1 || data_path[0] == 'A' + drive;
}

// Every mounted drive that answers; one that is not ready is left out.
std::vector<DriveSpace> drives_answering()
{
    std::vector<DriveSpace> drives;
    for (int drive = 0; drive < DRIVE_LETTERS; ++drive) {
        if (!drive_wanted(drive)) {
            continue;
        }
        DosDiskSpace space;
        bool not_ready = false;
        int rc = watching_hard_error(not_ready, [&] { return dos_disk_space(drive, space); });
        if (rc == DOS_OK && !not_ready) {
            drives.push_back(
                    {static_cast<char>('A' + drive), space.total, space.used, space.available});
        }
    }
    return drives;
}

} // namespace

std::vector<std::string> free_space_lines(const std::vector<DriveSpace>& drives)
{
    int width = NUMBER_WIDTH;
    for (const DriveSpace& d : drives) {
        width = std::max({width, digits(d.total), digits(d.used), digits(d.free)});
    }
    std::vector<std::string> lines{
            "           Load these lines...*..........", "DATA FREE",
            printed("     Disk%*s %*s %*s", width + 2, "Total", width, "Used", width, "Free")};
    for (const DriveSpace& d : drives) {
        double share = d.total == 0
                               ? 0.0
                               : 100.0 * static_cast<double>(d.free) / static_cast<double>(d.total);
        lines.push_back(printed("      %c:   %*" PRIu64 " %*" PRIu64 " %*" PRIu64 " (%2.1f%%)",
                                d.letter, width, d.total, width, d.used, width, d.free, share));
    }
    lines.emplace_back("");
    lines.insert(lines.end(), std::begin(TAIL_LINES), std::end(TAIL_LINES));
    return lines;
}

void free_space_report()
{
    clear_list_area();
    paint_totals();
    set_cursor(2, 1);
    FILE* report = create_temp_file();
    if (report == nullptr) {
        return;
    }
    for (const std::string& line : free_space_lines(drives_answering())) {
        fprintf(report, "%s\n", line.c_str());
    }
    bool written = ferror(report) == 0;
    written = fclose(report) == 0 && written;
    if (written) {
        launch_sibling("SHOW " + temp_file(), "!TEXVU.EXE");
    } else {
        message_wait_key(" Could not write temporary file %s!", temp_file().c_str());
    }
    delete_temp_file();
    clear_list_area();
}

} // namespace fh
