// The host's data files (.QDA) as the data programs read them: the header,
// the field records with their activation characters, and the values of
// an observation read by its offset, never the file as a whole.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fh {

// Reads up to `length` bytes from `offset`: the number read, -1 on error.
using ReadAt = std::function<long(uint64_t offset, char* buffer, size_t length)>;

// The header's fields, and where it ends.
constexpr int DATA_HEADER_BYTES = 255;
constexpr int DATA_FIELDS_MIN_OFFSET = 38;
constexpr int DATA_RECORD_MAX = 255;
constexpr int DATA_VALUE_BYTES = 8;
// An activation byte of NUL or a blank: the field is not activated.
constexpr char NO_ACTIVATION = ' ';

struct DataField {
    std::string name;          // the record's text to its first NUL, blanks around it removed
    int64_t activation_at = -1; // the file offset of its activation byte; -1: no room in the record
    char activation = NO_ACTIVATION;
};

struct DataFile {
    int64_t size = 0;
    int64_t observations = 0;
    int record_length = 0;
    int64_t first_record = 0;
    int64_t values_at = 0; // observation 0, field 0
    std::vector<DataField> fields;
};

// Reads the header and the field records of a file of `size` bytes and
// checks that its counts fit in it: "" and `file`, or what is wrong in a
// few words to put after the file's name ("is cut short"), with `detail`
// saying how ("its 20 observations end at byte 448, past its end at 447").
std::string read_data_file(const ReadAt& read, int64_t size, DataFile& file, std::string& detail);
// The values of fields `first` to `first + count - 1` of observation
// `row`, which the caller keeps within the file's counts; false when they
// cannot be read.
bool read_values(const ReadAt& read, const DataFile& file, int64_t row, int first, int count,
                 double* values);
// Missing values are stored as a NaN (any NaN).
bool is_missing(double value);
// A value as the table shows it: a whole number without decimals, others
// to 10 significant digits, a missing value as MISSING_TEXT.
std::string value_text(double value);
constexpr char MISSING_TEXT[] = ".";

} // namespace fh
