#include "siblings/listers/archive_listing.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "platform/cp437.h"

namespace fh {
namespace {

// One column of a layout: the blanks before it, its width and its side.
struct Column {
    int gap;
    int width;
    bool right;
};

using Row = std::vector<std::string>;

// The cells of a row laid into their columns; the last column is not
// padded, and blanks at the end of the line are dropped.
std::string lay_out(const std::vector<Column>& columns, const Row& cells)
{
    std::string line;
    for (size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        const std::string& cell = cells[i];
        size_t pad = cell.size() < static_cast<size_t>(c.width) ? c.width - cell.size() : 0;
        line.append(static_cast<size_t>(c.gap), ' ');
        if (c.right) {
            line.append(pad, ' ').append(cell);
        } else {
            line.append(cell);
            if (i + 1 < columns.size()) {
                line.append(pad, ' ');
            }
        }
    }
    line.erase(line.find_last_not_of(' ') + 1);
    return line + "\r\n";
}

// Dashes under every column of `header` that has a word.
Row rule_under(const std::vector<Column>& columns, const Row& header)
{
    Row rule;
    for (size_t i = 0; i < columns.size(); ++i) {
        size_t width = std::max(static_cast<size_t>(columns[i].width), header[i].size());
        rule.push_back(header[i].empty() ? "" : std::string(width, '-'));
    }
    return rule;
}

std::string number(uint64_t value)
{
    return std::to_string(value);
}

std::string formatted(const char* format, int a, int b, int c)
{
    char text[32];
    snprintf(text, sizeof text, format, a, b, c);
    return text;
}

std::string hex(uint32_t value, const char* format)
{
    char text[16];
    snprintf(text, sizeof text, format, value);
    return text;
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
std::string saved_ratio(uint64_t size, uint64_t packed)
{
    double saved = size == 0 ? 0.0
                             : 100.0 * (static_cast<double>(size) - static_cast<double>(packed)) /
                                       static_cast<double>(size);
    return std::to_string(std::lround(saved)) + "%";
}

// LHA's ratio: the packed size as a share of the original, to a tenth.
std::string packed_ratio(uint64_t size, uint64_t packed)
{
    if (size == 0) {
        return "******";
    }
    char text[32];
    snprintf(text, sizeof text, "%.1f%%",
             100.0 * static_cast<double>(packed) / static_cast<double>(size));
    return text;
}

const std::vector<Column> PKUNZIP_COLUMNS = {{0, 10, true}, {2, 7, false},  {2, 10, true},
                                             {2, 5, true},  {2, 10, false}, {1, 5, false},
                                             {2, 8, false}, {2, 0, false}};
const Row PKUNZIP_HEADER = {"Length", "Method", "Size", "Ratio", "Date", "Time", "CRC-32", "Name"};

void pkunzip_body(const ArchiveListing& listing, std::string& out)
{
    out += lay_out(PKUNZIP_COLUMNS, PKUNZIP_HEADER);
    out += lay_out(PKUNZIP_COLUMNS, rule_under(PKUNZIP_COLUMNS, PKUNZIP_HEADER));
    for (const ArchiveEntry& e : listing.entries) {
        out += lay_out(PKUNZIP_COLUMNS,
                       {number(e.size), e.method, number(e.packed), saved_ratio(e.size, e.packed),
                        formatted("%02d-%02d-%04d", e.month, e.day, e.year),
                        formatted("%02d:%02d", e.hour, e.minute, 0), hex(e.crc, "%08" PRIx32),
                        e.name});
    }
    Totals t = totals_of(listing.entries);
    out += lay_out(PKUNZIP_COLUMNS,
                   {"----------", "", "----------", "-----", "", "", "", "-------"});
    out += lay_out(PKUNZIP_COLUMNS,
                   {number(t.size), "", number(t.packed), saved_ratio(t.size, t.packed), "", "", "",
                    files_text(listing.entries.size())});
}

const Row LHA_HEADER = {"Name", "Original", "Packed", "Ratio", "Date", "Time", "Type", "CRC"};

void lha_body(const ArchiveListing& listing, std::string& out)
{
    size_t name_width = 14;
    for (const ArchiveEntry& e : listing.entries) {
        name_width = std::max(name_width, e.name.size());
    }
    const std::vector<Column> columns = {{0, static_cast<int>(name_width), false},
                                         {2, 10, true},
                                         {1, 10, true},
                                         {1, 6, true},
                                         {1, 10, false},
                                         {1, 8, false},
                                         {1, 5, false},
                                         {1, 4, false}};
    Row rule = rule_under(columns, LHA_HEADER);
    out += lay_out(columns, LHA_HEADER);
    out += lay_out(columns, rule);
    for (const ArchiveEntry& e : listing.entries) {
        out += lay_out(columns,
                       {e.name, number(e.size), number(e.packed), packed_ratio(e.size, e.packed),
                        formatted("%04d-%02d-%02d", e.year, e.month, e.day),
                        formatted("%02d:%02d:%02d", e.hour, e.minute, e.second), e.method,
                        hex(e.crc, "%04" PRIX32)});
    }
    Totals t = totals_of(listing.entries);
    out += lay_out(columns, rule);
    out += lay_out(columns, {files_text(listing.entries.size()), number(t.size), number(t.packed),
                             packed_ratio(t.size, t.packed), "", "", "", ""});
}

} // namespace

std::string cp437_listing_text(std::string text)
{
    for (char& c : text) {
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
    return cp437_listing_text(std::move(cp437));
}

std::string format_listing(const ArchiveListing& listing, ListingLayout layout)
{
    std::string out =
            layout == ListingLayout::PKUNZIP ? "Searching ZIP: " : "Listing of archive : ";
    out += listing.archive + "\r\n\r\n";
    for (const std::string& line : listing.comment) {
        out += line + "\r\n";
    }
    if (!listing.comment.empty()) {
        out += "\r\n";
    }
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
