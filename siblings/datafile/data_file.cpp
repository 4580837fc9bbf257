/*
 * Decodes a data file through a read function the caller supplies, so it holds no file handle
 * itself. read_data_file checks the header's counts against the file's size before it allocates or
 * reads the field records, and fills the DataFile from which read_values works out its offsets; it
 * therefore has to succeed first. Values lie observation by observation, lowest byte first, and
 * are put together by shifting, whatever the byte order of the machine. value_text then gives the
 * text for one value.
 */
#include "siblings/datafile/data_file.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace fh {
namespace {

constexpr char MAGIC[] = "TAVIK 61B DATA";
constexpr int OBSERVATIONS_AT = 26;
constexpr int COUNT_AT = 30;
constexpr int LENGTH_AT = 32;
constexpr int FIRST_RECORD_AT = 34;
// Whole numbers below this are shown with all their digits.
constexpr double WHOLE_MAX = 1e15;
constexpr char NOT_DATA[] = "is not a TAVIK 61B data file";

uint32_t unsigned_at(const unsigned char* bytes, int length)
{
    // Starts at the last byte, so the first one ends up lowest: the bytes 02 01 give 1 * 256 + 2 =
    // 258. Four bytes at most fit in the result.
    uint32_t value = 0;
    for (int i = length - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

std::string words(const char* format, long long a, long long b = 0, long long c = 0)
{
    char text[160];
    snprintf(text, sizeof text, format, a, b, c);
    return text;
}

bool read_all(const ReadAt& read, int64_t offset, char* buffer, size_t length)
{
    // The -1 of an error turns into the largest size_t, which differs from the lengths asked for
    // here, so errors and short reads fail alike.
    return static_cast<size_t>(read(static_cast<uint64_t>(offset), buffer, length)) == length;
}

DataField field_of(const char* record, int length, int64_t record_at)
{
    DataField field;
    const char* nul = static_cast<const char*>(memchr(record, '\0', static_cast<size_t>(length)));
    int text_length = nul != nullptr ? static_cast<int>(nul - record) : length;
    std::string text(record, static_cast<size_t>(text_length));
    size_t begin = text.find_first_not_of(' ');
    field.name = begin == std::string::npos ? "" : text.substr(begin, text.find_last_not_of(' ') - begin + 1);
    // A record of 10 bytes that begins with A, B, NUL, X has the name AB and the activation X at
    // record_at + 3. A name without a NUL, or with its NUL in the last byte, leaves no room, and
    // activation_at stays -1.
    if (text_length + 1 < length) {
        field.activation_at = record_at + text_length + 1;
        char byte = record[text_length + 1];
        field.activation = byte == '\0' ? NO_ACTIVATION : byte;
    }
    return field;
}

} // namespace

std::string read_data_file(const ReadAt& read, int64_t size, DataFile& file, std::string& detail)
{
    file = DataFile{};
    file.size = size;
    unsigned char header[DATA_HEADER_BYTES];
    if (size < DATA_HEADER_BYTES) {
        detail = words("it holds %lld bytes, fewer than a header's %lld", size, DATA_HEADER_BYTES);
        return NOT_DATA;
    }
    if (!read_all(read, 0, reinterpret_cast<char*>(header), sizeof header)) {
        detail = "its header cannot be read";
        return "cannot be read";
    }
    if (memcmp(header, MAGIC, sizeof MAGIC - 1) != 0) {
        detail = "it does not begin with TAVIK 61B DATA";
        return NOT_DATA;
    }
    // The casts bring back the sign: count bytes FF FF become -1 and are refused below, not taken
    // as 65535 fields.
    auto count = static_cast<int16_t>(unsigned_at(header + COUNT_AT, 2));
    auto length = static_cast<int16_t>(unsigned_at(header + LENGTH_AT, 2));
    auto observations = static_cast<int32_t>(unsigned_at(header + OBSERVATIONS_AT, 4));
    file.first_record = unsigned_at(header + FIRST_RECORD_AT, 4);
    if (count < 0) {
        detail = words("its number of fields is %lld", count);
    } else if (length < 0 || length > DATA_RECORD_MAX || (count > 0 && length == 0)) {
        detail = words("its field record length is %lld, not 1 to %lld", length, DATA_RECORD_MAX);
    } else if (file.first_record < DATA_FIELDS_MIN_OFFSET) {
        detail = words("its field records begin at byte %lld, inside the header", file.first_record);
    } else if (observations < 0) {
        detail = words("its number of observations is %lld", observations);
    }
    // detail serves as the failure flag here and after the size checks, so the caller has to pass
    // it in empty.
    if (!detail.empty()) {
        return "has a damaged header";
    }
    file.record_length = length;
    file.observations = observations;
    // With 3 records of 20 bytes from byte 255 the values begin at 315, and 10 observations end at
    // 315 + 10 * 3 * 8 = 555. The largest counts need about 2^49 bytes, well within 64 bits.
    file.values_at = file.first_record + static_cast<int64_t>(count) * length;
    int64_t end = file.values_at + file.observations * count * DATA_VALUE_BYTES;
    if (file.values_at > size) {
        detail = words("its %lld field records end at byte %lld, past its end at %lld", count,
                       file.values_at, size);
    } else if (end > size) {
        detail = words("its %lld observations end at byte %lld, past its end at %lld",
                       file.observations, end, size);
    }
    if (!detail.empty()) {
        return "is cut short";
    }
    // The records are known to end within the file by now, so a false count cannot ask for more
    // memory than the file's size.
    std::string records(static_cast<size_t>(count) * static_cast<size_t>(length), '\0');
    if (!read_all(read, file.first_record, records.data(), records.size())) {
        detail = "its field records cannot be read";
        return "cannot be read";
    }
    file.fields.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        file.fields.push_back(field_of(records.data() + static_cast<std::ptrdiff_t>(k) * length, length,
                                       file.first_record + static_cast<int64_t>(k) * length));
    }
    return "";
}

bool read_values(const ReadAt& read, const DataFile& file, int64_t row, int first, int count,
                 double* values)
{
    auto m = static_cast<int64_t>(file.fields.size());
    if (row < 0 || row >= file.observations || first < 0 || count < 0 || first + count > m) {
        return false;
    }
    // The buffer holds 64 values, so 100 fields take two reads, of 64 and 36. When a later read
    // fails, the values of the earlier ones are already stored.
    unsigned char bytes[DATA_VALUE_BYTES * 64];
    for (int done = 0; done < count;) {
        int chunk = std::min(count - done, 64);
        int64_t at = file.values_at + (row * m + first + done) * DATA_VALUE_BYTES;
        if (!read_all(read, at, reinterpret_cast<char*>(bytes),
                      static_cast<size_t>(chunk) * DATA_VALUE_BYTES)) {
            return false;
        }
        for (int i = 0; i < chunk; ++i) {
            uint64_t bits = 0;
            for (int b = DATA_VALUE_BYTES - 1; b >= 0; --b) {
                bits = bits << 8 | bytes[i * DATA_VALUE_BYTES + b];
            }
            memcpy(&values[done + i], &bits, sizeof bits);
        }
        done += chunk;
    }
    return true;
}

bool is_missing(double value)
{
    return std::isnan(value);
}

std::string value_text(double value)
{
    if (is_missing(value)) {
        return MISSING_TEXT;
    }
    if (std::isinf(value)) {
        return value > 0 ? "INF" : "-INF";
    }
    char text[40];
    // 12345678901 keeps all its digits this way, where %.10g would give 1.23456789e+10.
    if (value == std::trunc(value) && std::fabs(value) < WHOLE_MAX) {
        snprintf(text, sizeof text, "%.0f", value);
    } else {
        snprintf(text, sizeof text, "%.10g", value);
    }
    return text;
}

} // namespace fh
