#include "platform/dir_names.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/cp437.h"
#include "platform/dos_names.h"

namespace fh {
namespace {

// Directories whose DOS names are kept; a tree walk goes back to the same
// ancestors again and again.
constexpr size_t NAME_CACHE_DIRS = 512;
// What the background readers may hold that nobody has asked for yet.
constexpr size_t READ_AHEAD_DIRS = 1024;
constexpr size_t READ_AHEAD_NAMES = 1 << 18;
// Two readers keep well ahead of a search; more only cost processor time
// in handing directories over (a tree of 5,000: 1.45 of find's time with
// two, 1.62 with four, at the same wall time).
constexpr unsigned READERS_MAX = 2;
// Directories read ahead whose descriptors stay open for the search to
// take, which then need not look the directory up again by its path: a
// quarter of the open files the process may have, at most this many.
constexpr size_t READ_AHEAD_DESCRIPTORS = 256;

size_t descriptors_to_keep()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) {
        return 0;
    }
    return static_cast<size_t>(std::min<rlim_t>(files.rlim_cur / 4, READ_AHEAD_DESCRIPTORS));
}

// The host names of a directory as read: their texts one after another,
// each ended by a zero byte, and each name's offset and readdir type.
struct HostNames {
    std::vector<char> text;
    std::vector<std::pair<uint32_t, unsigned char>> names;
};

// Room kept for the next directory's names: a large directory's is let go.
constexpr size_t SCRATCH_KEPT_BYTES = 16384;

template <class T> void let_go_if_large(std::vector<T>& v)
{
    if (v.capacity() * sizeof(T) > SCRATCH_KEPT_BYTES) {
        v = std::vector<T>(); // not {}, which would keep the room
    }
}

// A host name that is no 8.3 name, with its first sixteen bytes (zeros
// past its end) as numbers that order as the bytes do: a sort of these
// names compares little more, instead of reading their text all over.
struct OtherName {
    uint64_t head[2];
    uint32_t name; // its place among the names read
};

OtherName other_name(const char* host, uint32_t name)
{
    char bytes[16] = {};
    std::memcpy(bytes, host, strnlen(host, sizeof bytes));
    return {{ordered_word(bytes), ordered_word(bytes + 8)}, name};
}

// In the byte order of the host names, whose text is `read`.
bool before(const OtherName& a, const OtherName& b, const char* read, const HostNames& host)
{
    if (a.head[0] != b.head[0]) {
        return a.head[0] < b.head[0];
    }
    if (a.head[1] != b.head[1]) {
        return a.head[1] < b.head[1];
    }
    if ((a.head[1] & 0xFF) == 0) {
        return false; // one name, ended within its head
    }
    return strcmp(read + host.names[a.name].first + 16, read + host.names[b.name].first + 16) < 0;
}

char dos_upcase_ascii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

// Where an entry stands in its directory's DOS order: its DOS name, or
// for an alias its host name upper-cased, so that the names of one pattern
// (file_number_9.txt) list in the order of their host names, not of their
// aliases' hash digits. Its first twelve bytes, all of any DOS name, are
// held as numbers; a directory's keys are all held while it is sorted.
struct ListedKey {
    uint64_t head;
    uint32_t rest;  // bytes 8 to 11
    uint32_t place; // in the entries as named
};

static_assert(sizeof(ListedKey) == 16);

constexpr size_t LISTED_HEAD = 12;

ListedKey listed_key(const DirEntry& e, uint32_t place)
{
    char bytes[16] = {};
    if (e.alias) {
        const char* host = e.host.c_str();
        for (size_t i = 0; i < LISTED_HEAD && host[i] != '\0'; ++i) {
            bytes[i] = dos_upcase_ascii(host[i]);
        }
    } else {
        std::memcpy(bytes, e.dos.c_str(), e.dos.view().size());
    }
    return {ordered_word(bytes), static_cast<uint32_t>(ordered_word(bytes + 8) >> 32), place};
}

