// The lines of a file of any size, found as they are asked for: a scan
// from the start records where every so many lines begin, and a few blocks
// of the file are kept for the lines being looked at, so that neither the
// memory nor the time to open grows with the file.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fh {

// A line ends after its line feed, or after LINE_MAX_BYTES bytes not
// followed by one: the rest of a longer line (a binary file may have none) is the next
// line, so that no line costs more to read than this.
constexpr uint64_t LINE_MAX_BYTES = 65536;

class LineIndex {
  public:
    // Reads up to `length` bytes at `offset`; the number read, 0 or less
    // at the end or on an error.
    using Reader = std::function<long(uint64_t offset, char* buffer, size_t length)>;
    // Asked now and then during a long scan: true stops it.
    using Stop = std::function<bool()>;

    // Past `checkpoints_max` checkpoints every other one goes and the
    // spacing doubles: a file of a billion empty lines keeps 4 MiB of them
    // by default, not 128.
    static constexpr size_t CHECKPOINTS_MAX = 512 * 1024;
    LineIndex(Reader read, uint64_t size, size_t checkpoints_max = CHECKPOINTS_MAX);

    // The file's size as read so far: it shrinks to where a read failed.
    uint64_t size() const
    {
        return size_;
    }

    // Whether the scan has reached the end, and so line_count is the total.
    bool complete() const
    {
        return next_start_ >= size_;
    }

    // The lines whose ends are known.
    uint64_t line_count() const
    {
        return known_;
    }

    // Scans until line `n` is known or the end is reached; false when
    // `stop` stopped it.
    bool reach(uint64_t n, const Stop& stop);
    // Scans to the end; false when `stop` stopped it.
    bool reach_end(const Stop& stop);
    // Scans until the line holding byte `offset` is known; that line's
    // number, or -1 when `stop` stopped it.
    int64_t line_at(uint64_t offset, const Stop& stop);
    // The bytes of known line `n`, without its line feed; false when `n`
    // is not a known line.
    bool line(uint64_t n, std::string& bytes);

  private:
    struct FreeBytes {
        void operator()(char* bytes) const
        {
            free(bytes);
        }
    };

    struct Block {
        uint64_t offset = UINT64_MAX;
        uint64_t used = 0; // when it was last looked at, for replacing the oldest
        size_t size = 0;   // the bytes read into it
        std::unique_ptr<char, FreeBytes> bytes;
    };

    uint64_t next_start_after(uint64_t start);
    uint64_t start_of(uint64_t n);
    void line_found(uint64_t next_start);
    // The cached bytes from `offset` to its block's end; null at the end.
    const char* bytes_at(uint64_t offset, size_t& available);

    Reader read_;
    uint64_t size_;
    uint64_t known_ = 0;      // lines found
    uint64_t next_start_ = 0; // where line known_ begins
    uint64_t spacing_;        // lines between two checkpoints
    size_t checkpoints_max_;
    std::vector<uint64_t> checkpoints_; // start of line k * spacing_
    std::vector<Block> blocks_;
    uint64_t clock_ = 0;
    size_t last_block_ = 0;
};

} // namespace fh
