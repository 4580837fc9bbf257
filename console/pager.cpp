#include "console/pager.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "console/keyboard.h"
#include "console/printing.h"
#include "console/screen.h"
#include "frame/host_link.h"
#include "frame/sheet.h"
#include "platform/dos_files.h"
#include "platform/session.h"

namespace fh {
namespace {

constexpr int REMARK_MAX = 254;

struct PagerState {
    int anchor = 0;    // window row of the activated line
    int row = 0;       // screen row of the last output line
    int load_line = 0; // first sheet line that loading fills
    FILE* remarks = nullptr;
    char remarks_name[128]{};
    int open_error = 0; // errno of a remarks file that could not be made
};

PagerState state;

void clear_area_below()
{
    scroll_up(window_rows - state.anchor + 1, state.anchor + 2, 1, bottom_row(), window_columns + 8,
              colour_table[COLOUR_HEADER]);
}

// Makes the remarks file anew; false when it cannot be made, in which case
// the lines are shown but cannot be loaded. The old one goes first and the
// new one is made exclusively: the temporary directory may be shared, and
// whatever appears at the name meanwhile (a link) is refused, never
// written through.
bool open_remarks()
{
    snprintf(state.remarks_name, sizeof state.remarks_name, "%sTAVIK.REM", temp_path);
    dos_delete(state.remarks_name);
    state.remarks = dos_fopen(state.remarks_name, "w+x");
    state.open_error = state.remarks == nullptr ? errno : 0;
    set_cursor(state.anchor + 1, 1);
    state.row = state.anchor + 1;
    current_colour = COLOUR_HEADER;
    clear_area_below();
    return state.remarks != nullptr;
}

void end_module_with_message(const char* text)
{
    current_colour = COLOUR_HIGHLIGHT;
    print_text(text);
    read_keyboard("");
    session_exit(0);
}

// Whether sheet line `n` can take a loaded line: one inside the sheet with
// nothing but blanks after the control column.
bool empty_sheet_line(int n)
{
    if (n >= line_count) {
        return false;
    }
    char line[256];
    read_sheet_line(line, n);
    return is_blank(line + 1, line_length - 1);
}

void load_remarks()
{
    if (state.remarks == nullptr) {
        snprintf(message_buffer, sizeof message_buffer, "\nCannot keep the lines in %s (%s)!",
                 state.remarks_name, strerror(state.open_error));
        current_colour = COLOUR_HIGHLIGHT;
        print_text(message_buffer);
        read_keyboard("");
        return;
    }
    rewind(state.remarks);
    load_lines_into_sheet(state.load_line, [](std::string& line) {
        char text[REMARK_MAX + 2];
        if (fgets(text, sizeof text, state.remarks) == nullptr) {
            return false;
        }
        text[strcspn(text, "\n")] = '\0';
        line = text;
        return true;
    });
}

} // namespace

// Each line goes into the next sheet line; a line that finds no empty one
// would be lost, so that alone says so and ends the module. A load that
// placed every line goes on in silence, whatever follows it on the sheet.
void load_lines_into_sheet(int first, const std::function<bool(std::string&)>& next)
{
    std::string text;
    for (int n = first; next(text); ++n) {
        if (!empty_sheet_line(n)) {
            end_module_with_message("\nNot enough empty lines!");
        }
        write_sheet_line(text.c_str(), n, 1);
    }
}

void pager_begin()
{
    if (state.remarks != nullptr) {
        fclose(state.remarks);
    }
    state = {};
    interruptible = 0;
    state.anchor = sheet_row;
    state.load_line = first_line + sheet_row;
    scroll_top = 2;
    open_remarks();
}

void pager_line(const char* text)
{
    print_text("\n");
    print_text(text);
    if (++state.row >= bottom_row()) {
        state.anchor -= 1;
    }
    if (state.remarks != nullptr) {
        fprintf(state.remarks, "%s\n", text);
        fflush(state.remarks); // a sibling module may read it while we wait
    }
}

void pager_end()
{
    print_text("\n");
    current_colour = COLOUR_STATUS;
    print_text("Load lines by '+'  |  Interrupt by ENTER!");
    int key = read_keyboard("");
    if (key == KEY_ENTER) {
        session_exit(0);
    }
    if (key == '+') {
        load_remarks();
    }
    if (state.remarks != nullptr) {
        fclose(state.remarks);
    }
    open_remarks();
}

} // namespace fh