// Of two entries whose keys agree in their first twelve bytes: the rest
// of an alias's upper-cased host name, then a DOS name of its own before
// an alias, then the host names' bytes.
bool listed_before_at_length(const DirEntry& a, const DirEntry& b)
{
    std::string_view ha = a.host.view(), hb = b.host.view();
    auto rest = [](const DirEntry& e, std::string_view host) {
        return e.alias && host.size() > LISTED_HEAD ? host.substr(LISTED_HEAD) : std::string_view();
    };
    std::string_view ta = rest(a, ha), tb = rest(b, hb);
    for (size_t i = 0; i < ta.size() && i < tb.size(); ++i) {
        char ca = dos_upcase_ascii(ta[i]), cb = dos_upcase_ascii(tb[i]);
        if (ca != cb) {
            return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
        }
    }
    if (ta.size() != tb.size()) {
        return ta.size() < tb.size();
    }
    if (a.alias != b.alias) {
        return !a.alias;
    }
    return ha < hb;
}

// What reading a directory's names needs only while it reads. Each thread
// keeps its own from one directory to the next: a walk through a tree of
// small directories then allocates only what it keeps, and its threads do
// not wait on one another's heap locks for the rest.
struct NameScratch {
    HostNames host;
    std::vector<OtherName> others;
    std::vector<uint32_t> taken;
    std::vector<ListedKey> listed;

    void clear()
    {
        host.text.clear();
        host.names.clear();
        others.clear();
        taken.clear();
        listed.clear();
    }

    void let_go_of_large()
    {
        let_go_if_large(host.text);
        let_go_if_large(host.names);
        let_go_if_large(others);
        let_go_if_large(taken);
        let_go_if_large(listed);
    }
};

std::unordered_map<std::string, DirNames> kept; // by host directory

DirEntry& add_name(DirNames& d, HostName host, unsigned char type)
{
    DirEntry& e = d.entries.emplace_back();
    e.host = host;
    e.type = type;
    return e;
}

// Sorted once when read, so that no search sorts its matches again.
void sort_dos_order(DirNames& d, std::vector<ListedKey>& keys)
{
    std::vector<DirEntry>& entries = d.entries;
    keys.clear();
    keys.reserve(entries.size());
    bool aliases = false;
    for (uint32_t i = 0; i < entries.size(); ++i) {
        keys.push_back(listed_key(entries[i], i));
        aliases = aliases || entries[i].alias;
    }
    std::sort(keys.begin(), keys.end(), [&entries](const ListedKey& a, const ListedKey& b) {
        if (a.head != b.head) {
            return a.head < b.head;
        }
        if (a.rest != b.rest) {
            return a.rest < b.rest;
        }
        return listed_before_at_length(entries[a.place], entries[b.place]);
    });
    // Put in that order in place, one cycle of the permutation at a time.
    for (uint32_t i = 0; i < keys.size(); ++i) {
        if (keys[i].place == UINT32_MAX) {
            continue;
        }
        DirEntry held = entries[i];
        uint32_t at = i;
        while (keys[at].place != i) {
            uint32_t from = keys[at].place;
            entries[at] = entries[from];
            keys[at].place = UINT32_MAX;
            at = from;
        }
        entries[at] = held;
        keys[at].place = UINT32_MAX;
    }
    d.in_dos_name_order = !aliases;
}

// The host names of the entries, read into `scratch`, copied into the
// directory's text in the entries' order: a search asks about the entries
// in that order, and so reads their names one after another instead of
// all over the text.
void keep_host_text(DirNames& d, NameScratch& scratch)
{
    d.host_text =
            std::make_shared_for_overwrite<char[]>(std::max<size_t>(scratch.host.text.size(), 1));
    char* out = d.host_text.get();
    for (DirEntry& e : d.entries) {
        size_t size = strlen(e.host.c_str()) + 1;
        std::memcpy(out, e.host.c_str(), size);
        e.host = HostName(out);
        out += size;
    }
    let_go_if_large(scratch.host.text);
}

// The DOS names given so far in a directory, to tell which are taken: the
// places in `entries` of those given, hashed by name in a table at least
// twice as large as the names it will hold, so that a lookup rarely
// passes more than one other.
class TakenNames {
  public:
    TakenNames(const std::vector<DirEntry>& entries, size_t most, std::vector<uint32_t>& slots)
        : entries_(entries), slots_(slots)
    {
        slots_.assign(std::bit_ceil(std::max<size_t>(2 * most, 16)), 0);
        mask_ = slots_.size() - 1;
        shift_ = 64 - std::countr_zero(slots_.size());
    }

