// The DOS names of host directories: every host name with its 8.3 name,
// read once and kept while the directory stays unchanged, and read ahead
// of a search through a tree.
#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <compare>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace fh {

// A host name kept in its directory's text, ended by a zero byte: a large
// directory holds tens of thousands, so each is only a pointer, kept as
// bytes so that an entry needs no alignment and no padding.
class HostName {
  public:
    HostName() : HostName("") {}
    explicit HostName(const char* text) { std::memcpy(at_.data(), &text, sizeof text); }
    const char* c_str() const
    {
        const char* text = nullptr;
        std::memcpy(&text, at_.data(), sizeof text);
        return text;
    }
    std::string_view view() const { return c_str(); }
    operator std::string_view() const { return view(); }
    operator std::string() const { return c_str(); }
    friend bool operator==(const HostName& a, std::string_view b) { return a.view() == b; }
    friend auto operator<=>(const HostName& a, std::string_view b) { return a.view() <=> b; }
    friend bool operator==(const HostName& a, const HostName& b) { return a.view() == b.view(); }
    friend auto operator<=>(const HostName& a, const HostName& b) { return a.view() <=> b.view(); }

  private:
    std::array<char, sizeof(const char*)> at_;
};

// Eight bytes from `bytes` as a number that orders as they do.
inline uint64_t ordered_word(const char* bytes)
{
    uint64_t w = 0;
    std::memcpy(&w, bytes, sizeof w);
    if constexpr (std::endian::native == std::endian::little) {
        w = __builtin_bswap64(w);
    }
    return w;
}

// A DOS name, 8.3 at most, kept in place and ended by a zero byte.
class DosName {
  public:
    static constexpr size_t MAX = 12;
    DosName() = default;
    explicit DosName(std::string_view name) { assign(name); }
    DosName& operator=(std::string_view name)
    {
        assign(name);
        return *this;
    }
    const char* c_str() const { return text_.data(); }
    std::string_view view() const { return text_.data(); }
    operator std::string_view() const { return view(); }
    operator std::string() const { return std::string(view()); }
    friend bool operator==(const DosName& a, std::string_view b) { return a.view() == b; }
    friend auto operator<=>(const DosName& a, std::string_view b) { return a.view() <=> b; }
    // The bytes after the zero are zeros too, so that the whole field
    // compares as the text does, eight bytes at a time: a directory's
    // names are sorted and looked up by these.
    friend bool operator==(const DosName& a, const DosName& b)
    {
        return a.word(0) == b.word(0) && a.word(MAX + 1 - 8) == b.word(MAX + 1 - 8);
    }
    friend std::strong_ordering operator<=>(const DosName& a, const DosName& b)
    {
        uint64_t a_head = a.word(0), b_head = b.word(0);
        // Bytes 5 to 7 are in both words: they are equal when the heads are.
        return a_head != b_head ? a_head <=> b_head : a.word(MAX + 1 - 8) <=> b.word(MAX + 1 - 8);
    }
    friend bool operator==(const DosName& a, const HostName& b) { return a.view() == b.view(); }
    // Of the whole field, eight bytes at a time; its high bits are the
    // best mixed.
    uint64_t hash() const
    {
        return (word(0) ^ word(MAX + 1 - 8) * 0xC2B2AE3D27D4EB4Fu) * 0x9E3779B97F4A7C15u;
    }
    friend std::string operator+(std::string a, const DosName& b) { return a.append(b.view()); }
    friend std::string operator+(const DosName& a, std::string_view b)
    {
        return std::string(a.view()).append(b);
    }

  private:
    uint64_t word(size_t at) const { return ordered_word(text_.data() + at); }
    void assign(std::string_view name)
    {
        size_t n = std::min(name.size(), MAX);
        std::copy_n(name.data(), n, text_.begin());
        std::fill(text_.begin() + static_cast<long>(n), text_.end(), '\0');
    }
    std::array<char, MAX + 1> text_{};
};

struct DirEntry {
    HostName host;
    DosName dos;
    std::array<char, 11> form; // 11-byte form of the DOS name
    unsigned char type;        // readdir's d_type
    bool alias = false;        // the DOS name is not the host name's own
};
static_assert(sizeof(DirEntry) == 34, "a large directory holds tens of thousands");

inline bool same_time(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether names read from a directory still describe it: the directory
// itself and its change time when it was read. A change made within one
// grain of the clock after the read can leave that time as it was (a
// kernel stamps with a clock of ticks, a file system may keep whole
// seconds), so names read that soon after the directory's last change are
// not taken for current again: they hold only for the read that made them.
struct DirStamp {
    uint64_t device = 0, inode = 0;
    timespec changed{};
    bool settled = false; // the last change lies more than a grain before the read

    bool holds(const struct stat& st) const
    {
        return settled && st.st_dev == device && st.st_ino == inode &&
               same_time(st.st_ctim, changed);
    }
};

// The stamp of the directory of stat `st` whose names are read from now:
// `read_from` is the clock's coarse time taken before the read began.
DirStamp dir_stamp(const struct stat& st, const timespec& read_from);

struct DirNames {
    DirStamp stamp;                // of the directory when it was read
    std::vector<DirEntry> entries; // in DOS order, the order searches give
    // The entries' host names, one after another; shared with a search
    // that reads a copy of the entries on another thread.
    std::shared_ptr<char[]> host_text;
    // The entries in the byte order of their host names, built on the first
    // lookup by host name: a search through a tree only matches patterns
    // and never looks one up. An index each rather than a hashed node keeps
    // it small beside the entries.
    mutable std::vector<uint32_t> by_host;
    // Whether the DOS order is that of the DOS names, as it is without
    // aliases; else the entries in the order of their DOS names, built on
    // the first lookup by DOS name.
    bool in_dos_name_order = true;
    mutable std::vector<uint32_t> by_dos;
};

// The entry of a DOS name, or null.
const DirEntry* find_dos(const DirNames& names, std::string_view dos);
// The entry of a host name, or null.
const DirEntry* find_host(const DirNames& names, std::string_view host);
// The entry a typed name (code page 437, upper case) stands for: its DOS
// name, else the host name that reads as it, exactly or upper-cased; null
// when none does.
const DirEntry* find_typed(const DirNames& names, std::string_view typed);

// The names of a host directory as it is now; null when it is not a
// directory or cannot be read. Valid until the next call here.
const DirNames* dir_names(const std::string& host_dir);

// Lets go of the names kept for `host_dir` when it has more than `most`
// entries; they are read again when next asked for.
void forget_dir_names(const std::string& host_dir, size_t most);

// A host directory opened to be read: a descriptor, what fstat says and
// its names.
struct OpenDir {
    int fd = -1;

    struct stat st {};

    const DirNames* names = nullptr;
    OpenDir() = default;
    OpenDir(const OpenDir&) = delete;
    OpenDir& operator=(const OpenDir&) = delete;
    ~OpenDir();
};

bool open_dir(const std::string& host_dir, OpenDir& dir);

// Host directories whose names will be asked for soon, the soonest first:
// background readers read them meanwhile and keep them open, and each
// answer is checked against its directory as it is when asked for (read
// again when it changed since).
void read_names_ahead(const std::vector<std::string>& host_dirs);
// The search those wishes were for is over: the wishes not started yet and
// the readings nobody took are let go; a reading under way finishes and is
// let go at the next call.
void forget_names_ahead();

} // namespace fh
