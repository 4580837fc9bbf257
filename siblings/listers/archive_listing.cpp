/*
 * Builds a complete archive listing as one string, without touching the archive itself. A title,
 * the comment lines and a table go in first and the messages last, with the table written by one
 * of two bodies chosen by layout. Each body formats numbers, dates and ratios into small fixed
 * buffers, gathers views of them into a row and has that row copied out before the buffers go
 * away. Names, comments and messages are copied as they stand, so whoever fills the listing must
 * first pass them through one of the two text converters at the end.
 */
#include "siblings/listers/archive_listing.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/cp437.h"

namespace fh {
namespace {

// One column of a layout: the blanks before it, its width and its side.
struct Column {
    int gap;
    int width;
    bool right;
};

// Both layouts have eight columns.
constexpr size_t COLUMNS = 8;
using Layout = std::array<Column, COLUMNS>;
using Row = std::array<std::string_view, COLUMNS>;

// The cells of a row laid into their columns and appended to `out`; the
// last column is not padded, and blanks at the end of the line are
// dropped. Cells are views, so that a listing of many thousand lines is
// written without a string made per cell.
void lay_out(const Layout& columns, const Row& cells, std::string& out)
{
    for (size_t i = 0; i < COLUMNS; ++i) {
        const Column& c = columns[i];
        std::string_view cell = cells[i];
        // A cell wider than its column gets no padding and is not cut; it pushes the rest of its
        // line to the right. Comparing first keeps the unsigned subtraction from wrapping round.
        size_t pad = cell.size() < static_cast<size_t>(c.width) ? c.width - cell.size() : 0;
        out.append(static_cast<size_t>(c.gap), ' ');
        if (c.right) {
            out.append(pad, ' ').append(cell);
        } else {
            out.append(cell);
            if (i + 1 < COLUMNS) {
                out.append(pad, ' ');
            }
        }
    }
    // The search covers all of `out`, but the line feed of the line before stops it, so earlier
    // lines stay whole. If nothing but blanks is there, npos + 1 is 0 and everything goes.
    out.erase(out.find_last_not_of(' ') + 1);
    out += "\r\n";
}

// Dashes under every column of `header` that has a word.
void rule_under(const Layout& columns, const Row& header, std::string& out)
{
    std::array<std::string, COLUMNS> dashes;
    Row rule;
    for (size_t i = 0; i < COLUMNS; ++i) {
        // A heading may be wider than its column: the PKUNZIP name column has width 0, yet "Name"
        // gets four dashes.
        size_t width = std::max(static_cast<size_t>(columns[i].width), header[i].size());
        dashes[i] = header[i].empty() ? "" : std::string(width, '-');
        // The view points into `dashes`, which therefore has to live until the row is laid out.
        rule[i] = dashes[i];
    }
    lay_out(columns, rule, out);
}

// A cell's text in a buffer of its own.
struct Cell {
    char text[32];
    size_t size = 0;