    bool has(const DosName& name) const
    {
        for (size_t at = name.hash() >> shift_;; at = (at + 1) & mask_) {
            if (slots_[at] == 0) {
                return false;
            }
            if (entries_[slots_[at] - 1].dos == name) {
                return true;
            }
        }
    }

    // Takes the name of entries[place], which is not taken yet.
    void add(size_t place)
    {
        size_t at = entries_[place].dos.hash() >> shift_;
        while (slots_[at] != 0) {
            at = (at + 1) & mask_;
        }
        slots_[at] = static_cast<uint32_t>(place + 1);
    }

  private:
    const std::vector<DirEntry>& entries_;
    std::vector<uint32_t>& slots_; // a place plus one; 0 is free
    size_t mask_;
    int shift_; // what leaves a hash's high bits, as many as place a slot
};

// 8.3 names go first and keep themselves; the others, in the byte order of
// their host names, take their own name upper-cased while it is free, else
// the first free number of their alias: every host name gets one.
void assign_names(DirNames& d, NameScratch& scratch)
{
    const auto& names = scratch.host.names;
    const char* read = scratch.host.text.data();
    auto host_of = [read, &names](uint32_t i) { return HostName(read + names[i].first); };
    d.entries.reserve(names.size()); // one allocation of the size needed
    std::vector<OtherName>& others = scratch.others;
    for (uint32_t i = 0; i < names.size(); ++i) {
        HostName host = host_of(i);
        unsigned char type = names[i].second;
        char form[11];
        if (dos_plain_name(host, form)) {
            DirEntry& e = add_name(d, host, type);
            e.dos = host.view();
            std::copy(form, form + 11, e.form.begin());
        } else {
            others.push_back(other_name(host.c_str(), i));
        }
    }
    if (!others.empty()) {
        // Plain names cannot collide among themselves (the host has each name
        // once); only the others need the byte order of their host names.
        std::sort(others.begin(), others.end(),
                  [read, &scratch](const OtherName& a, const OtherName& b) {
                      return before(a, b, read, scratch.host);
                  });
        TakenNames taken(d.entries, names.size(), scratch.taken);
        for (size_t place = 0; place < d.entries.size(); ++place) {
            taken.add(place);
        }
        std::string own;
        for (const OtherName& other : others) {
            uint32_t i = other.name;
            HostName host = host_of(i);
            unsigned char type = names[i].second;
            DosName dos;
            bool alias = true;
            if (dos_own_code_page_name(host, own)) {
                dos = own;
                alias = taken.has(dos);
            }
            for (int number = 1; alias && (number == 1 || taken.has(dos)); ++number) {
                char text[DOS_ALIAS_MAX];
                dos = std::string_view(text, dos_alias_into(host, number, text));
            }
            DirEntry& e = add_name(d, host, type);
            e.dos = dos;
            e.alias = alias;
            dos_fcb_form_into(e.dos.view(), e.form.data());
            taken.add(d.entries.size() - 1);
        }
    }
    sort_dos_order(d, scratch.listed);
    keep_host_text(d, scratch);
}

// Reads the names of the directory open as `fd`.
bool read_names(int fd, HostNames& host_names)
{
    // On the stack, not thread-local: every thread of the process would
    // get its own zeroed copy when it starts, reading names or not.
    alignas(8) char buffer[32768];
    for (;;) {
        ssize_t n = getdents64(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n == 0;
        }
        // The first batch's records hold more than its names: a directory
        // of one batch, as most are, takes its room once.
        if (host_names.text.empty()) {
            host_names.text.reserve(static_cast<size_t>(n));
            host_names.names.reserve(static_cast<size_t>(n) / 24);
        }
        for (ssize_t at = 0; at < n;) {
            auto* e = reinterpret_cast<dirent64*>(buffer + at);
            at += e->d_reclen;
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
                size_t length = strlen(e->d_name) + 1;
                host_names.names.emplace_back(static_cast<uint32_t>(host_names.text.size()),
                                              e->d_type);
                host_names.text.insert(host_names.text.end(), e->d_name, e->d_name + length);
            }
        }
    }
}

