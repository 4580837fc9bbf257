#include "siblings/texvu/line_index.h"

#include <algorithm>
#include <cstring>

namespace fh {
namespace {

constexpr uint64_t BLOCK_BYTES = 256 * 1024;
constexpr size_t BLOCK_COUNT = 8;
constexpr uint64_t FIRST_SPACING = 64;
// Lines scanned between two looks at `stop`; a power of two, as the
// spacing of the checkpoints is.
constexpr uint64_t STOP_EVERY = 4096;

} // namespace

LineIndex::LineIndex(Reader read, uint64_t size, size_t checkpoints_max)
    : read_(std::move(read)), size_(size), spacing_(FIRST_SPACING),
      checkpoints_max_(std::max<size_t>(checkpoints_max, 2)), checkpoints_{0}, blocks_(BLOCK_COUNT)
{}

const char* LineIndex::bytes_at(uint64_t offset, size_t& available)
{
    if (offset >= size_) {
        return nullptr;
    }
    uint64_t base = offset - offset % BLOCK_BYTES;
    size_t slot = last_block_;
    if (blocks_[slot].offset != base) {
        auto found = std::find_if(blocks_.begin(), blocks_.end(),
                                  [base](const Block& b) { return b.offset == base; });
        if (found == blocks_.end()) {
            found = std::min_element(
                    blocks_.begin(), blocks_.end(),
                    [](const Block& a, const Block& b) { return a.used < b.used; });
            found->bytes.resize(BLOCK_BYTES);
            long n = read_(base, found->bytes.data(), std::min(BLOCK_BYTES, size_ - base));
            found->offset = base;
            found->bytes.resize(static_cast<size_t>(std::max(n, 0L)));
            if (base + found->bytes.size() < std::min(size_, base + BLOCK_BYTES)) {
                size_ = base + found->bytes.size(); // the file ends sooner than it said
            }
        }
        slot = static_cast<size_t>(found - blocks_.begin());
        last_block_ = slot;
    }
    Block& block = blocks_[slot];
    block.used = ++clock_;
    uint64_t within = offset - base;
    if (within >= block.bytes.size()) {
        return nullptr;
    }
    available = block.bytes.size() - within;
    return block.bytes.data() + within;
}

// A line's line feed may stand just past its LINE_MAX_BYTES bytes: the
// scan looks one byte further than a line can hold.
uint64_t LineIndex::next_start_after(uint64_t start)
{
    const uint64_t window = std::min(start + LINE_MAX_BYTES + 1, size_);
    for (uint64_t at = start; at < window;) {
        size_t available = 0;
        const char* bytes = bytes_at(at, available);
        if (bytes == nullptr) {
            break;
        }
        auto look = static_cast<size_t>(std::min<uint64_t>(available, window - at));
        const void* feed = memchr(bytes, '\n', look);
        if (feed != nullptr) {
            return at + static_cast<uint64_t>(static_cast<const char*>(feed) - bytes) + 1;
        }
        at += look;
    }
    return std::min(start + LINE_MAX_BYTES, size_);
}

void LineIndex::line_found(uint64_t next_start)
{
    ++known_;
    next_start_ = next_start;
    if ((known_ & (spacing_ - 1)) != 0 || next_start >= size_) {
        return;
    }
    checkpoints_.push_back(next_start);
    if (checkpoints_.size() >= checkpoints_max_) {
        for (size_t i = 0; 2 * i < checkpoints_.size(); ++i) {
            checkpoints_[i] = checkpoints_[2 * i];
        }
        checkpoints_.resize((checkpoints_.size() + 1) / 2);
        spacing_ *= 2;
    }
}

// The scan looks at a block at a time, so that a line costs one memchr and
// not a look-up of its block: END on a large file is a race with wc -l.
bool LineIndex::reach(uint64_t n, const Stop& stop)
{
    uint64_t at = next_start_; // the bytes of the current line before `at` hold no line feed
    while (known_ <= n && !complete()) {
        size_t available = 0;
        const char* bytes = bytes_at(at, available);
        if (bytes == nullptr) { // the file ended sooner than it said
            if (next_start_ < size_) {
                line_found(size_);
            }
            break;
        }
        const char* p = bytes;
        const char* end = bytes + available;
        while (p < end && known_ <= n) {
            uint64_t offset = at + static_cast<uint64_t>(p - bytes);
            uint64_t window = next_start_ + LINE_MAX_BYTES + 1;
            auto look = static_cast<size_t>(
                    std::min<uint64_t>(static_cast<uint64_t>(end - p), window - offset));
            const auto* feed = static_cast<const char*>(memchr(p, '\n', look));
            if (feed != nullptr) {
                line_found(at + static_cast<uint64_t>(feed - bytes) + 1);
                p = feed + 1;
            } else if (offset + look == window) {
                line_found(window - 1); // the byte past a full line begins the next one
                p += look;
            } else {
                p = end;
                break;
            }
            if ((known_ & (STOP_EVERY - 1)) == 0 && stop && stop()) {
                return false;
            }
        }
        at += static_cast<uint64_t>(p - bytes);
        if (at >= size_ && next_start_ < size_) {
            line_found(size_); // the last line, without a line feed
        }
    }
    return true;
}

bool LineIndex::reach_end(const Stop& stop)
{
    return reach(UINT64_MAX - 1, stop);
}

int64_t LineIndex::line_at(uint64_t offset, const Stop& stop)
{
    while (next_start_ <= offset && !complete()) {
        if (!reach(known_ + STOP_EVERY, stop)) {
            return -1;
        }
    }
    if (known_ == 0) {
        return 0;
    }
    // The line holding `offset` is the last one found that starts at or before it.
    uint64_t k = std::min<uint64_t>((known_ - 1) / spacing_, checkpoints_.size() - 1);
    while (k > 0 && checkpoints_[k] > offset) {
        --k;
    }
    uint64_t n = k * spacing_;
    for (uint64_t start = checkpoints_[k];; ++n) {
        uint64_t next = next_start_after(start);
        if (next > offset || n + 1 >= known_) {
            return static_cast<int64_t>(n);
        }
        start = next;
    }
}

uint64_t LineIndex::start_of(uint64_t n)
{
    uint64_t start = checkpoints_[n / spacing_];
    for (uint64_t i = n - n % spacing_; i < n; ++i) {
        start = next_start_after(start);
    }
    return start;
}

bool LineIndex::line(uint64_t n, std::string& bytes)
{
    bytes.clear();
    if (n >= known_) {
        return false;
    }
    uint64_t start = start_of(n);
    uint64_t end = next_start_after(start);
    for (uint64_t at = start; at < end;) {
        size_t available = 0;
        const char* p = bytes_at(at, available);
        if (p == nullptr) {
            break;
        }
        size_t take = static_cast<size_t>(std::min<uint64_t>(available, end - at));
        bytes.append(p, take);
        at += take;
    }
    if (!bytes.empty() && bytes.back() == '\n') {
        bytes.pop_back();
    }
    return true;
}

} // namespace fh
