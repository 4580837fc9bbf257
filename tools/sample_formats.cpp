/*
 * Turns sample descriptions into the bytes of each format, returned as a string for the caller to
 * write. The encoders build their result mostly front to back, with padded() for text fields and
 * append_le() for numbers, and throw std::invalid_argument through refuse() for input that does
 * not fit. Sizes that the layout depends on are checked, while figures meant for malformed
 * samples, such as a data file's header counts, are written as given. Generated values and
 * pictures are computed from positions alone, so equal input gives equal bytes.
 */
#include "tools/sample_formats.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "platform/cp437.h"

namespace fhsamples {
namespace {

constexpr char SHEET_MAGIC[] = "TAVIK61ED";
constexpr char DATA_MAGIC[] = "TAVIK 61B DATA";
constexpr char FAMILY_MAGIC[] = "TAVIK 61B DROVOS@";
constexpr int MATRIX_RECORD = 128;
constexpr int MATRIX_TEXT = MATRIX_RECORD - 1; // the last byte of a record is no text
constexpr int GRAPHICS_MARK = 0x82A5;
constexpr int DATA_MIN_SIZE = 256; // the summary's first read takes 255 bytes
constexpr int FIELD_NAME_PAD = 16; // field names are blank-padded to this width
constexpr char DEFAULT_ACTIVATION = 'A';
constexpr int DROVO_NAME = 16;
constexpr char KEY_ENTER = 13;

[[noreturn]] void refuse(const std::string& why)
{
    throw std::invalid_argument(why);
}

void require_range(const char* what, long value, long low, long high)
{
    if (value < low || value > high) {
        refuse(std::string(what) + " " + std::to_string(value) + " is outside " +
               std::to_string(low) + " to " + std::to_string(high));
    }
}

// `text` blank-padded to `width`; longer texts are refused, naming `what`.
std::string padded(const std::string& text, size_t width, const char* what)
{
    if (text.size() > width) {
        refuse(std::string(what) + " \"" + text + "\" is longer than " + std::to_string(width) +
               " characters");
    }
    return text + std::string(width - text.size(), ' ');
}

// The lowest byte goes first: 0x82A5 in two bytes is written A5 82. Higher bits that do not fit in
// `bytes` are dropped, so callers check the range where that matters.
void append_le(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Overwrites bytes in place, so `out` must already reach to offset + bytes.
void put_le(std::string& out, size_t offset, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// A missing value: the quiet NaN 0x7FF8000000000000, little-endian.
constexpr char MISSING_VALUE_BYTES[] = "\0\0\0\0\0\0\xF8\x7F";

void append_double(std::string& out, double value)
{
    // bit_cast keeps the exact bit pattern, and append_le() fixes the byte order whatever the
    // machine's own is.
    append_le(out, std::bit_cast<uint64_t>(value), 8);
}

// The CRC of a .ZIP (reflected polynomial 0xEDB88320) or an .LZH (0xA001,
// the CRC-16 of ARC), bit by bit: samples are small.
uint32_t reflected_crc(const std::string& bytes, uint32_t polynomial, uint32_t start)
{
    // The start value and a final complement differ between the two archive formats and are left
    // to the callers: zip_crc() starts with all bits set and inverts the result, encode_lzh()
    // starts at 0 and uses the result as it is.
    uint32_t crc = start;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? (crc >> 1) ^ polynomial : crc >> 1;
        }
    }
    return crc;
}

uint32_t zip_crc(const std::string& bytes)
{
    return ~reflected_crc(bytes, 0xEDB88320U, 0xFFFFFFFFU);
}

// DOS's packed time and date, the time in the low 16 bits.
uint32_t dos_stamp(const ArchiveMember& m)
{
    // The year has seven bits, counted from 1980, hence the limit 2107. Month, day and time are
    // not checked here and must be in range, or they would spill into their neighbours.
    require_range("archive year", m.year, 1980, 2107);
    uint32_t date = ((m.year - 1980) << 9) | (m.month << 5) | m.day;
    // Seconds are stored in steps of two. 1990-05-17 13:45:30 gives the date 0x14B1 and the time
    // 0x6DAF, together 0x14B16DAF.
    uint32_t time = (m.hour << 11) | (m.minute << 5) | (m.second / 2);
    return date << 16 | time;
}

// A name DOS cannot hold in a header of one byte's length.
void check_member_name(const ArchiveMember& m, size_t most)
{
    if (m.name.empty() || m.name.size() > most) {
        refuse("archive member name \"" + m.name + "\" is empty or longer than " +
               std::to_string(most) + " bytes");
    }
}

// A matrix record: 127 bytes of blank-padded text and a NUL.
std::string matrix_record(const std::string& text, const char* what)
{
    return padded(text, MATRIX_TEXT, what) + '\0';
}

std::string matrix_header(const MatrixSample& m)
{
    // The record count in the header includes the heading, so it is 1 when there are no text
    // records. A 2 by 2 full matrix with the default widths reads "MATRIX61D 2 2 1 8 8 0".
    int k = static_cast<int>(m.texts.size()) + 1;
    std::string text = m.magic;
    for (int number : {m.rows, m.columns, k, m.row_label_width, m.column_label_width, m.type}) {
        text += ' ' + std::to_string(number);
    }
    return matrix_record(text, "matrix header");
}

// encode_matrix() runs this first, because it then indexes row_labels by row and takes values one
// after another without further checks.
void check_matrix(const MatrixSample& m)
{
    require_range("rows", m.rows, 0, 32767);
    require_range("columns", m.columns, 0, 32767);
    require_range("row label width", m.row_label_width, 0, 32767);
    require_range("column label width", m.column_label_width, 0, 32767);
    if (m.row_labels.size() != static_cast<size_t>(m.rows)) {
        refuse(std::to_string(m.row_labels.size()) + " row labels for " + std::to_string(m.rows) +
               " rows");
    }
    if (m.column_labels.size() != static_cast<size_t>(m.columns)) {
        refuse(std::to_string(m.column_labels.size()) + " column labels for " +
               std::to_string(m.columns) + " columns");
    }
    long stored = stored_element_count(m.type, m.rows, m.columns);
    if (static_cast<long>(m.values.size()) != stored) {
        refuse(std::to_string(m.values.size()) + " values given; a matrix of type " +
               std::to_string(m.type) + " with " + std::to_string(m.rows) + " rows and " +
               std::to_string(m.columns) + " columns stores " + std::to_string(stored));
    }
}

// The name blank-padded to 16 characters, then NULs: the reader's text runs
// to the first NUL, so a name must leave room for one.
// A field record: the name, its NUL, then the activation character where
// the record has room for it. `activation` is 0 for the default ('A' where
// it fits), else a character that must fit.
std::string field_record(const std::string& name, size_t size, char activation)
{
    if (name.size() >= size) {
        refuse("field name \"" + name + "\" leaves no room for its NUL in a record of " +
               std::to_string(size) + " bytes");
    }
    std::string record = name;
    // The padding stops one byte short of the record so that the NUL fits. "AGE" in 32 bytes is
    // padded to 16, with the NUL at 16 and the activation at 17; in 10 bytes it is padded to 9,
    // the NUL takes the last byte and no activation fits. A name longer than 16 gets no padding.
    record.resize(std::max(name.size(), std::min<size_t>(FIELD_NAME_PAD, size - 1)), ' ');
    bool room = record.size() + 1 < size;
    if (activation != '\0' && !room) {
        refuse("field \"" + name + "\" has no room for its activation in a record of " +
               std::to_string(size) + " bytes");
    }
    record.resize(size, '\0');
    if (room) {
        record[record.find('\0') + 1] = activation != '\0' ? activation : DEFAULT_ACTIVATION;
    }
    return record;
}

std::string family_count(const DrovoSample& d)
{
    // A given text is written whatever it says, so it may disagree with the real number of
    // members; it is limited to four characters.
    if (d.count_text) {
        return padded(*d.count_text, 4, "member count text");
    }
    require_range("number of members", static_cast<long>(d.members.size()), 0, 9999);
    std::string digits = std::to_string(d.members.size());
    // Three members give "0003". The range check above keeps 4 - digits.size() from going below
    // zero.
    return std::string(4 - digits.size(), '0') + digits;
}

std::string member_body(const DrovoMember& member)
{
    std::string body = member.keys + KEY_ENTER;
    // encode_drovo() stores this length in two bytes, with the Enter included, which sets the
    // limit of 65535.
    require_range("keys of a member", static_cast<long>(body.size()), 0, 65535);
    return body;
}

} // namespace

// Throws std::invalid_argument when a character has no place in the code page, so a text is
// refused as a whole and not written with gaps.
std::string to_cp437(const std::string& utf8)
{
    std::string out;
    if (!fh::utf8_to_cp437(utf8, out)) {
        refuse("\"" + utf8 + "\" cannot be written in code page 437");
    }
    return out;
}

// Fills each list only when it is empty. A list that is given but too short or too long stays as
// it is and is refused later by check_matrix().
void complete_matrix(MatrixSample& m)
{
    if (m.row_labels.empty()) {
        for (int i = 0; i < m.rows; ++i) {
            m.row_labels.push_back("R" + std::to_string(i + 1));
        }
    }
    if (m.column_labels.empty()) {
        for (int j = 0; j < m.columns; ++j) {
            m.column_labels.push_back("C" + std::to_string(j + 1));
        }
    }
    if (m.values.empty()) {
        m.values = generated_elements(m.type, m.rows, m.columns);
    }
}

long stored_element_count(int type, int rows, int columns)
{
    long count = 0;
    for (int i = 0; i < rows; ++i) {
        // A full row stores every column, a diagonal one a single element, and other types the
        // lower triangle with its diagonal. Three rows and four columns give 12, 3 and 6.
        count += type == 0 ? columns : type == 20 ? 1 : i + 1;
    }
    return count;
}

// Row 1, column 2, counted from 0, gives 23, so a value tells its place. From ten columns on
// values repeat: row 0, column 10 and row 1, column 0 are both 21.
double generated_element(int row, int column)
{
    return (row + 1) * 10.0 + (column + 1);
}

std::vector<double> generated_elements(int type, int rows, int columns)
{
    std::vector<double> values;
    for (int i = 0; i < rows; ++i) {
        // The column range must yield as many elements for each row as stored_element_count()
        // counts, or encode_matrix() would refuse its own generated values.
        int first = type == 20 ? i : 0;
        int last = type == 0 ? columns - 1 : i;
        for (int j = first; j <= last; ++j) {
            values.push_back(generated_element(i, j));
        }
    }
    return values;
}

void standard_picture_size(int mode, int& width, int& height)
{
    // Mode 13 is 320 by 200 and mode 16 is 640 by 350; other modes, 18 among them, get 640 by 480.
    width = mode == 13 ? 320 : 640;
    height = mode == 13 ? 200 : mode == 16 ? 350 : 480;
}

std::string encode_sheet(const SheetSample& s)
{
    // 14 is the room the longest header needs: nine characters of magic, a blank and four digits.
    require_range("line length", s.line_length, 14, 9999);
    auto width = static_cast<size_t>(s.line_length);
    std::string out = padded(SHEET_MAGIC + (" " + std::to_string(s.line_length)), width, "header");
    for (const std::string& line : s.lines) {
        out += ' ' + padded(line, width - 1, "sheet line");
    }
    return out;
}

std::string encode_data(const DataSample& d)
{
    require_range("field record size", d.field_record_size, 1, 32767);
    require_range("first field record offset", d.first_record, 38, 1 << 20);
    require_range("observations", d.observations, 0, 1 << 20);
    int m = static_cast<int>(d.fields.size());
    require_range("number of fields", m, 0, 32767);

    // The header and the gap up to the first field record are zeros at first, and the known fields
    // are then set by offset. The minimum of 38 for first_record makes room for the last of them.
    std::string out(static_cast<size_t>(d.first_record), '\0');
    out.replace(0, sizeof DATA_MAGIC - 1, DATA_MAGIC);
    put_le(out, 26, static_cast<uint32_t>(d.observations), 4);
    // The casts keep the low 16 bits, so a header count of -1 is written as FF FF. The layout
    // below uses the real number of fields and the real record size in either case.
    put_le(out, 30, static_cast<uint16_t>(d.count_header.value_or(m)), 2);
    put_le(out, 32, static_cast<uint16_t>(d.length_header.value_or(d.field_record_size)), 2);
    put_le(out, 34, static_cast<uint32_t>(d.first_record), 4);

    if (d.activations.size() > d.fields.size()) {
        refuse("more activations (" + std::to_string(d.activations.size()) + ") than fields (" +
               std::to_string(m) + ")");
    }
    for (size_t k = 0; k < d.fields.size(); ++k) {
        // Fields beyond the given activations pass 0, which asks field_record() for the default.
        char activation = k < d.activations.size() ? d.activations[k] : '\0';
        out += field_record(d.fields[k], static_cast<size_t>(d.field_record_size), activation);
    }
    // The values begin right after the last field record; the missing ones are replaced from this
    // offset.
    size_t values_at = out.size();
    for (int i = 0; i < d.observations; ++i) {
        for (int k = 0; k < m; ++k) {
            append_double(out, generated_element(i, k));
        }
    }
    for (auto [i, k] : d.missing) {
        if (i < 0 || i >= d.observations || k < 0 || k >= m) {
            refuse("missing value " + std::to_string(i + 1) + ":" + std::to_string(k + 1) +
                   " is outside the " + std::to_string(d.observations) + " observations of " +
                   std::to_string(m) + " fields");
        }
        // Rows of m doubles follow each other, so observation 2, field 1 of 3 fields, counted from
        // 0, lies at (2 * 3 + 1) * 8 = 56. The length 8 is passed because the byte pattern begins
        // with NULs, where a plain C string would end.
        out.replace(values_at + (static_cast<size_t>(i) * m + k) * 8, 8,
                    std::string(MISSING_VALUE_BYTES, 8));
    }
    if (out.size() < DATA_MIN_SIZE) {
        out.resize(DATA_MIN_SIZE, '\0');
    }
    return out;
}

std::string encode_matrix(const MatrixSample& m)
{
    // The file is then laid out in order: header, text records and heading as 128-byte records,
    // the column labels, and for each row its label followed by its stored elements.
    check_matrix(m);
    std::string out = matrix_header(m);
    for (const std::string& text : m.texts) {
        out += matrix_record(text, "text record");
    }
    out += matrix_record(m.heading, "heading");
    for (const std::string& label : m.column_labels) {
        out += padded(label, static_cast<size_t>(m.column_label_width), "column label");
    }
    size_t next = 0;
    for (int i = 0; i < m.rows; ++i) {
        out += padded(m.row_labels[i], static_cast<size_t>(m.row_label_width), "row label");
        // The difference of two running counts is the number of elements in row i alone: for type
        // 10 and i = 2 it is 6 - 3 = 3. `next` runs on across the rows, as values holds the
        // elements in file order.
        long count = stored_element_count(m.type, i + 1, m.columns) -
                     stored_element_count(m.type, i, m.columns);
        for (long j = 0; j < count; ++j) {
            append_double(out, m.values[next++]);
        }
    }
    return out;
}

namespace {

// Where pixel (x, y) lies on a 4 × 3 screen, taken at its middle.
struct ScreenPoint {
    double u, v;
};

// The first matching shape wins, so the order of the tests is the order of the layers: border,
// corner squares, ring, disc, grid lines and at last the ground colour. Working in screen units
// keeps the circle round in modes whose pixels are not square.
int card_pixel(ScreenPoint p)
{
    constexpr double BORDER = 0.04, CORNER = 0.4, SQUARE = 0.1, RADIUS = 1.2, RING = 0.08;
    constexpr double GRID = 0.25, LINE = 0.0625;
    if (p.u < BORDER || p.v < BORDER || p.u > 4 - BORDER || p.v > 3 - BORDER) {
        return 15;
    }
    // Folding both coordinates to the nearest edge lets one test draw all four corners. At cu 0.15
    // and cv 0.25 the square numbers 1 and 2 add up to an odd number, which gives colour 15.
    double cu = std::min(p.u, 4 - p.u), cv = std::min(p.v, 3 - p.v);
    if (cu < CORNER && cv < CORNER) {
        return (static_cast<int>(cu / SQUARE) + static_cast<int>(cv / SQUARE)) % 2 == 0 ? 0 : 15;
    }
    double r = std::hypot(p.u - 2, p.v - 1.5);
    if (r < RADIUS + RING && r >= RADIUS) {
        return 15;
    }
    if (r < RADIUS) {
        if (p.v < 1.1) {
            return 0;
        }
        if (p.v > 1.9) {
            return 7;
        }
        // The middle band of the disc is cut into 16 equal stripes, one for each colour; u = 2,
        // the centre, falls in stripe 8. The clamp holds rounding at the rim within the palette.
        return std::clamp(static_cast<int>((p.u - (2 - RADIUS)) / (2 * RADIUS) * 16), 0, 15);
    }
    if (std::fmod(p.u, GRID) < LINE || std::fmod(p.v, GRID) < LINE) {
        return 7;
    }
    return 1;
}

// A ramp of colours of rising brightness, dithered by a 4 × 4 ordered pattern.
int ramp_pixel(const std::array<int, 4>& ramp, double t, int x, int y)
{
    static constexpr int BAYER[4][4] = {
            {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // The position runs from 0 to 3 over the four colours: its whole part picks a pair, its
    // fraction the share of the brighter one. At t = 0.5 it is 1.5, and the 8 of 16 thresholds
    // below 0.5 choose the second colour of the pair.
    double position = std::clamp(t, 0.0, 1.0) * static_cast<double>(ramp.size() - 1);
    auto base = static_cast<size_t>(position);
    // At t = 1 there is no next colour to mix with, and reading ramp[base + 1] would pass the end.
    if (base + 1 >= ramp.size()) {
        return ramp.back();
    }
    double threshold = (BAYER[y % 4][x % 4] + 0.5) / 16;
    return position - static_cast<double>(base) > threshold ? ramp[base + 1] : ramp[base];
}

} // namespace

int picture_pixel(PictureKind kind, int width, int height, int x, int y)
{
    // The test for a width of 1 avoids a division by zero. Callers pass x and y inside the
    // picture, so width and height are at least 1 here.
    double t = width > 1 ? static_cast<double>(x) / (width - 1) : 0;
    switch (kind) {
    case PictureKind::CARD: return card_pixel({(x + 0.5) * 4 / width, (y + 0.5) * 3 / height});
    case PictureKind::BARS: {
        // At a width of 320 a bar is 20 pixels wide, so x = 45 falls in bar 2. The lower half
        // shows the same colours in reverse order.
        int bar = std::min(x * 16 / width, 15);
        return y < height / 2 ? bar : 15 - bar;
    }
    case PictureKind::GRADIENT: {
        static constexpr std::array<int, 4> RAMPS[3] = {
                {{0, 8, 7, 15}}, {{0, 4, 12, 14}}, {{0, 1, 9, 11}}};
        return ramp_pixel(RAMPS[std::min(y * 3 / height, 2)], t, x, y);
    }
    }
    return 0;
}

std::string encode_graphics(const GraphicsSample& g)
{
    require_range("screen mode", g.mode, 0, 65535);
    std::string out;
    int width = 0, height = 0;
    standard_picture_size(g.mode, width, height);
    // With the mark the header has eight bytes and brings its own size; without it there are two
    // bytes and the size follows from the mode.
    if (g.mark) {
        require_range("picture width", g.width, 0, 65535);
        require_range("picture height", g.height, 0, 65535);
        append_le(out, GRAPHICS_MARK, 2);
        append_le(out, static_cast<uint64_t>(g.mode), 2);
        append_le(out, static_cast<uint64_t>(g.width), 2);
        append_le(out, static_cast<uint64_t>(g.height), 2);
        width = g.width;
        height = g.height;
    } else {
        append_le(out, static_cast<uint64_t>(g.mode), 2);
    }
    size_t header = out.size();
    // Two pixels share a byte, the left one in the high half. An odd width rounds up, so 5 pixels
    // take 3 bytes and the last low half is 0.
    int row_bytes = (width + 1) / 2;
    for (int y = 0; y < height; ++y) {
        for (int b = 0; b < row_bytes; ++b) {
            int left = picture_pixel(g.picture, width, height, 2 * b, y);
            int right =
                    2 * b + 1 < width ? picture_pixel(g.picture, width, height, 2 * b + 1, y) : 0;
            out += static_cast<char>(left << 4 | right);
        }
    }
    if (g.picture_bytes) {
        require_range("picture bytes", *g.picture_bytes, 0, 1 << 24);
        // The requested size counts picture bytes alone, so the header is added to it. resize()
        // cuts a longer picture and fills a shorter one with zeros.
        out.resize(header + static_cast<size_t>(*g.picture_bytes), '\0');
    }
    return out;
}

std::string encode_drovo(const DrovoSample& d)
{
    if (!d.family) {
        return d.keys + KEY_ENTER;
    }
    std::string out = std::string(FAMILY_MAGIC) + ' ' + family_count(d);
    std::string bodies;
    // The directory of lengths and names comes before the bodies, so these are gathered apart and
    // added at the end in the same order. An entry has no offset; a reader finds a body by adding
    // up the lengths before it.
    for (const DrovoMember& member : d.members) {
        std::string body = member_body(member);
        append_le(out, body.size(), 2);
        out += padded(member.name, DROVO_NAME, "member name");
        bodies += body;
    }
    return out + bodies;
}

} // namespace fhsamples

namespace fhsamples {

std::string encode_zip(const std::vector<ArchiveMember>& members, const std::string& comment)
{
    std::string out, central;
    for (const ArchiveMember& m : members) {
        check_member_name(m, 0xFFFF);
        // Flag bit 11 marks the name as UTF-8; the name's bytes are written as given in either
        // case.
        const uint32_t flags = m.utf8 ? 0x0800 : 0;
        const uint32_t crc = zip_crc(m.content);
        // The fields a local header and its central record share.
        std::string common;
        append_le(common, flags, 2);
        append_le(common, 0, 2); // stored
        append_le(common, dos_stamp(m), 4);
        append_le(common, crc, 4);
        append_le(common, m.content.size(), 4);
        append_le(common, m.content.size(), 4);
        append_le(common, m.name.size(), 2);
        append_le(common, 0, 2); // no extra field
        // Taken before the local header is appended, because the central record must point at the
        // start of that header.
        const size_t offset = out.size();
        append_le(out, 0x04034B50, 4);
        append_le(out, 20, 2); // version needed: 2.0
        out += common + m.name + m.content;
        append_le(central, 0x02014B50, 4);
        append_le(central, 20, 2); // made by: MS-DOS, 2.0
        append_le(central, 20, 2);
        central += common;
        append_le(central, 0, 2); // no comment
        append_le(central, 0, 2); // disk 0
        append_le(central, 0, 2); // internal attributes
        // A name ending in '/' is a directory and gets attribute 0x10, others the archive bit
        // 0x20. back() is valid because check_member_name() refused empty names.
        append_le(central, m.name.back() == '/' ? 0x10 : 0x20, 4);
        append_le(central, offset, 4);
        central += m.name;
    }
    // The central directory's place is known only once the local entries are complete, and the end
    // record needs both this offset and its size.
    const size_t central_offset = out.size();
    out += central;
    append_le(out, 0x06054B50, 4);
    append_le(out, 0, 4); // this disk, the central directory's disk
    append_le(out, members.size(), 2);
    append_le(out, members.size(), 2);
    append_le(out, central.size(), 4);
    append_le(out, central_offset, 4);
    if (comment.size() > 0xFFFF) {
        refuse("an archive comment of more than 65535 bytes");
    }
    append_le(out, comment.size(), 2);
    return out + comment;
}

std::string encode_lzh(const std::vector<ArchiveMember>& members)
{
    std::string out;
    for (const ArchiveMember& m : members) {
        // The header's length is held in one byte, and 22 bytes of it are taken by the fields
        // around the name, which leaves 233 for the name.
        check_member_name(m, 255 - 22);
        // A trailing backslash marks a directory, which changes both the method and the attribute.
        const bool directory = m.name.back() == '\\';
        std::string header = directory ? "-lhd-" : "-lh0-";
        append_le(header, m.content.size(), 4); // packed
        append_le(header, m.content.size(), 4); // original
        append_le(header, dos_stamp(m), 4);
        header += static_cast<char>(directory ? 0x10 : 0x20);
        header += '\0'; // level 0
        header += static_cast<char>(m.name.size());
        header += m.name;
        append_le(header, reflected_crc(m.content, 0xA001, 0), 2);
        uint32_t sum = 0;
        // The checksum covers the header from the method to the CRC. It and the length byte are
        // written in front and are not counted in either.
        for (unsigned char byte : header) {
            sum += byte;
        }
        out += static_cast<char>(header.size());
        out += static_cast<char>(sum & 0xFF);
        out += header + m.content;
    }
    // A header length of 0 ends the archive, so an empty member list gives a single NUL byte.
    return out + '\0';
}

} // namespace fhsamples