// Reads a directory open as `fd`, not read yet, whose stat is `st`.
bool read_dir(int fd, const struct stat& st, DirNames& d)
{
    thread_local NameScratch scratch;
    scratch.clear();
    timespec read_from{};
    clock_gettime(CLOCK_REALTIME_COARSE, &read_from);
    bool read = read_names(fd, scratch.host);
    if (read) {
        d = {};
        d.stamp = dir_stamp(st, read_from);
        assign_names(d, scratch);
    }
    scratch.let_go_of_large();
    return read;
}

// One directory read in the background.
struct Reading {
    bool started = false, done = false, ok = false;

    struct stat st {};

    int fd = -1; // the directory as it was read, while it is kept open
    DirNames names;

    Reading() = default;
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

    ~Reading()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// Readers of the directories a search will enter. The newest wishes are
// read first: a search goes depth first, so the directories it listed last
// are the ones it enters next. Readers sleep while there is nothing to
// read, or while they hold as many names as they may before the search
// takes some.
class ReadAhead {
  public:
    void wish(const std::vector<std::string>& dirs)
    {
        std::lock_guard held(lock_);
        start_readers();
        if (readers_ == 0) {
            return; // each directory is read when it is asked for
        }
        bool held_back = unasked_names_ >= READ_AHEAD_NAMES;
        if (readings_.size() + dirs.size() > READ_AHEAD_DIRS || held_back) {
            forget_finished(); // wishes the search did not come back for
        }
        // As many of the soonest as there is room for.
        size_t room = READ_AHEAD_DIRS - std::min(readings_.size(), READ_AHEAD_DIRS);
        auto last = dirs.begin() + static_cast<long>(std::min(room, dirs.size()));
        size_t wished = 0;
        for (auto dir = std::make_reverse_iterator(last); dir != dirs.rend(); ++dir) {
            if (readings_.try_emplace(*dir, std::make_unique<Reading>()).second) {
                wishes_.push_back(*dir);
                ++wished;
            }
        }
        // A reader woken for nothing costs two switches of the processor;
        // readers held back may go on to the wishes already waiting.
        if (wished > 1 || (held_back && unasked_names_ < READ_AHEAD_NAMES)) {
            wished_.notify_all();
        } else if (wished == 1) {
            wished_.notify_one();
        }
    }

    // The reading of `dir` if one was wished for and has started (waiting
    // for it to finish), else null; a wish not started yet is withdrawn.
    std::unique_ptr<Reading> take(const std::string& dir)
    {
        std::unique_lock held(lock_);
        auto it = readings_.find(dir);
        if (it == readings_.end()) {
            return nullptr;
        }
        Reading* r = it->second.get();
        if (r->started) {
            finished_.wait(held, [r] { return r->done; });
        }
        std::unique_ptr<Reading> taken = std::move(it->second);
        readings_.erase(it);
        if (!taken->started) {
            return nullptr;
        }
        open_descriptors_ -= taken->fd >= 0 ? 1 : 0; // the taker's now
        bool held_back = unasked_names_ >= READ_AHEAD_NAMES;
        unasked_names_ -= taken->names.entries.size();
        if (held_back && unasked_names_ < READ_AHEAD_NAMES) {
            wished_.notify_all(); // the readers held back may go on
        }
        return taken;
    }

    // Withdraws every wish not started yet and lets go of the finished
    // readings; one under way finishes, bounded by the readers' number,
    // and is let go at the next call.
    void forget()
    {
        std::lock_guard held(lock_);
        wishes_.clear();
        for (auto it = readings_.begin(); it != readings_.end();) {
            if (!it->second->started) {
                it = readings_.erase(it);
            } else {
                ++it;
            }
        }
        forget_finished();
    }

