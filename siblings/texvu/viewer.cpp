/*
 * Shows one file a page at a time and moves over it by keys, with its state in the global view.
 * view_file opens the file, then loops: show_page scans as far as the page needs and paints it,
 * act_on turns one key into a new top line, shift or pattern, and the next turn paints the result.
 * Bytes go from the LineIndex through line_cells to screen cells, and searches compare folded
 * cells. Long scans and searches poll stop_now and keep the lines found until then. The fold table
 * must be built before the first pattern is folded.
 */
#include "siblings/texvu/viewer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "console/keyboard.h"
#include "console/pager.h"
#include "console/prompt.h"
#include "console/screen.h"
#include "frame/host_link.h"
#include "frame/module_main.h"
#include "frame/sheet.h"
#include "platform/dos_files.h"
#include "siblings/common/sibling_main.h"
#include "siblings/common/status_line.h"
#include "siblings/texvu/line_index.h"
#include "siblings/texvu/line_text.h"

namespace fh {
namespace {

constexpr int STATUS_ROW = 2;
constexpr int FIRST_TEXT_ROW = 3;
constexpr int COLUMNS = 80;
// Both the step of the left and right keys and the number of cells kept in sight before a match
// that search had to scroll to.
constexpr int SHIFT_STEP = 8;
constexpr int PATTERN_MAX = 60;
// The status row's columns where it has room: the path, then the lines shown.
constexpr int PATH_WIDTH = 40;
constexpr int PLACE_WIDTH = 24;
constexpr size_t HEAD_BYTES = 65536;
constexpr int COLOUR_MATCH = COLOUR_CURSOR_ROW;
constexpr char KEY_HELP[] =
        " \x18\x19 PgUp PgDn Home End \x1b\x1a  :Line/N%  /Find ?Back n N Again  +Load  Esc Quit";

// The shift and the matches of the pattern count screen cells, not file bytes, since tabs are
// expanded and UTF-8 is decoded before either is applied.
struct View {
    int handle = -1;
    std::string path;
    TextKind kind = TextKind::CP437;
    std::unique_ptr<LineIndex> index;
    uint64_t top = 0;    // the line on the first text row
    uint64_t shift = 0;  // columns scrolled off to the left
    std::string pattern; // folded, empty when nothing is searched
    bool forward = true; // the direction it was asked for in
};

View view;
unsigned char folded[256];

// The text ends above the bottom row, which is kept for key help, messages and questions: a bottom
// row of 25 gives 22 lines, on rows 3 to 24.
int text_rows()
{
    return bottom_row() - FIRST_TEXT_ROW;
}

void build_fold_table()
{
    for (int c = 0; c < 256; ++c) {
        char one[2] = {static_cast<char>(c), '\0'};
        upcase_name(one);
        folded[c] = static_cast<unsigned char>(one[0]);
    }
}

// One byte gives one byte, so a match position in folded text is also its column in the unfolded
// cells; show_line and search rely on this.
std::string fold(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(folded[static_cast<unsigned char>(c)]);
    }
    return out;
}

bool stop_now()
{
    return stop_requested();
}

// Line n must be known: the callers compare it with line_count first.
std::string cells_of(uint64_t n)
{
    std::string bytes;
    view.index->line(n, bytes);
    return line_cells(bytes, view.kind);
}

void show_line(int row, uint64_t n)
{
    clear_row(row);
    if (n >= view.index->line_count()) {
        return;
    }
    std::string cells = cells_of(n);
    if (cells.size() <= view.shift) {
        return;
    }
    std::string_view shown = std::string_view(cells).substr(view.shift, COLUMNS);
    write_at(shown.data(), static_cast<int>(shown.size()), COLOUR_NORMAL, row, 1);
    if (view.pattern.empty()) {
        return;
    }
    std::string text = fold(cells);
    // Going on one cell after a match, not after its end, marks overlapping matches too: AA in AAA
    // colours all three cells.
    for (size_t at = text.find(view.pattern); at != std::string::npos;
         at = text.find(view.pattern, at + 1)) {
        // Clips the match to the visible columns: with a shift of 8, a match at 5 of 6 cells runs
        // from 8 to 11, so its last 3 cells are painted from column 1.
        uint64_t from = std::max<uint64_t>(at, view.shift);
        uint64_t to = std::min<uint64_t>(at + view.pattern.size(), view.shift + COLUMNS);
        if (from < to) {
            write_at(cells.data() + from, static_cast<int>(to - from), COLOUR_MATCH, row,
                     static_cast<int>(from - view.shift) + 1);
        }
    }
}

void show_status()
{
    const LineIndex& index = *view.index;
    uint64_t count = index.line_count();
    uint64_t last = std::min<uint64_t>(view.top + static_cast<uint64_t>(text_rows()), count);
    char lines[96];
    if (count == 0) {
        snprintf(lines, sizeof lines, "%s", index.complete() ? "empty file" : "");
    } else {
        snprintf(lines, sizeof lines, "Lines %llu-%llu of %llu%s",
                 static_cast<unsigned long long>(view.top + 1),
                 static_cast<unsigned long long>(last), static_cast<unsigned long long>(count),
                 index.complete() ? "" : "+");
    }
    // The percentage needs the total, so it is -1, shown as nothing, until the scan is complete;
    // an empty file counts as 100, which also avoids dividing by zero.
    int percent = index.complete() ? (count == 0 ? 100 : static_cast<int>(100 * last / count)) : -1;
    char right[64];
    snprintf(right, sizeof right, "Col %llu  %s%s", static_cast<unsigned long long>(view.shift + 1),
             percent < 0 ? "" : std::to_string(percent).c_str(), percent < 0 ? "" : "%");
    char place[160];
    snprintf(place, sizeof place, "%-*s %s", PLACE_WIDTH, lines, right);
    std::string status = status_text(view.path, PATH_WIDTH, place, COLUMNS);
    clear_row(STATUS_ROW, COLOUR_STATUS);
    write_at(status.data(), static_cast<int>(status.size()), COLOUR_STATUS, STATUS_ROW, 1);
}

void show_key_help()
{
    clear_row(bottom_row(), COLOUR_STATUS);
    write_at(KEY_HELP, static_cast<int>(sizeof KEY_HELP - 1), COLOUR_STATUS, bottom_row(), 1);
}

void show_page()
{
    // The scan comes before the painting because show_line leaves a line that is not yet known
    // blank.
    view.index->reach(view.top + static_cast<uint64_t>(text_rows()), nullptr);
    for (int r = 0; r < text_rows(); ++r) {
        show_line(FIRST_TEXT_ROW + r, view.top + static_cast<uint64_t>(r));
    }
    show_status();
}

// The last top line that still fills the page, as far as the lines are known.
uint64_t last_top()
{
    uint64_t count = view.index->line_count();
    auto rows = static_cast<uint64_t>(text_rows());
    return count > rows ? count - rows : 0;
}

// Scans a page past n before clamping, or last_top would judge by too few lines. With 22 rows, n =
// 500 stays 500 once 522 lines are known, but becomes 488 in a file of 510 lines.
void go_to_line(uint64_t n)
{
    view.index->reach(n + static_cast<uint64_t>(text_rows()), nullptr);
    view.top = std::min(n, last_top());
}

void go_down(uint64_t lines)
{
    go_to_line(view.top + lines);
}

// Long work the user can stop; true when it ran to its end.
template <class Work> bool stoppable(Work work)
{
    show_bottom_message(" Working ... Esc stops");
    begin_stoppable_work();
    return work();
}

void go_to_end()
{
    bool whole = stoppable([] { return view.index->reach_end(stop_now); });
    view.top = last_top();
    // Painted here, not left to the main loop, so that the lines reached are on the screen while
    // the message waits for a key.
    show_page();
    if (!whole) {
        show_bottom_message(" Stopped: the lines after these are not yet counted");
        read_keyboard("");
    }
}

// A line number, or a percentage of the file's bytes with '%'.
void go_to_answer(const char* answer)
{
    char* end = nullptr;
    unsigned long long n = strtoull(answer, &end, 10);
    // Without a digit strtoull leaves end at the start; after the number only the string's end or
    // a single % is accepted, so 12x is refused.
    if (end == answer || (*end != '\0' && strcmp(end, "%") != 0)) {
        show_bottom_message(" Type a line number, or a percentage such as 50%");
        read_keyboard("");
        return;
    }
    if (*end == '%') {
        // Dividing before multiplying keeps a large size from overflowing, and the second term
        // restores the remainder: 50% of 250 bytes is 2 * 50 + 50 * 50 / 100 = 125.
        uint64_t offset = view.index->size() / 100 * std::min(n, 100ULL) +
                          view.index->size() % 100 * std::min(n, 100ULL) / 100;
        int64_t line = -1;
        stoppable([&] {
            line = view.index->line_at(offset, stop_now);
            return line >= 0;
        });
        go_to_line(line >= 0 ? static_cast<uint64_t>(line) : view.index->line_count());
        return;
    }
    stoppable([&] { return view.index->reach(n, stop_now); });
    // Typed line numbers start at 1 and the index's at 0; both 0 and 1 go to the first line.
    go_to_line(n > 0 ? n - 1 : 0);
}

enum class Found { LINE, NONE, STOPPED };

// The first line from `from` on (backward: down to 0) holding the pattern,
// and the column of its first match.
Found find_line(uint64_t from, bool forward, uint64_t& line, uint64_t& column)
{
    show_bottom_message(" Searching ... Esc stops");
    begin_stoppable_work();
    for (uint64_t n = from;; forward ? ++n : --n) {
        if (forward && !view.index->reach(n, stop_now)) {
            return Found::STOPPED;
        }
        if (n >= view.index->line_count()) {
            return Found::NONE;
        }
        size_t at = fold(cells_of(n)).find(view.pattern);
        if (at != std::string::npos) {
            line = n;
            column = at;
            return Found::LINE;
        }
        if (!forward && n == 0) {
            return Found::NONE;
        }
        // Lines already known need no scan in which reach would ask for a stop, so the loop asks
        // for itself every 1024 lines.
        if (n % 1024 == 0 && stop_now()) {
            return Found::STOPPED;
        }
    }
}

void search(bool forward, bool again)
{
    if (view.pattern.empty()) {
        show_bottom_message(" Nothing searched yet: / or ? asks for a text");
        read_keyboard("");
        return;
    }
    uint64_t line = 0, column = 0;
    Found found = Found::NONE;
    if (forward || view.top > 0) {
        found = find_line(forward ? view.top + (again ? 1 : 0) : view.top - 1, forward, line,
                          column);
    }
    if (found != Found::LINE) {
        show_page();
        show_bottom_message(found == Found::STOPPED ? " Search stopped"
                            : forward               ? " Not found below"
                                                    : " Not found above");
        read_keyboard("");
        return;
    }
    view.top = line;
    // The shift changes only when part of the match is out of sight: a match at column 100 moves
    // it from 0 to 92, which leaves 8 cells before the match.
    if (column < view.shift || column + view.pattern.size() > view.shift + COLUMNS) {
        view.shift = column > SHIFT_STEP ? column - SHIFT_STEP : 0;
    }
}

// Asks on the bottom row; false when Esc gave the question up.
bool ask(const char* question, char* answer, int width)
{
    clear_row(bottom_row());
    set_cursor(bottom_row(), 1);
    current_colour = COLOUR_NORMAL;
    answer[0] = '\0';
    bool given = prompt_line(question, answer, width, Field::TEXT);
    // An empty answer counts as giving up, so Enter alone at the find question keeps the earlier
    // pattern.
    return given && answer[0] != '\0';
}

void ask_pattern(bool forward)
{
    char answer[PATTERN_MAX + 1];
    if (ask(forward ? " Find: " : " Find backward: ", answer, PATTERN_MAX)) {
        view.pattern = fold(answer);
        view.forward = forward;
        search(forward, false);
    }
}

// The lines from the top one on go below the activated line, as the help
// pager loads its own.
void load_into_sheet()
{
    uint64_t n = view.top;
    // Each call hands over one line and moves n on; false at the file's end finishes the loading.
    // view.top itself does not move.
    load_lines_into_sheet(first_line + sheet_row, [&n](std::string& text) {
        view.index->reach(n, nullptr);
        if (n >= view.index->line_count()) {
            return false;
        }
        std::string cells = cells_of(n++);
        text = sheet_text(std::string_view(cells).substr(0, static_cast<size_t>(line_length)));
        return true;
    });
}

// One key; false when it leaves the viewer.
bool act_on(int key)
{
    // One line less than the page, so that a line of the old page stays in sight, but at least 1
    // so that the key still moves.
    auto page = static_cast<uint64_t>(std::max(text_rows() - 1, 1));
    switch (key) {
    case KEY_DOWN: go_down(1); break;
    case KEY_UP: view.top -= view.top > 0 ? 1 : 0; break;
    case KEY_PAGE_DOWN:
    case KEY_SPACE: go_down(page); break;
    case KEY_PAGE_UP: view.top -= std::min(view.top, page); break;
    case KEY_HOME:
        view.top = 0;
        view.shift = 0;
        break;
    case KEY_END: go_to_end(); break;
    case KEY_RIGHT: view.shift += SHIFT_STEP; break;
    case KEY_LEFT: view.shift -= std::min<uint64_t>(view.shift, SHIFT_STEP); break;
    case ':':
    case 'g':
    case 'G': {
        char answer[16];
        if (ask(" Go to line (or N%): ", answer, 12)) {
            go_to_answer(answer);
        }
        break;
    }
    case '/': ask_pattern(true); break;
    case '?': ask_pattern(false); break;
    case 'n': search(view.forward, true); break;
    // Reverses the direction for this search only: after a ? search, n keeps going up and N goes
    // down.
    case 'N': search(!view.forward, true); break;
    case '+': load_into_sheet(); break;
    case KEY_ESC:
    case KEY_F7:
    case KEY_F8:
    case 'q':
    case 'Q': return false;
    default: break;
    }
    return true;
}

// Opens the file, or says on the bottom row why it cannot be shown.
bool open_view(const char* dos_path)
{
    int64_t size = 0;
    if ((view.handle = open_shown_file(dos_path, size)) < 0) {
        return false;
    }
    view.path = dos_path;
    int handle = view.handle;
    view.index = std::make_unique<LineIndex>(
            [handle](uint64_t offset, char* buffer, size_t length) {
                // Seeks before every read, so other reads on the same handle, such as the one of
                // the head below, cannot shift the index's position. A failed seek returns -1,
                // which a Reader gives for an error.
                return dos_seek(handle, static_cast<int64_t>(offset))
                               ? dos_read(handle, buffer, length)
                               : -1L;
            },
            static_cast<uint64_t>(size));
    std::string head(static_cast<size_t>(std::min<int64_t>(size, HEAD_BYTES)), '\0');
    long n = dos_seek(handle, 0) ? dos_read(handle, head.data(), head.size()) : -1;
    // Cut to the bytes really read, or the zero filling would count as NULs and make a text file
    // binary.
    head.resize(static_cast<size_t>(std::max(n, 0L)));
    view.kind = text_kind(head);
    return true;
}

} // namespace

int view_file(const char* dos_path)
{
    if (!open_view(dos_path)) {
        return 1;
    }
    build_fold_table();
    show_header("");
    for (;;) {
        show_page();
        // Drawn after act_on has returned, this also replaces a message or question left on the
        // bottom row.
        show_key_help();
        park_cursor();
        if (!act_on(read_keyboard(KEY_HELP))) {
            break;
        }
    }
    dos_close(view.handle);
    return 0;
}

} // namespace fh