    // Valid only while this Cell lives, so the callers keep their cells in locals until lay_out
    // has copied the text.
    std::string_view view() const
    {
        return {text, size};
    }
};

// The result of to_chars is not tested for overflow: the largest value takes 20 digits in base 10
// and 16 in base 16, well within the buffer. A much smaller base would not fit.
Cell number(uint64_t value, int base = 10)
{
    Cell c;
    c.size = static_cast<size_t>(std::to_chars(c.text, c.text + sizeof c.text, value, base).ptr -
                                 c.text);
    return c;
}

// `value` in `digits` hexadecimal digits, upper case when asked.
Cell hex(uint32_t value, size_t digits, bool upper)
{
    Cell c = number(value, 16);
    std::string_view text = c.view();
    Cell padded;
    // `digits` is a minimum, so a longer value keeps all its digits. With 0x3f, four digits and
    // upper case, two zeros are filled in, "3f" is copied behind them and the result is "003F".
    padded.size = std::max(digits, text.size());
    std::fill(padded.text, padded.text + padded.size - text.size(), '0');
    std::copy(text.begin(), text.end(), padded.text + padded.size - text.size());
    if (upper) {
        std::transform(padded.text, padded.text + padded.size, padded.text, [](char ch) {
            return ch >= 'a' && ch <= 'f' ? static_cast<char>(ch - 'a' + 'A') : ch;
        });
    }
    return padded;
}

// Numbers of two digits (four for `wide` ones) between separators, as
// dates and times are written.
Cell stamp(std::initializer_list<int> parts, char separator, int wide_index)
{
    Cell c;
    int index = 0;
    for (int part : parts) {
        if (index > 0) {
            c.text[c.size++] = separator;
        }
        // A `wide_index` of -1 matches no part, which leaves all of them at two digits.
        int digits = index == wide_index ? 4 : 2;
        // Digits are written from the right, so short numbers get leading zeros and excess high
        // digits are dropped. {3, 7, 1996} with '-' and wide index 2 gives "03-07-1996".
        for (int d = digits - 1, value = part; d >= 0; --d, value /= 10) {
            c.text[c.size + static_cast<size_t>(d)] = static_cast<char>('0' + value % 10);
        }
        c.size += static_cast<size_t>(digits);
        ++index;
    }
    return c;
}

std::string files_text(size_t count)
{
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

struct Totals {
    uint64_t size = 0, packed = 0;
};

Totals totals_of(const std::vector<ArchiveEntry>& entries)
{
    Totals t;
    for (const ArchiveEntry& e : entries) {
        t.size += e.size;
        t.packed += e.packed;
    }
    return t;
}

// PKUNZIP's ratio: the share saved, in whole percent (negative when the
// packing grew the data).
Cell saved_ratio(uint64_t size, uint64_t packed)
{
    // An empty file would divide by zero and counts as 0%. The subtraction is done in doubles
    // because unsigned values would wrap when packed exceeds size: 200 packed to 50 gives 75%, 100
    // packed to 112 gives -12%.
    double saved = size == 0 ? 0.0
                             : 100.0 * (static_cast<double>(size) - static_cast<double>(packed)) /
                                       static_cast<double>(size);
    Cell c;
    // One byte of the buffer is held back for the percent sign.
    c.size = static_cast<size_t>(
            std::to_chars(c.text, c.text + sizeof c.text - 1, std::lround(saved)).ptr - c.text);
    c.text[c.size++] = '%';
    return c;
}

// LHA's ratio: the packed size as a share of the original, to a tenth.
Cell packed_ratio(uint64_t size, uint64_t packed)
{
    Cell c;
    // With no original size there is no share to state, so asterisks fill the six-wide column; 200
    // packed to 50 gives "25.0%".
    int n = size == 0 ? snprintf(c.text, sizeof c.text, "******")
                      : snprintf(c.text, sizeof c.text, "%.1f%%",
                                 100.0 * static_cast<double>(packed) / static_cast<double>(size));
    c.size = static_cast<size_t>(n);
    return c;
}

constexpr Layout PKUNZIP_COLUMNS = {{{0, 10, true},
                                     {2, 7, false},
                                     {2, 10, true},
                                     {2, 5, true},
                                     {2, 10, false},
                                     {1, 5, false},
                                     {2, 8, false},
                                     {2, 0, false}}};
constexpr Row PKUNZIP_HEADER = {"Length", "Method", "Size",   "Ratio",
                                "Date",   "Time",   "CRC-32", "Name"};

void pkunzip_body(const ArchiveListing& listing, std::string& out)
{
    lay_out(PKUNZIP_COLUMNS, PKUNZIP_HEADER, out);
    rule_under(PKUNZIP_COLUMNS, PKUNZIP_HEADER, out);
    for (const ArchiveEntry& e : listing.entries) {
        Cell size = number(e.size), packed = number(e.packed),
             ratio = saved_ratio(e.size, e.packed);
        Cell date = stamp({e.month, e.day, e.year}, '-', 2),
             time = stamp({e.hour, e.minute}, ':', -1);
        Cell crc = hex(e.crc, 8, false);
        lay_out(PKUNZIP_COLUMNS,
                {size.view(), e.method, packed.view(), ratio.view(), date.view(), time.view(),
                 crc.view(), e.name},
                out);
    }
    // The total ratio comes from the sums, not from averaging the lines: 100 packed to 50 and 300
    // packed to 90 give 65%, not 60%.
    Totals t = totals_of(listing.entries);
    Cell size = number(t.size), packed = number(t.packed), ratio = saved_ratio(t.size, t.packed);
    std::string count = files_text(listing.entries.size());
    lay_out(PKUNZIP_COLUMNS, {"----------", "", "----------", "-----", "", "", "", "-------"}, out);
    lay_out(PKUNZIP_COLUMNS, {size.view(), "", packed.view(), ratio.view(), "", "", "", count},
            out);
}

constexpr Row LHA_HEADER = {"Name", "Original", "Packed", "Ratio", "Date", "Time", "Type", "CRC"};

void lha_body(const ArchiveListing& listing, std::string& out)
{
    // The longest name has to be known before the first line is written, since it sets where all
    // later columns begin; 14 is the least width.
    size_t name_width = 14;
    for (const ArchiveEntry& e : listing.entries) {
        name_width = std::max(name_width, e.name.size());
    }
    const Layout columns = {{{0, static_cast<int>(name_width), false},
                             {2, 10, true},
                             {1, 10, true},
                             {1, 6, true},
                             {1, 10, false},
                             {1, 8, false},
                             {1, 5, false},
                             {1, 4, false}}};
    lay_out(columns, LHA_HEADER, out);
    rule_under(columns, LHA_HEADER, out);
    for (const ArchiveEntry& e : listing.entries) {
        Cell size = number(e.size), packed = number(e.packed),
             ratio = packed_ratio(e.size, e.packed);
        Cell date = stamp({e.year, e.month, e.day}, '-', 0);
        Cell time = stamp({e.hour, e.minute, e.second}, ':', -1);
        Cell crc = hex(e.crc, 4, true);
        lay_out(columns,
                {e.name, size.view(), packed.view(), ratio.view(), date.view(), time.view(),
                 e.method, crc.view()},
                out);
    }
    Totals t = totals_of(listing.entries);
    Cell size = number(t.size), packed = number(t.packed), ratio = packed_ratio(t.size, t.packed);
    std::string count = files_text(listing.entries.size());
    rule_under(columns, LHA_HEADER, out);
    lay_out(columns, {count, size.view(), packed.view(), ratio.view(), "", "", "", ""}, out);
}

} // namespace

std::string cp437_listing_text(std::string text)
{
    for (char& c : text) {
        // Without the cast, bytes from 128 up would be negative where char is signed, and accented
        // letters would turn into '?'.
        if (static_cast<unsigned char>(c) < 32 || c == 127) {
            c = '?';
        }
    }
    return text;
}

std::string utf8_listing_text(const std::string& text)
{
    std::string cp437;
    utf8_to_cp437(text, cp437);
    // Control bytes are replaced after the conversion, so the check sees the bytes that will
    // really stand in the listing.
    return cp437_listing_text(std::move(cp437));
}

std::string format_listing(const ArchiveListing& listing, ListingLayout layout)
{
    std::string out =
            layout == ListingLayout::PKUNZIP ? "Searching ZIP: " : "Listing of archive : ";
    // An entry's line is seldom longer than this and its name.
    out.reserve(listing.entries.size() * 96 + 1024);
    out += listing.archive + "\r\n\r\n";
    for (const std::string& line : listing.comment) {
        out += line + "\r\n";
    }
    if (!listing.comment.empty()) {
        out += "\r\n";
    }
    // A listing without entries still gets its headings, rules and a total of "0 files", so a
    // refused archive shows an empty table followed by its message.
    if (layout == ListingLayout::PKUNZIP) {
        pkunzip_body(listing, out);
    } else {
        lha_body(listing, out);
    }
    if (!listing.messages.empty()) {
        out += "\r\n";
    }
    for (const std::string& line : listing.messages) {
        out += line + "\r\n";
    }
    return out;
}

} // namespace fh