  private:
    void start_readers()
    {
        if (started_) {
            return;
        }
        started_ = true;
        // Signals stay with the main thread, whose waits they are meant to end.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old);
        unsigned readers = std::clamp(std::thread::hardware_concurrency(), 2u, READERS_MAX + 1) - 1;
        try {
            for (; readers_ < readers; ++readers_) {
                std::thread([this] { read_on(); }).detach();
            }
        } catch (...) {
            // Fewer readers, or none; what nobody reads is read when asked for.
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }

    void read_on()
    {
        std::unique_lock held(lock_);
        for (;;) {
            wished_.wait(held,
                         [this] { return !wishes_.empty() && unasked_names_ < READ_AHEAD_NAMES; });
            std::string dir = std::move(wishes_.back());
            wishes_.pop_back();
            auto it = readings_.find(dir);
            if (it == readings_.end() || it->second->started) {
                continue; // withdrawn, or wished twice
            }
            Reading* r = it->second.get(); // stays: a started reading is only taken once done
            r->started = true;
            held.unlock();
            int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            r->ok = fd >= 0 && fstat(fd, &r->st) == 0 && read_dir(fd, r->st, r->names);
            held.lock();
            if (r->ok && open_descriptors_ < descriptors_kept_) {
                r->fd = fd;
                ++open_descriptors_;
            } else if (fd >= 0) {
                close(fd);
            }
            r->done = true;
            unasked_names_ += r->names.entries.size();
            finished_.notify_all();
        }
    }

    void forget_finished()
    {
        for (auto it = readings_.begin(); it != readings_.end();) {
            if (it->second->done) {
                unasked_names_ -= it->second->names.entries.size();
                open_descriptors_ -= it->second->fd >= 0 ? 1 : 0;
                it = readings_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex lock_;
    std::condition_variable wished_, finished_;
    std::vector<std::string> wishes_; // a stack: the soonest on top
    std::unordered_map<std::string, std::unique_ptr<Reading>>
            readings_;            // wished, read or being read
    size_t unasked_names_ = 0;    // names held by finished readings
    size_t open_descriptors_ = 0; // held by finished readings
    const size_t descriptors_kept_ = descriptors_to_keep();
    bool started_ = false;
    unsigned readers_ = 0;
};

// Never destroyed: its readers live until the process ends.
ReadAhead& read_ahead()
{
    static auto* readers = new ReadAhead;
    return *readers;
}

// The names of the host directory `host_dir`, whose stat is `st` and which
// is open as `fd`: the kept ones while the directory has not changed, or
// those read `ahead` while they still describe it, else read now.
const DirNames* names_of(const std::string& host_dir, const struct stat& st, int fd,
                         std::unique_ptr<Reading> ahead)
{
    auto it = kept.find(host_dir);
    if (it != kept.end() && it->second.stamp.holds(st)) {
        return &it->second;
    }
    DirNames fresh;
    // Read anew, the names are read from the start: the descriptor may be a
    // reader's, read to its end.
    if (ahead != nullptr && ahead->ok && ahead->names.stamp.holds(st)) {
        fresh = std::move(ahead->names);
    } else if (lseek(fd, 0, SEEK_SET) != 0 || !read_dir(fd, st, fresh)) {
        return nullptr;
    }
    if (it == kept.end() && kept.size() >= NAME_CACHE_DIRS) {
        kept.clear();
    }
    DirNames& d = kept[host_dir];
    d = std::move(fresh);
    return &d;
}

// The entry whose `key` is `wanted`, through `order`: the entries' places
// sorted by that key, made on the first look-up that needs it.
template <class Key>
const DirEntry* find_indexed(const std::vector<DirEntry>& entries, std::vector<uint32_t>& order,
                             std::string_view wanted, Key key)
{
    if (order.size() != entries.size()) {
        order.resize(entries.size());
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return key(entries[a]) < key(entries[b]); });
    }
    auto it = std::lower_bound(
            order.begin(), order.end(), wanted,
            [&](uint32_t i, std::string_view name) { return key(entries[i]) < name; });
    return it != order.end() && key(entries[*it]) == wanted ? &entries[*it] : nullptr;
}

} // namespace

DirStamp dir_stamp(const struct stat& st, const timespec& read_from)
{
    constexpr int64_t SECOND = 1'000'000'000;
    // The grain of the file system's times shows in the time it gave: one
    // of whole seconds may come from one that keeps seconds (two, on FAT);
    // else the largest power of ten that divides its nanoseconds.
    int64_t grain = 2 * SECOND;
    if (st.st_ctim.tv_nsec != 0) {
        grain = 1;
        while (grain < SECOND / 10 && st.st_ctim.tv_nsec % (grain * 10) == 0) {
            grain *= 10;
        }
    }
    // A change after the read is stamped with the coarse clock at least,
    // cut to the grain: it differs from `changed` when that lies before.
    int64_t changed = st.st_ctim.tv_sec * SECOND + st.st_ctim.tv_nsec;
    int64_t from = read_from.tv_sec * SECOND + read_from.tv_nsec;
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), st.st_ctim,
            changed < from - from % grain};
}

