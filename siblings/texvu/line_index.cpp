#include "siblings/texvu/line_index.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fh {
namespace {

constexpr uint64_t BLOCK_BYTES = 256 * 1024;
// Blocks begin on a page, as the file's pages do: the kernel copies pages
// into a buffer a few bytes off that alignment several times slower (a
// 1 GiB file read into blocks as malloc places them took 4 times as long).
constexpr size_t PAGE_BYTES = 4096;
constexpr size_t BLOCK_COUNT = 8;
constexpr uint64_t FIRST_SPACING = 64;
// Lines scanned between two looks at `stop`; a power of two, as the
// spacing of the checkpoints is.
constexpr uint64_t STOP_EVERY = 4096;
// The bytes whose line feeds are counted at once: one bit of a word each.
constexpr uint64_t FEED_RUN = 64;

// The line feeds among the FEED_RUN bytes at `p`: a bit for each byte,
// set where it is one, and how many there are (counted in the vector
// registers, as the base instruction set has no population count).
struct Feeds {
    uint64_t bits = 0;
    uint64_t count = 0;
};

Feeds feeds_in(const char* p)
{
    Feeds f;
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi8('\n');
    __m128i per_byte = _mm_setzero_si128(); // 0 to 4 line feeds in each lane
    for (uint64_t i = 0; i < FEED_RUN; i += 16) {
        __m128i run;
        memcpy(&run, p + i, sizeof run);
        __m128i is_feed = _mm_cmpeq_epi8(run, feed);
        per_byte = _mm_sub_epi8(per_byte, is_feed);
        auto bits = static_cast<uint32_t>(_mm_movemask_epi8(is_feed));
        f.bits |= static_cast<uint64_t>(bits) << i;
    }
    __m128i sums = _mm_sad_epu8(per_byte, _mm_setzero_si128());
    f.count = static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
              static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#else
    for (uint64_t i = 0; i < FEED_RUN; ++i) {
        f.bits |= static_cast<uint64_t>(p[i] == '\n') << i;
    }
    f.count = static_cast<uint64_t>(std::popcount(f.bits));
#endif
    return f;
}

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
            if (!found->bytes) {
                found->bytes.reset(static_cast<char*>(aligned_alloc(PAGE_BYTES, BLOCK_BYTES)));
                if (!found->bytes) {
                    throw std::bad_alloc();
                }
            }
            long n = read_(base, found->bytes.get(), std::min(BLOCK_BYTES, size_ - base));
            found->offset = base;
            found->size = static_cast<size_t>(std::max(n, 0L));
            if (base + found->size < std::min(size_, base + BLOCK_BYTES)) {
                size_ = base + found->size; // the file ends sooner than it said
            }
        }
        slot = static_cast<size_t>(found - blocks_.begin());
        last_block_ = slot;
    }
    Block& block = blocks_[slot];
    block.used = ++clock_;
    uint64_t within = offset - base;
    if (within >= block.size) {
        return nullptr;
    }
    available = block.size - within;
    return block.bytes.get() + within;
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

// The scan looks at a block at a time and counts its line feeds 64 bytes
// at a stroke: END on a large file is a race with wc -l. A line is taken
// one at a time only where it matters, at a checkpoint, a look at `stop`,
// the line asked for, or a line near its longest length.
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
            if (end - p >= static_cast<ptrdiff_t>(FEED_RUN) && offset + FEED_RUN <= window) {
                // Runs whose line feeds are only counted, up to the one
                // that holds the next line that matters. `room`: the lines
                // that can be found before it.
                uint64_t step = std::min(spacing_, STOP_EVERY);
                uint64_t room = std::min((known_ | (step - 1)) - known_, n - known_);
                uint64_t left = window - offset; // bytes the current line may still take
                uint64_t counted = 0;
                const char* line_start = nullptr;
                Feeds f;
                bool matters = false;
                while (end - p >= static_cast<ptrdiff_t>(FEED_RUN) && left >= FEED_RUN) {
                    f = feeds_in(p);
                    if (counted + f.count > room) {
                        matters = true;
                        break;
                    }
                    counted += f.count;
                    // Chosen without a branch: whether a run holds a line
                    // feed is a toss-up on most texts.
                    auto lead = static_cast<uint64_t>(std::countl_zero(f.bits));
                    line_start = f.count != 0 ? p + FEED_RUN - lead : line_start;
                    left = f.count != 0 ? LINE_MAX_BYTES + 1 - lead : left - FEED_RUN;
                    p += FEED_RUN;
                }
                known_ += counted;
                if (line_start != nullptr) {
                    next_start_ = at + static_cast<uint64_t>(line_start - bytes);
                }
                if (!matters) {
                    continue;
                }
                offset = at + static_cast<uint64_t>(p - bytes);
                for (uint64_t feeds = f.bits; feeds != 0 && known_ <= n; feeds &= feeds - 1) {
                    line_found(offset + static_cast<uint64_t>(std::countr_zero(feeds)) + 1);
                    if ((known_ & (STOP_EVERY - 1)) == 0 && stop && stop()) {
                        return false;
                    }
                }
                p = known_ <= n ? p + FEED_RUN : bytes + (next_start_ - at);
                continue;
            }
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
