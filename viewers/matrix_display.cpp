#include "viewers/matrix_display.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "browser/browse_screen.h"
#include "console/keyboard.h"
#include "console/printing.h"
#include "console/screen.h"
#include "filelist/file_table.h"
#include "frame/host_link.h"
#include "frame/sheet.h"
#include "platform/child.h"
#include "platform/dos_files.h"
#include "viewers/show_file.h"

namespace fh {

namespace {

// The file is laid out in records of this many bytes up to the column labels.
constexpr int RECORD = 128;
// The heading record's offset, 128 * k, has to stay below 32768.
constexpr int HEADING_RECORD_MAX = 254;
// A label wider than a record is no label of the host's.
constexpr int LABEL_WIDTH_MAX = RECORD;
constexpr int HEADER_WORDS_MAX = 10;
constexpr int HEADER_WORDS_NEEDED = 7;
constexpr int TYPE_FULL = 0;
constexpr int TYPE_SYMMETRIC = 10;
constexpr int TYPE_DIAGONAL = 20;
// Above this magnitude a fixed mask would be wider than any screen column.
constexpr double FIXED_MASK_LIMIT = 1e10;
// "nan" has to fit a '#' column.
constexpr int NAN_WIDTH = 3;
constexpr const char* TEXT_VIEWER = "!TEXVU.EXE";

// The loaded matrix, kept from one display to the next; the buffers grow
// and shrink with each matrix and are never given back.
int matrix_rows, matrix_columns, row_label_width, column_label_width;
std::vector<double> matrix_data; // element (i, j) at j * m + i
std::vector<char> row_labels, column_labels;
// The row records as the file holds them, read in one piece.
std::vector<char> row_records;
char matrix_heading[RECORD];
std::string number_mask;
// Said under the heading when the file ends before its layout does: what
// lies past the end reads as 255 bytes, so those elements show as nan.
std::string cut_short_note;

// The listing being printed, and whether a write to it has failed.
FILE* listing;
bool listing_failed;

// Prints `text` (its own leading new line included) and waits for a key
// from the keyboard; the colour is normal again afterwards.
void refuse(int colour, const std::string& text)
{
    current_colour = colour;
    print_text(text.c_str());
    print_text("\nPress any key!");
    read_keyboard("");
    current_colour = COLOUR_NORMAL;
}

// A header number: an optional sign and decimal digits, within 16 bits.
bool header_number(const char* word, int& value)
{
    char* end = nullptr;
    errno = 0;
    long parsed = strtol(word, &end, 10);
    if (end == word || *end != '\0' || errno != 0 || parsed < INT16_MIN || parsed > INT16_MAX) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

struct Header {
    int m = 0, n = 0, k = 0, lr = 0, lc = 0, type = 0;
};

// The numbers of a header record that begins with the host's word, each
// within what the layout can hold; false for anything else.
bool read_header(char* record, Header& h)
{
    char* words[HEADER_WORDS_MAX];
    int count = split_words(record, words, HEADER_WORDS_MAX);
    if (count < 1 || strncmp(words[0], "MATRIX61", 8) != 0) {
        return false;
    }
    if (count < HEADER_WORDS_NEEDED) {
        return false;
    }
    int* fields[] = {&h.m, &h.n, &h.k, &h.lr, &h.lc, &h.type};
    for (int i = 0; i < HEADER_WORDS_NEEDED - 1; ++i) {
        if (!header_number(words[i + 1], *fields[i])) {
            return false;
        }
    }
    // The triangular layouts store row i's columns up to i: with more rows
    // than columns those lie outside the matrix.
    bool square_enough = h.type == TYPE_FULL || h.m <= h.n;
    return h.m >= 1 && h.n >= 1 && h.k >= 0 && h.k <= HEADING_RECORD_MAX && h.lr >= 0 &&
           h.lr <= LABEL_WIDTH_MAX && h.lc >= 0 && h.lc <= LABEL_WIDTH_MAX && square_enough;
}

// The columns of row i that the file stores.
void stored_columns(int type, int i, int n, int& first, int& last)
{
    switch (type) {
    case TYPE_FULL: first = 0, last = n - 1; break;
    case TYPE_DIAGONAL: first = i, last = i; break;
    default: first = 0, last = i; break;
    }
}

size_t stored_elements(const Header& h)
{
    size_t count = 0;
    for (int i = 0; i < h.m; ++i) {
        int first = 0, last = 0;
        stored_columns(h.type, i, h.n, first, last);
        count += static_cast<size_t>(last - first + 1);
    }
    return count;
}

// Reads `length` bytes from `offset`; what lies past the end reads as 255,
// so that a truncated file's elements come out as not-a-number values.
void read_filled(int handle, int64_t offset, char* buffer, size_t length)
{
    if (length == 0) {
        return; // a buffer of nothing may have no address
    }
    memset(buffer, 0xFF, length);
    if (dos_seek(handle, offset)) {
        dos_read(handle, buffer, length);
    }
}

// A control byte in a label would break the listing's lines.
void blank_controls(char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) < ' ') {
            text[i] = ' ';
        }
    }
}