const DirEntry* find_dos(const DirNames& names, std::string_view dos)
{
    const std::vector<DirEntry>& entries = names.entries;
    if (names.in_dos_name_order) {
        auto it = std::lower_bound(
                entries.begin(), entries.end(), dos,
                [](const DirEntry& e, std::string_view name) { return e.dos < name; });
        return it != entries.end() && it->dos == dos ? &*it : nullptr;
    }
    return find_indexed(entries, names.by_dos, dos,
                        [](const DirEntry& e) -> const DosName& { return e.dos; });
}

const DirEntry* find_host(const DirNames& names, std::string_view host)
{
    return find_indexed(names.entries, names.by_host, host,
                        [](const DirEntry& e) -> const HostName& { return e.host; });
}

const DirEntry* find_typed(const DirNames& names, std::string_view typed)
{
    std::string typed_upper(typed);
    std::transform(typed_upper.begin(), typed_upper.end(), typed_upper.begin(), dos_upcase);
    if (const DirEntry* e = find_dos(names, typed_upper)) {
        return e;
    }
    if (const DirEntry* e = find_host(names, cp437_to_utf8(typed))) {
        return e;
    }
    // Typed answers are upper-cased: the host name may be in any case.
    // Of several that read alike, the first in byte order is taken, so the
    // same typing always finds the same file.
    const DirEntry* found = nullptr;
    std::string upper;
    for (const DirEntry& e : names.entries) {
        utf8_to_cp437(e.host, upper);
        std::transform(upper.begin(), upper.end(), upper.begin(), dos_upcase);
        if (upper == typed_upper && (found == nullptr || e.host < found->host)) {
            found = &e;
        }
    }
    return found;
}

void forget_dir_names(const std::string& host_dir, size_t most)
{
    auto it = kept.find(host_dir);
    if (it != kept.end() && it->second.entries.size() > most) {
        kept.erase(it);
    }
}

OpenDir::~OpenDir()
{
    if (fd >= 0) {
        close(fd);
    }
}

bool open_dir(const std::string& host_dir, OpenDir& d)
{
    if (d.fd >= 0) {
        close(d.fd); // a second try on the same OpenDir
    }
    d.names = nullptr;
    // A directory read ahead comes with its descriptor: while its path
    // still leads to it, it is not opened again, and the path's stat tells
    // whether it changed since.
    std::unique_ptr<Reading> ahead = read_ahead().take(host_dir);
    if (ahead != nullptr && ahead->fd >= 0 && stat(host_dir.c_str(), &d.st) == 0 &&
        d.st.st_dev == ahead->st.st_dev && d.st.st_ino == ahead->st.st_ino) {
        d.fd = std::exchange(ahead->fd, -1);
    } else {
        d.fd = open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (d.fd < 0 || fstat(d.fd, &d.st) != 0) {
            return false;
        }
    }
    d.names = names_of(host_dir, d.st, d.fd, std::move(ahead));
    return d.names != nullptr;
}

const DirNames* dir_names(const std::string& host_dir)
{
    struct stat st {};

    if (stat(host_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return nullptr;
    }
    auto it = kept.find(host_dir);
    if (it != kept.end() && it->second.stamp.holds(st)) {
        return &it->second;
    }
    OpenDir d;
    return open_dir(host_dir, d) ? d.names : nullptr;
}

void read_names_ahead(const std::vector<std::string>& host_dirs)
{
    if (!host_dirs.empty()) {
        read_ahead().wish(host_dirs);
    }
}

void forget_names_ahead()
{
    read_ahead().forget();
}

} // namespace fh
