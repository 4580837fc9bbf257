// DF\DATVU.EXE: a data file as a table, started with the link text; the
// activated line holds FILE SHOW and the DOS path of the file. One row per
// observation, one column per field; the field names and the observation
// numbers stay in place while the rest scrolls, and only the observations
// on the screen are read.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/prompt.h"
#include "console/screen.h"
#include "frame/host_link.h"
#include "frame/module_main.h"
#include "platform/dos_files.h"
#include "platform/session.h"
#include "siblings/common/sibling_main.h"
#include "siblings/common/status_line.h"
#include "siblings/datafile/data_file.h"
#include "siblings/datafile/data_open.h"

namespace fh {
namespace {

constexpr int STATUS_ROW = 2;
constexpr int NAMES_ROW = 3;
constexpr int FIRST_ROW = 4;
constexpr int COLUMNS = 80;
// A column is never wider than this: a longer name is cut.
constexpr int COLUMN_MAX = 24;
// At most this many columns fit: each takes a character and a blank.
constexpr int FIELDS_SHOWN_MAX = COLUMNS / 2;
// The status row's columns where it has room: the path, the observation,
// and the current field's name, which fill the row at these widths.
constexpr int PATH_WIDTH = 28;
constexpr int PLACE_WIDTH = 26;
constexpr int NAME_SHOWN_MAX = 12;
constexpr char KEY_HELP[] =
        " \x18\x19\x1b\x1a Cell  PgUp PgDn  Tab Shift-Tab Fields  Home End  :Observation  Esc Quit";

struct Table {
    OpenDataFile data;
    std::string path;
    int64_t top = 0, row = 0; // the observation on the first row, and the current one
    int left = 0, column = 0; // the field in the first column, and the current one
    // The page as read: values[r * FIELDS_SHOWN_MAX + k] is field left + k
    // of observation top + r.
    std::vector<double> values;
    std::vector<int> widths; // of the fields from `left` that fit
    int number_width = 0;    // of the observation numbers
    bool unreadable = false;
};

Table table;

int text_rows()
{
    return std::max(bottom_row() - FIRST_ROW, 1);
}

int64_t observations()
{
    return table.data.file.observations;
}

int field_count()
{
    return static_cast<int>(table.data.file.fields.size());
}

int64_t rows_on_page()
{
    return std::min<int64_t>(text_rows(), std::max<int64_t>(observations() - table.top, 0));
}

int fields_read()
{
    return std::min(FIELDS_SHOWN_MAX, field_count() - table.left);
}

// Reads the observations of the page, the fields from `left` on that can
// fit: one read for each row.
void read_page()
{
    table.values.assign(static_cast<size_t>(text_rows()) * FIELDS_SHOWN_MAX, 0.0);
    table.unreadable = false;
    for (int64_t r = 0; r < rows_on_page(); ++r) {
        double* row = table.values.data() + r * FIELDS_SHOWN_MAX;
        if (!read_values(table.data.reader, table.data.file, table.top + r, table.left,
                         fields_read(), row)) {
            table.unreadable = true;
        }
    }
}

double page_value(int64_t r, int k)
{
    return table.values[static_cast<size_t>(r * FIELDS_SHOWN_MAX + k)];
}

// The widths of the columns that fit from `left` on, each as wide as its
// name or its widest value on the page.
void lay_out()
{
    table.widths.clear();
    int x = table.number_width;
    for (int k = 0; k < fields_read(); ++k) {
        int width = static_cast<int>(table.data.file.fields[table.left + k].name.size());
        for (int64_t r = 0; r < rows_on_page(); ++r) {
            width = std::max(width, static_cast<int>(value_text(page_value(r, k)).size()));
        }
        width = std::clamp(width, 1, COLUMN_MAX);
        if (x + 1 + width > COLUMNS && k > 0) {
            break;
        }
        table.widths.push_back(std::min(width, COLUMNS - x - 1));
        x += 1 + width;
    }
}

// Moves the page so that the current cell is on it, and reads it.
void follow_cell()
{
    table.row = std::clamp<int64_t>(table.row, 0, std::max<int64_t>(observations() - 1, 0));
    table.column = std::clamp(table.column, 0, std::max(field_count() - 1, 0));
    if (table.row < table.top) {
        table.top = table.row;
    } else if (table.row >= table.top + text_rows()) {
        table.top = table.row - text_rows() + 1;
    }
    table.left = std::min(table.left, table.column);
    read_page();
    lay_out();
    while (table.column >= table.left + static_cast<int>(table.widths.size())) {
        ++table.left;
        read_page();
        lay_out();
    }
}

void write_cut(const std::string& text, int width, bool right, int colour, int row, int x)
{
    std::string cell(static_cast<size_t>(width), ' ');
    std::string shown = text.substr(0, static_cast<size_t>(width));
    cell.replace(right ? cell.size() - shown.size() : 0, shown.size(), shown);
    write_at(cell.data(), width, colour, row, x);
}

void show_names()
{
    clear_row(NAMES_ROW, COLOUR_STATUS);
    write_cut("Obs", table.number_width, true, COLOUR_STATUS, NAMES_ROW, 1);
    int x = table.number_width + 2;
    for (size_t k = 0; k < table.widths.size(); ++k) {
        int field = table.left + static_cast<int>(k);
        int colour = field == table.column ? COLOUR_HIGHLIGHT : COLOUR_STATUS;
        // Names stand over their numbers, at the right.
        write_cut(table.data.file.fields[field].name, table.widths[k], true, colour, NAMES_ROW, x);
        x += table.widths[k] + 1;
    }
}

void show_rows()
{
    for (int r = 0; r < text_rows(); ++r) {
        int screen_row = FIRST_ROW + r;
        clear_row(screen_row);
        if (r >= rows_on_page()) {
            continue;
        }
        int64_t n = table.top + r;
        write_cut(std::to_string(n + 1), table.number_width, true, COLOUR_STATUS, screen_row, 1);
        int x = table.number_width + 2;
        for (size_t k = 0; k < table.widths.size(); ++k) {
            double value = page_value(r, static_cast<int>(k));
            bool current = n == table.row && table.left + static_cast<int>(k) == table.column;
            int colour = current             ? COLOUR_CURSOR_ROW
                         : is_missing(value) ? COLOUR_HINT
                                             : COLOUR_NORMAL;
            write_cut(value_text(value), table.widths[k], true, colour, screen_row, x);
            x += table.widths[k] + 1;
        }
    }
}

void show_status()
{
    char where[96];
    if (observations() == 0) {
        snprintf(where, sizeof where, "No observations");
    } else {
        snprintf(where, sizeof where, "Observation %lld of %lld",
                 static_cast<long long>(table.row + 1), static_cast<long long>(observations()));
    }
    const std::string& name = table.data.file.fields[table.column].name;
    char place[192];
    snprintf(place, sizeof place, "%-*s Field %d: %.*s", PLACE_WIDTH, where, table.column + 1,
             NAME_SHOWN_MAX, name.c_str());
    std::string status = status_text(table.path, PATH_WIDTH, place, COLUMNS);
    clear_row(STATUS_ROW, COLOUR_STATUS);
    write_at(status.data(), static_cast<int>(status.size()), COLOUR_STATUS, STATUS_ROW, 1);
}

void show_page()
{
    follow_cell();
    show_names();
    show_rows();
    show_status();
    if (table.unreadable) {
        show_bottom_message(" Some observations could not be read: they show as 0");
    } else {
        clear_row(bottom_row(), COLOUR_STATUS);
        write_at(KEY_HELP, static_cast<int>(sizeof KEY_HELP - 1), COLOUR_STATUS, bottom_row(), 1);
    }
    park_cursor();
}

void go_to_observation()
{
    char answer[16];
    clear_row(bottom_row());
    set_cursor(bottom_row(), 1);
    current_colour = COLOUR_NORMAL;
    answer[0] = '\0';
    if (!prompt_line(" Go to observation: ", answer, 12, Field::TEXT) || answer[0] == '\0') {
        return;
    }
    char* end = nullptr;
    long long n = strtoll(answer, &end, 10);
    if (*end != '\0' || n < 1 || n > observations()) {
        char text[96];
        snprintf(text, sizeof text, " Type an observation number from 1 to %lld",
                 static_cast<long long>(observations()));
        show_bottom_message(text);
        read_keyboard("");
        return;
    }
    table.row = n - 1;
    table.top = std::max<int64_t>(table.row - text_rows() / 2, 0);
}

// One key; false when it leaves the table.
bool act_on(int key)
{
    int64_t page = text_rows();
    switch (key) {
    case KEY_DOWN: ++table.row; break;
    case KEY_UP: table.row -= table.row > 0 ? 1 : 0; break;
    case KEY_RIGHT: ++table.column; break;
    case KEY_LEFT: table.column -= table.column > 0 ? 1 : 0; break;
    case KEY_PAGE_DOWN:
        table.row += page;
        table.top += page;
        table.top = std::min(table.top, std::max<int64_t>(observations() - page, 0));
        break;
    case KEY_PAGE_UP:
        table.row = std::max<int64_t>(table.row - page, 0);
        table.top = std::max<int64_t>(table.top - page, 0);
        break;
    case KEY_TAB: {
        int shown = std::max(static_cast<int>(table.widths.size()), 1);
        table.column = std::min(table.column + shown, field_count() - 1);
        // A field already on the screen keeps the screen as it is.
        if (table.column >= table.left + shown) {
            table.left = table.column;
        }
        break;
    }
    case KEY_BACK_TAB:
        table.column =
                std::max(table.column - std::max(static_cast<int>(table.widths.size()), 1), 0);
        table.left = table.column;
        break;
    case KEY_HOME:
        table.row = table.top = 0;
        table.column = table.left = 0;
        break;
    case KEY_END:
        table.row = observations() - 1;
        table.top = std::max<int64_t>(observations() - page, 0);
        break;
    case ':':
    case 'g':
    case 'G': go_to_observation(); break;
    case KEY_ESC:
    case KEY_ENTER:
    case KEY_F7:
    case KEY_F8:
    case 'q':
    case 'Q': return false;
    default: break;
    }
    return true;
}

int show_table(const std::string& path)
{
    if (!open_data_file(path.c_str(), table.data)) {
        return 1;
    }
    if (field_count() == 0) {
        message_wait_key(" %s holds no fields to show!", path.c_str());
        return 1;
    }
    table.path = path;
    table.number_width = std::max(3, static_cast<int>(std::to_string(observations()).size()));
    show_header("");
    do {
        show_page();
    } while (act_on(read_keyboard(KEY_HELP)));
    return 0;
}

} // namespace
} // namespace fh

int main(int argc, char** argv)
{
    fh::sibling_start("DATVU", argc, argv);
    std::string path = fh::activated_path("FILE SHOW");
    fh::session_exit(fh::show_table(path));
}
