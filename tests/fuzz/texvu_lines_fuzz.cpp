// The text viewer's line index over any bytes, with a checkpoint limit
// small enough that the spacing doubles: every line it gives, joined with
// the line feeds it took away, is the input again; each is found by its
// offset; and every line's cells come out whatever the bytes are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "siblings/texvu/line_index.h"
#include "siblings/texvu/line_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The first byte, when there is one, says how much more the directory
    // claims the file holds than it does.
    const uint64_t claimed = size + (size > 0 ? data[0] % 3 * 100 : 0);
    fh::LineIndex index(
            [&bytes](uint64_t offset, char* buffer, size_t length) {
                size_t n = offset >= bytes.size() ? 0 : std::min(length, bytes.size() - offset);
                bytes.copy(buffer, n, offset);
                return static_cast<long>(n);
            },
            claimed, 4);
    if (!index.reach_end(nullptr) || !index.complete() || index.size() != size) {
        abort();
    }
    const fh::TextKind kind = fh::text_kind(bytes);
    std::string joined, line;
    uint64_t n = 0;
    for (; index.line(n, line); ++n) {
        if (index.line_at(joined.size(), nullptr) != static_cast<int64_t>(n)) {
            abort();
        }
        joined += line;
        if (joined.size() < size && bytes[joined.size()] == '\n') {
            joined += '\n';
        } else if (joined.size() < size && line.size() != fh::LINE_MAX_BYTES) {
            abort(); // a line that ends before the input without a line feed
        }
        (void)fh::sheet_text(fh::line_cells(line, kind));
    }
    if (joined != bytes || n != index.line_count()) {
        abort();
    }
    return 0;
}