bool make_room(const Header& h)
{
    try {
        matrix_data.assign(static_cast<size_t>(h.m) * static_cast<size_t>(h.n), 0.0);
        row_labels.resize(static_cast<size_t>(h.m) * static_cast<size_t>(h.lr));
        column_labels.resize(static_cast<size_t>(h.n) * static_cast<size_t>(h.lc));
        row_records.resize(row_labels.size() + stored_elements(h) * sizeof(double));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The bytes the header's layout takes, up to the last row's last element.
int64_t layout_size(const Header& h)
{
    return int64_t{RECORD} * (h.k + 1) + static_cast<int64_t>(column_labels.size()) +
           static_cast<int64_t>(row_records.size());
}

// The note for a file shorter than its layout, or "" for a whole one.
std::string cut_short(int handle, const std::string& path, const Header& h)
{
    DosFileStamp stamp;
    int64_t needed = layout_size(h);
    if (!dos_file_stamp(handle, stamp) || stamp.size >= needed) {
        return "";
    }
    return path + " is cut short (" + std::to_string(stamp.size) + " of " + std::to_string(needed) +
           " bytes): what lies past its end shows as nan";
}

// Everything after the header record, read into the loaded matrix.
void read_body(int handle, const Header& h)
{
    read_filled(handle, int64_t{RECORD} * h.k, matrix_heading, RECORD);
    matrix_heading[RECORD - 1] = '\0';
    for (char* c = matrix_heading; *c != '\0'; ++c) {
        if (static_cast<unsigned char>(*c) <= ' ') {
            *c = '\0';
            break;
        }
    }
    read_filled(handle, int64_t{RECORD} * (h.k + 1), column_labels.data(), column_labels.size());
    blank_controls(column_labels.data(), column_labels.size());

    // The rows follow the labels without gaps.
    read_filled(handle, int64_t{RECORD} * (h.k + 1) + static_cast<int64_t>(column_labels.size()),
                row_records.data(), row_records.size());
    const char* at = row_records.data();
    for (int i = 0; i < h.m; ++i) {
        std::copy_n(at, h.lr, row_labels.begin() + static_cast<ptrdiff_t>(i) * h.lr);
        at += h.lr;
        int first = 0, last = 0;
        stored_columns(h.type, i, h.n, first, last);
        for (int j = first; j <= last; ++j, at += sizeof(double)) {
            memcpy(&matrix_data[static_cast<size_t>(j) * h.m + i], at, sizeof(double));
        }
    }
    blank_controls(row_labels.data(), row_labels.size());
    if (h.type == TYPE_SYMMETRIC) {
        for (int i = 0; i < h.m; ++i) {
            for (int j = 0; j < i; ++j) {
                matrix_data[static_cast<size_t>(i) * h.m + j] =
                        matrix_data[static_cast<size_t>(j) * h.m + i];
            }
        }
    }
}

// The label of column `index`: leading blanks off, at most `width`
// characters, trailing blanks off.
std::string column_label(int width, int index)
{
    const char* label = column_labels.data() + static_cast<size_t>(index) * column_label_width;
    std::string text(label, static_cast<size_t>(column_label_width));
    text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
    if (text.size() > static_cast<size_t>(width)) {
        text.resize(static_cast<size_t>(width));
    }
    return text.erase(text.find_last_not_of(' ') + 1);
}

// `text` right-aligned in `width` and cut to it, then a blank.
void append_cell(std::string& line, const std::string& text, int width)
{
    size_t w = static_cast<size_t>(width);
    std::string cell = text.size() > w ? text.substr(0, w) : text;
    line.append(w - cell.size(), ' ').append(cell).push_back(' ');
}

bool open_output(const std::string& name)
{
    listing_failed = false;
    // Made new, never through a link: the old one was deleted just before.
    listing = dos_fopen(name.c_str(), "wx");
    if (listing == nullptr) {
        refuse(COLOUR_NORMAL, "\nCannot open output file/device " + name);
        return false;
    }
    return true;
}

void output_line(std::string text)
{
    text.erase(text.find_last_not_of(' ') + 1);
    print_text(("\n" + text).c_str());
    if (fputs(text.c_str(), listing) < 0 || fputs("\r\n", listing) < 0) {
        listing_failed = true;
    }
}

// True when the listing is whole and closed.
bool close_output(const std::string& name)
{
    bool failed = ferror(listing) != 0 || listing_failed;
    failed = fclose(listing) != 0 || failed;
    listing = nullptr;
    if (failed) {
        refuse(COLOUR_NORMAL, "\nCannot write output file/device " + name);
    }
    return !failed;
}

double element(int i, int j)
{
    return matrix_data[static_cast<size_t>(j) * matrix_rows + i];
}

int column_width()
{
    if (number_mask[0] != '%') {
        return static_cast<int>(number_mask.size());
    }
    // The first element's magnitude with a blank before it; and as wide as
    // the widest element, since the first alone could be narrower than the rest.
    std::string text;
    format_number(std::fabs(matrix_data[0]), number_mask, text);
    int width = static_cast<int>(text.size()) + 1;
    for (double x : matrix_data) {
        format_number(x, number_mask, text);
        width = std::max(width, static_cast<int>(text.size()));
    }
    return width;
}

void print_block(int first, int count, int width)
{
    std::string line(static_cast<size_t>(row_label_width) + 1, ' ');
    for (int j = first; j < first + count; ++j) {
        append_cell(line, column_label(width, j), width);
    }
    output_line(line);
    std::string text;
    for (int i = 0; i < matrix_rows; ++i) {
        line.assign(row_labels.data() + static_cast<size_t>(i) * row_label_width,
                    static_cast<size_t>(row_label_width));
        line.push_back(' ');
        for (int j = first; j < first + count; ++j) {
            if (format_number(element(i, j), number_mask, text) < 0) {
                text = std::string(static_cast<size_t>(width) - 1, ' ') + "-";
            }
            append_cell(line, text, width);
        }
        output_line(line);
    }
    output_line(" ");
}

// The loaded matrix in blocks of as many columns as `line_width` holds, on
// the screen and into the listing `name`; true when the listing is whole.
bool print_matrix(int line_width, const std::string& name)
{
    if (!open_output(name)) {
        return false;
    }
    output_line(matrix_heading);
    if (!cut_short_note.empty()) {
        output_line(cut_short_note);
    }
    int width = column_width();
    int per_block = std::clamp((line_width - row_label_width) / (width + 1), 1, matrix_columns);
    for (int first = 0; first < matrix_columns; first += per_block) {
        print_block(first, std::min(per_block, matrix_columns - first), width);
    }
    return close_output(name);
}

// 1 + the base-10 logarithm of `max` truncated toward zero, exact at the
// powers of ten: the number of integer digits from 1 on, 0 or less below 0.1.
int integer_digits(double max)
{
    int digits = 1;
    double power = 10;
    if (max >= 1) {
        while (max >= power) {
            ++digits;
            power *= 10;
        }
        return digits;
    }
    while (max <= 1 / power) {
        --digits;
        power *= 10;
    }
    return digits;
}

} // namespace

std::string matrix_path(const char* name)
{
    std::string path = strchr(name, ':') != nullptr ? name : std::string(data_path) + name;
    size_t length = strlen(name);
    const char* tail = length < 4 ? name + (length > 0 ? 1 : 0) : name + length - 4;
    if (strchr(tail, '.') == nullptr) {
        path += ".MAT";
    }
    return path;
}

int load_matrix(const char* name)
{
    std::string path = matrix_path(name);
    int handle = dos_open_read(path.c_str());
    if (handle < 0) {
        refuse(COLOUR_HINT, "\nMatrix file " + path + " not found!");
        return -1;
    }
    char record[RECORD + 1];
    read_filled(handle, 0, record, RECORD);
    record[RECORD] = '\0';
    Header h;
    if (!read_header(record, h)) {
        dos_close(handle);
        refuse(COLOUR_HINT, "\n" + path + " is not a matrix file!");
        return -1;
    }
    if (h.m * h.n > MATRIX_ELEMENTS_MAX || !make_room(h)) {
        dos_close(handle);
        refuse(COLOUR_NORMAL, "\nNot enough space for matrices");
        return -1;
    }
    matrix_rows = h.m;
    matrix_columns = h.n;
    row_label_width = h.lr;
    column_label_width = h.lc;
    cut_short_note = cut_short(handle, path, h);
    read_body(handle, h);
    dos_close(handle);
    return 1;
}

std::string choose_number_mask(int min_width, const double* elements, int m, int n)
{
    bool all_integer = true, negative = false, nan = false;
    double max = 0;
    for (int e = 0; e < m * n; ++e) {
        double x = elements[e];
        // A not-a-number value has no digits to make room for.
        if (std::isnan(x)) {
            nan = true;
            continue;
        }
        if (x < 0) {
            negative = true;
            x = -x;
        }
        all_integer = all_integer && std::floor(x) == x;
        max = std::max(max, x);
    }
    if (max > FIXED_MASK_LIMIT) {
        return "%8e";
    }
    if (max == 0) {
        max = 1;
    }
    int digits = integer_digits(max);
    int width = std::max(digits, std::clamp(min_width, 1, NUMBER_MASK_MAX));
    width = nan ? std::max(width, NAN_WIDTH) : width;
    std::string mask(static_cast<size_t>(width), '#');
    if (!all_integer) {
        digits = std::max(digits, 1);
        int sign = negative ? 1 : 0;
        if (width - sign > digits) {
            mask[static_cast<size_t>(digits + sign)] = '.';
        }
    }
    return mask;
}

int format_number(double value, const std::string& mask, std::string& text)
{
    int width = mask[0] == '%' ? 0 : static_cast<int>(mask.size());
    if (!std::isfinite(value)) {
        // Spelt out the same on every host, without the sign of a NaN.
        text = std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
    } else if (width == 0) {
        char formatted[64];
        snprintf(formatted, sizeof formatted, mask.c_str(), value);
        text = formatted;
    } else {
        size_t point = mask.find('.');
        int decimals = point == std::string::npos ? 0 : width - static_cast<int>(point) - 1;
        int length = snprintf(nullptr, 0, "%*.*f", width, decimals, value);
        text.assign(static_cast<size_t>(length) + 1, '\0');
        snprintf(text.data(), text.size(), "%*.*f", width, decimals, value);
        text.resize(static_cast<size_t>(length));
    }
    return width > 0 && text.size() > static_cast<size_t>(width) ? -1 : 1;
}

void show_matrix_file()
{
    clear_list_area();
    set_cursor(2, 1);
    // The file the entry was read as, in its own directory in a Where list.
    std::string full_name;
    if (!locate_entry(*current_entry, full_name) || load_matrix(full_name.c_str()) < 0) {
        return;
    }
    number_mask =
            choose_number_mask(format_setting, matrix_data.data(), matrix_rows, matrix_columns);
    std::string listing_name = temp_file();
    delete_temp_file();

    clear_row(2, COLOUR_NORMAL);
    paint_viewer_line("Matrix file " + full_name);

    // The table scrolls below the title and leaves rows 1 and 2 standing.
    int saved_scroll_top = scroll_top;
    scroll_top = 3;
    host_link_write_back(link_text.c_str());
    bool whole = print_matrix(window_columns, listing_name);
    scroll_top = saved_scroll_top;
    host_link_write_back(link_text.c_str());

    // The viewer gets the listing only when it is whole and closed.
    if (whole) {
        launch_sibling("SHOW " + listing_name, TEXT_VIEWER);
    }
    delete_temp_file();
}

} // namespace fh
