// The data file reader over any bytes: a file it takes has field records
// and observations inside the bytes, every activation byte it names lies
// in its field's record, and every observation's values read within them;
// one it refuses says what and how.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "siblings/datafile/data_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // Reads past the end find nothing, as a file's do.
    fh::ReadAt read = [&bytes](uint64_t offset, char* buffer, size_t length) {
        size_t n = offset >= bytes.size() ? 0 : std::min(length, bytes.size() - offset);
        bytes.copy(buffer, n, offset);
        return static_cast<long>(n);
    };
    fh::DataFile file;
    std::string detail;
    std::string wrong = fh::read_data_file(read, static_cast<int64_t>(size), file, detail);
    if (!wrong.empty()) {
        if (detail.empty()) {
            abort();
        }
        return 0;
    }
    auto m = static_cast<int64_t>(file.fields.size());
    int64_t end = file.values_at + file.observations * m * fh::DATA_VALUE_BYTES;
    if (file.values_at < file.first_record || end > static_cast<int64_t>(size)) {
        abort();
    }
    for (int64_t k = 0; k < m; ++k) {
        const fh::DataField& field = file.fields[static_cast<size_t>(k)];
        int64_t record = file.first_record + k * file.record_length;
        if (field.activation_at >= 0 &&
            (field.activation_at <= record || field.activation_at >= record + file.record_length)) {
            abort();
        }
        fh::value_text(0.0);
    }
    // The first, a middle and the last observation, the whole row and a part.
    std::vector<double> values(static_cast<size_t>(m));
    for (int64_t row : {int64_t{0}, file.observations / 2, file.observations - 1}) {
        if (row < 0 || row >= file.observations || m == 0) {
            continue;
        }
        if (!fh::read_values(read, file, row, 0, static_cast<int>(m), values.data()) ||
            !fh::read_values(read, file, row, static_cast<int>(m / 2),
                             static_cast<int>(m - m / 2), values.data())) {
            abort();
        }
        for (double v : values) {
            if (fh::value_text(v).empty()) {
                abort();
            }
        }
    }
    return 0;
}
