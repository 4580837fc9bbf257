#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/dos_shared.h"
#include "platform/drives.h"
#include "platform/file_systems.h"

namespace fh {
namespace {

bool fcb_matches(const char* name_form, const char* pattern_form)
{
    for (int i = 0; i < 11; ++i) {
        if (pattern_form[i] != '?' && pattern_form[i] != name_form[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

int attribute_bits(char* text, ssize_t n)
{
    if (n <= 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return -1;
    }
    text[n] = '\0';
    char* end = nullptr;
    long bits = strtol(text + 2, &end, 16);
    return *end == '\0' ? static_cast<int>(bits & (DOS_HIDDEN | DOS_SYSTEM | DOS_ARCHIVE)) : 0;
}

namespace {

// The attributes of a file, whose DOS attribute text `text` (n bytes, or
// n < 0 when it has none) came from its extended attribute.
uint8_t attributes_from(char* text, ssize_t n, std::string_view host_name, const struct stat& st)
{
    uint8_t attrib = S_ISDIR(st.st_mode) ? DOS_DIRECTORY : 0;
    if ((st.st_mode & S_IWUSR) == 0) {
        attrib |= DOS_READ_ONLY;
    }
    if (int bits = attribute_bits(text, n); bits >= 0) {
        attrib |= static_cast<uint8_t>(bits);
    } else if (!S_ISDIR(st.st_mode)) {
        attrib |= DOS_ARCHIVE;
    }
    if (!host_name.empty() && host_name[0] == '.') {
        attrib |= DOS_HIDDEN;
    }
    return attrib;
}

constexpr size_t ATTRIBUTE_TEXT_MAX = 15;

// getxattrat(2) has one number on every architecture; headers older than
// the kernel do not name it.
constexpr long GETXATTRAT_CALL = 464;

struct XattrArgs {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
};

std::atomic<bool> no_getxattrat{false};

// The attribute text of the entry `host_name` of the directory open as
// `dir_fd` (host path `host_dir`), the entry itself and not where a link
// leads. Asked relative to the directory where the kernel can, so that it
// looks up one name instead of the whole path.
ssize_t attribute_text_at(int dir_fd, const std::string& host_dir, const char* host_name,
                          char* text)
{
    if (!no_getxattrat.load(std::memory_order_relaxed)) {
        XattrArgs args{reinterpret_cast<uintptr_t>(text), ATTRIBUTE_TEXT_MAX, 0};
        long n = syscall(GETXATTRAT_CALL, dir_fd, host_name, AT_SYMLINK_NOFOLLOW, ATTRIBUTE_XATTR,
                         &args, sizeof args);
        if (n >= 0 || errno != ENOSYS) {
            return n;
        }
        no_getxattrat.store(true, std::memory_order_relaxed);
    }
    return lgetxattr(join(host_dir, host_name).c_str(), ATTRIBUTE_XATTR, text, ATTRIBUTE_TEXT_MAX);
}

} // namespace

uint8_t attributes_of(const std::string& path, const std::string& host_name, const struct stat& st)
{
    char text[ATTRIBUTE_TEXT_MAX + 1];
    ssize_t n = lgetxattr(path.c_str(), ATTRIBUTE_XATTR, text, ATTRIBUTE_TEXT_MAX);
    return attributes_from(text, n, host_name, st);
}

namespace {

// DOS leaves out an entry whose hidden, system or directory bit the mask lacks.
bool mask_allows(uint8_t attrib, int mask)
{
    return (attrib & (DOS_HIDDEN | DOS_SYSTEM | DOS_DIRECTORY) & ~mask) == 0;
}

} // namespace

bool link_stays_inside(const std::string& path, const std::string& root)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) {
        return false;
    }
    std::string r(resolved);
    return root == "/" || r == root || r.compare(0, root.size() + 1, root + "/") == 0;
}

DosFileId id_of(const struct stat& st)
{
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool stat_listed(const std::string& path, const DosFileId& id, struct stat& st)
{
    return (stat(path.c_str(), &st) == 0 && id_of(st) == id) ||
           (lstat(path.c_str(), &st) == 0 && id_of(st) == id);
}

bool is_link(const std::string& host)
{
    struct stat st {};

    return lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

namespace {

int64_t nanoseconds(const timespec& t)
{
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

DosFileStamp stamp_of(const struct stat& st)
{
    return {id_of(st), static_cast<int64_t>(st.st_size), nanoseconds(st.st_mtim),
            nanoseconds(st.st_ctim)};
}

namespace {

DosFound found_entry(std::string_view name, uint8_t attrib, const struct stat& st)
{
    DosFound f{};
    name.copy(f.name, sizeof f.name - 1);
    f.attrib = attrib;
    f.size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    dos_date_time(st.st_mtim.tv_sec, f.date, f.time);
    f.id = id_of(st);
    return f;
}

void add_dot_entries(const struct stat& dir_st, const std::string& pattern, int mask,
                     std::vector<DosFound>& out)
{
    if ((mask & DOS_DIRECTORY) == 0) {
        return;
    }
    for (const char* dot : {".", ".."}) {
        if (dos_wildcard_match(dot, pattern)) {
            out.push_back(found_entry(dot, DOS_DIRECTORY, dir_st));
        }
    }
}

// Whether a search of the mask leaves its entries' attributes to be read
// when they are wanted.
bool attributes_later(int mask)
{
    return (mask & DOS_ATTRIBUTES_LATER) != 0 &&
           (mask & (DOS_HIDDEN | DOS_SYSTEM)) == (DOS_HIDDEN | DOS_SYSTEM);
}

// Whether the host name of `e` can be told again from what a search gives
// of it, so that its attributes can be read later: an alias's is its long
// name, and any other's is its DOS name with the letters `spelling` holds
// (one bit each) in lower case. Not so for a name of the code page's other
// letters, whose spelling on the host the DOS name does not tell.
bool spelled_by_dos_name(const DirEntry& e, uint16_t& spelling)
{
    spelling = 0;
    if (e.alias) {
        return true;
    }
    const char* host = e.host.c_str();
    const char* dos = e.dos.c_str(); // zeros to its end, past the name's
    size_t i = 0;
    for (; host[i] != '\0'; ++i) {
        if (host[i] == dos[i]) {
            continue;
        }
        if (host[i] < 'a' || host[i] > 'z' || dos[i] != host[i] - ('a' - 'A')) {
            return false;
        }
        spelling = static_cast<uint16_t>(spelling | 1u << i);
    }
    return dos[i] == '\0';
}

// The host name that spelled_by_dos_name tells from a DOS name.
std::string host_spelling(const char* name, uint16_t spelling)
{
    std::string host = name;
    for (size_t i = 0; i < host.size(); ++i) {
        if ((spelling >> i & 1) != 0) {
            host[i] = static_cast<char>(host[i] + ('a' - 'A'));
        }
    }
    return host;
}

// Reads the file `e`, which readdir says is a regular file, for the search's
// reader when it wants it, the reader's text into `text`: opened at once,
// its descriptor tells what a stat by name would, and its attributes come
// from it without another lookup (unless `unread`). False when it could not
// be read so (unreadable, or no longer a regular file): it is then asked
// about by name.
bool read_for_reader(int dir_fd, const DirEntry& e, const DosFileReader* reader, bool unread,
                     DosFound& found, char* text)
{
    if (reader == nullptr || e.type != DT_REG || !reader->wants(e.dos.c_str())) {
        return false;
    }
    int fd = openat(dir_fd, e.host.c_str(),
                    O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }

    struct stat st {};

    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular) {
        char attributes[ATTRIBUTE_TEXT_MAX + 1];
        ssize_t n = unread ? -1 : fgetxattr(fd, ATTRIBUTE_XATTR, attributes, ATTRIBUTE_TEXT_MAX);
        found = found_entry(e.dos, attributes_from(attributes, n, e.host, st), st);
        reader->read(fd, found, text);
        found.header_read = true;
    }
    close(fd);
    return regular;
}

// What the file system says of one directory entry, as a search gives it,
// in `found`, all but its texts: the reader's in `text` (when
// found.header_read) and its host name; true when it is listed: a regular
// file or a directory, inside the drive, or a link (one that leads nowhere
// there as itself). With `later`, its attributes are left unread where
// they can be read later.
bool ask_about(int dir_fd, const std::string& host_dir, const std::string& root, const DirEntry& e,
               const DosFileReader* reader, bool later, DosFound& found, char* text)
{
    uint16_t spelling = 0;
    bool unread = later && spelled_by_dos_name(e, spelling);
    if (!read_for_reader(dir_fd, e, reader, unread, found, text)) {
        struct stat st {};

        if (fstatat(dir_fd, e.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return false;
        }
        bool link = S_ISLNK(st.st_mode);
        bool itself = false;
        if (link) {
            struct stat target {};

            itself = fstatat(dir_fd, e.host.c_str(), &target, 0) != 0 ||
                     !link_stays_inside(join(host_dir, e.host), root);
            if (itself) {
                st.st_size = 0; // the link's own size is that of its text
            } else {
                st = target;
            }
        }
        if (!itself && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            return false; // FIFOs, sockets and devices: opening one to read a header would block
        }
        // A link's own attributes are its DOS attributes, not its target's.
        char attributes[ATTRIBUTE_TEXT_MAX + 1];
        ssize_t n = unread ? -1 : attribute_text_at(dir_fd, host_dir, e.host.c_str(), attributes);
        found = found_entry(e.dos, attributes_from(attributes, n, e.host, st), st);
        found.link = link;
        found.link_itself = itself;
    }
    found.spelling = spelling;
    found.attributes_unread = unread;
    return true;
}

// The texts of an entry asked about, which take room on the heap: the
// reader's `text` when it read the file, and the host name where it is not
// the DOS name as it stands.
// Threads asking at once would wait on one another for the heap, so the
// caller's thread adds them.
void add_texts(const DirEntry& e, const char* text, DosFound& found)
{
    if (found.header_read) {
        found.header = text;
    }
    if (e.alias || !(e.dos == e.host)) {
        found.long_name = e.host;
    }
}

bool probe_entry(int dir_fd, const std::string& host_dir, const std::string& root,
                 const DirEntry& e, const DosFileReader* reader, bool later, DosFound& found)
{
    char text[DOS_READER_TEXT_ROOM];
    if (!ask_about(dir_fd, host_dir, root, e, reader, later, found, text)) {
        return false;
    }
    add_texts(e, text, found);
    return true;
}

// Below this many entries one thread asks faster than several start.
constexpr size_t PARALLEL_PROBES_MIN = 512;
constexpr unsigned PROBE_THREADS_MAX = 12;

// The cores this process may run on, not all the machine's: more threads
// than those only take turns on them.
unsigned allowed_cores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0
                   ? static_cast<unsigned>(CPU_COUNT(&allowed))
                   : std::thread::hardware_concurrency();
}

// Asks about `count` entries at once: each costs system calls that wait on
// the kernel, and on a large directory they dominate the listing. The
// workers only fill their own slots of `found` and `listed`, and keep the
// reader's texts in a block each; the texts are added once they are done.
void probe_all(int dir_fd, const std::string& host_dir, const std::string& root,
               const std::vector<DirEntry>& entries, const size_t* hits, size_t count,
               const DosFileReader* reader, bool later, DosFound* found, char* listed)
{
    unsigned threads = std::clamp(allowed_cores(), 1u, PROBE_THREADS_MAX);
    // Worker t asks about the entries k with k % threads == t; the text of
    // entry k is at text_at[k] in texts[t], whose room is taken here, as
    // much as its entries' texts may need: only pages written to are used.
    std::vector<std::string> texts(threads);
    std::vector<uint32_t> text_at(count);
    if (reader != nullptr) {
        for (std::string& text : texts) {
            text.reserve((count + threads - 1) / threads * DOS_READER_TEXT_ROOM);
        }
    }
    auto work = [&](unsigned t) {
        // A descriptor of its own: every lookup relative to a shared one
        // takes and drops a reference to one open file, whose count the
        // threads would pass back and forth between their caches.
        int own = t == 0 ? -1 : openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int fd = own >= 0 ? own : dir_fd;
        char text[DOS_READER_TEXT_ROOM];
        for (size_t k = t; k < count; k += threads) {
            listed[k] =
                    ask_about(fd, host_dir, root, entries[hits[k]], reader, later, found[k], text)
                            ? 1
                            : 0;
            if (listed[k] != 0 && found[k].header_read) {
                text_at[k] = static_cast<uint32_t>(texts[t].size());
                texts[t].append(text, strlen(text) + 1);
            }
        }
        if (own >= 0) {
            close(own);
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(threads);
    unsigned t = 1;
    try {
        for (; t < threads; ++t) {
            workers.emplace_back(work, t);
        }
    } catch (const std::system_error&) {
        // No more threads to be had: this one asks in their place.
    }
    for (unsigned own = t; own < threads; ++own) {
        work(own);
    }
    work(0);
    for (std::thread& w : workers) {
        w.join();
    }
    for (size_t k = 0; k < count; ++k) {
        if (listed[k] != 0) {
            add_texts(entries[hits[k]], texts[k % threads].data() + text_at[k], found[k]);
        }
    }
}

// How many of the entries `hits` the mask lets through, asking the file
// system only about what readdir's type cannot tell: with hidden and
// system files let through, a regular file or a directory needs no stat
// and no attribute read.
size_t count_matches(int dir_fd, const std::string& host_dir, const std::string& root,
                     const std::vector<DirEntry>& entries, const size_t* hits, size_t count,
                     int mask)
{
    bool attributes_matter = (mask & (DOS_HIDDEN | DOS_SYSTEM)) != (DOS_HIDDEN | DOS_SYSTEM);
    size_t n = 0;
    for (size_t k = 0; k < count; ++k) {
        const DirEntry& e = entries[hits[k]];
        if (!attributes_matter && (e.type == DT_REG || e.type == DT_DIR)) {
            n += e.type == DT_REG || (mask & DOS_DIRECTORY) != 0 ? 1 : 0;
            continue;
        }
        // Only counted: its texts are not wanted.
        DosFound found;
        char text[DOS_READER_TEXT_ROOM];
        n += ask_about(dir_fd, host_dir, root, e, nullptr, attributes_later(mask), found, text) &&
                             mask_allows(found.attrib, mask)
                     ? 1
                     : 0;
    }
    return n;
}

// Whether the DOS match alone decides for a host name that is its own DOS
// name upper-cased (no alias), so that such names need not be matched
// twice, the host match being without regard to case: so when
// whatever such a name matches of the host pattern it matches by DOS rules
// too, which holds for a pattern of at most 8.3 with a '*' only at the end
// of its field, unless a '?' of a pattern without a dot, which may stand
// for a name's dot, is followed by what the extension would have to hold.
bool dos_match_decides_plain(std::string_view host_pattern)
{
    size_t dot = host_pattern.find('.');
    std::string_view name = host_pattern.substr(0, dot);
    std::string_view ext =
            dot == std::string_view::npos ? std::string_view() : host_pattern.substr(dot + 1);
    auto dos_field = [](std::string_view field, size_t most) {
        size_t star = field.find('*');
        return field.size() <= most && (star == std::string_view::npos || star + 1 == field.size());
    };
    if (ext.find('.') != std::string_view::npos || !dos_field(name, 8) || !dos_field(ext, 3)) {
        return false;
    }
    size_t mark = name.find('?');
    return dot != std::string_view::npos || mark == std::string_view::npos ||
           name.find_first_not_of("?*", mark) == std::string_view::npos;
}

// The entries whose DOS names match the pattern, or whose host names the
// host pattern (when not empty), by their place.
std::vector<size_t> matching(const std::vector<DirEntry>& entries, const std::string& pattern,
                             const std::string& host_pattern = {})
{
    std::string form = dos_fcb_form(pattern);
    bool by_host = !host_pattern.empty();
    bool plain_decided = by_host && dos_match_decides_plain(host_pattern);
    // An answer that DOS's rules would cut (`*final*` is *.* to them) is
    // matched by host names alone: its 8.3 form would find what nobody
    // asked for.
    bool by_dos = !by_host || plain_decided;
    std::vector<size_t> hits;
    for (size_t i = 0; i < entries.size(); ++i) {
        const DirEntry& e = entries[i];
        if ((by_dos && fcb_matches(e.form.data(), form.data())) ||
            (by_host && !(plain_decided && !e.alias) &&
             dos_host_wildcard_match(e.host, host_pattern))) {
            hits.push_back(i);
        }
    }
    return hits;
}

// The entries `hits` of the directory open as `dir_fd`, in their order
// (DOS order, the order the names are kept in), that the mask lets
// through; at most `most` of them in `out`, the others only counted into
// `more` when it is given.
void collect_hits(int dir_fd, const std::string& host_dir, const std::string& root,
                  const std::vector<DirEntry>& entries, const std::vector<size_t>& hits, int mask,
                  size_t most, const DosFileReader* reader, std::vector<DosFound>& out,
                  size_t* more)
{
    // One allocation of the size needed: a large directory's entries would
    // otherwise be moved and left with up to twice the room.
    out.reserve(out.size() + std::min(hits.size(), most - std::min(most, out.size())));
    size_t next = 0;
    // Each round asks about as many as are still wanted, all at once; an
    // entry left out (a FIFO, a hidden file) makes room for another round.
    while (next < hits.size() && out.size() < most) {
        size_t wanted = std::min(hits.size() - next, most - out.size());
        if (wanted < PARALLEL_PROBES_MIN) {
            for (; next < hits.size() && out.size() < most; ++next) {
                DosFound found;
                if (probe_entry(dir_fd, host_dir, root, entries[hits[next]], reader,
                                attributes_later(mask), found) &&
                    mask_allows(found.attrib, mask)) {
                    out.push_back(std::move(found));
                }
            }
            break;
        }
        // Asked about in place, then closed up over the ones left out: a
        // large directory's entries are neither held twice nor moved twice.
        size_t base = out.size();
        out.resize(base + wanted);
        std::vector<char> listed(wanted);
        probe_all(dir_fd, host_dir, root, entries, hits.data() + next, wanted, reader,
                  attributes_later(mask), out.data() + base, listed.data());
        size_t kept = base;
        for (size_t k = 0; k < wanted; ++k) {
            if (listed[k] != 0 && mask_allows(out[base + k].attrib, mask)) {
                if (kept != base + k) {
                    out[kept] = std::move(out[base + k]);
                }
                ++kept;
            }
        }
        out.resize(kept);
        next += wanted;
    }
    if (more != nullptr) {
        *more = count_matches(dir_fd, host_dir, root, entries, hits.data() + next,
                              hits.size() - next, mask);
    }
}

// The entries of an open directory whose DOS names match the pattern, as
// collect_hits gives them. Names are matched before any file is asked about.
void collect_matches(const OpenDir& dir, const std::string& host_dir, const std::string& root,
                     const std::string& pattern, int mask, size_t most, const DosFileReader* reader,
                     std::vector<DosFound>& out, size_t* more = nullptr,
                     const std::string& host_pattern = {})
{
    const std::vector<DirEntry>& entries = dir.names->entries;
    collect_hits(dir.fd, host_dir, root, entries, matching(entries, pattern, host_pattern), mask,
                 most, reader, out, more);
}

// Opens the directory of a full DOS directory path (ending in a
// backslash): DOS_OK with its host path, or an error.
int open_dos_dir(const std::string& dir, std::string& host, OpenDir& d)
{
    const Walk* known = walked_to(dir);
    if (known != nullptr && open_dir(known->host, d)) {
        host = known->host;
        return DOS_OK;
    }
    int rc = walk_dir(dir, host);
    if (rc != DOS_OK) {
        return rc;
    }
    return open_dir(host, d) ? DOS_OK : DOS_PATH_NOT_FOUND;
}

// Splits a search pattern into its full directory (ending in a backslash)
// and its last component.
int split_pattern(const char* pattern, std::string& dir, std::string& name)
{
    std::string full;
    int rc = dos_full_path(pattern, full);
    if (rc != DOS_OK) {
        return rc;
    }
    size_t slash = full.rfind('\\');
    name = full.substr(slash + 1);
    dir = full.substr(0, slash + 1);
    return DOS_OK;
}

// Where a search looks: its directory, open, and the last level of its
// pattern.
struct SearchPlace {
    std::string dir, name, host_dir;
    OpenDir d;
};

// Opens the directory a search pattern names and starts the search with
// its "." and "..", as many of them as `most` allows.
int open_search(const char* pattern, int attributes, size_t most, SearchPlace& at,
                DosSearch& search)
{
    search = {};
    int rc = split_pattern(pattern, at.dir, at.name);
    if (rc != DOS_OK) {
        return rc;
    }
    if (at.name.empty() || attributes == DOS_LABEL) {
        return DOS_FILE_NOT_FOUND; // no volume labels on a mount
    }
    rc = open_dos_dir(at.dir, at.host_dir, at.d);
    if (rc != DOS_OK) {
        return rc;
    }
    if (at.dir.size() > 3) {
        add_dot_entries(at.d.st, at.name, attributes, search.entries);
    }
    if (search.entries.size() > most) {
        search.more = search.entries.size() - most;
        search.entries.resize(most);
    }
    return DOS_OK;
}

// The kernel's reports of changes in the directories searched ahead: one
// inotify instance for the process, because closing one waits until the
// kernel has let go of its watches (a grace period of its marks, 13-20 ms
// in most runs here), while removing a watch does not. -1 without one.
int change_reports()
{
    static const int instance = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return instance;
}

// Whether the reports waiting tell of a change through the watch `watch`,
// or that some were lost; the reports of watches removed before are passed
// over. Reads them all.
bool change_reported(int watch)
{
    alignas(inotify_event) char reports[4096];
    bool changed = false;
    for (;;) {
        ssize_t n = read(change_reports(), reports, sizeof reports);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return changed || (n < 0 && errno != EAGAIN);
        }
        for (ssize_t at = 0; at < n;) {
            const auto* report = reinterpret_cast<const inotify_event*>(reports + at);
            changed = changed || report->wd == watch || (report->mask & IN_Q_OVERFLOW) != 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + report->len);
        }
    }
}

// A search begun on another thread before it is asked for, and what is
// needed to tell whether its answer still holds when it is.
struct SearchAhead {
    std::string pattern;
    int attributes = 0;
    size_t most = 0;
    const DosFileReader* reader = nullptr;

    struct stat st {}; // the directory as it was when the search began

    int watch = -1; // of the directory, among the change reports
    DosSearch search;
    std::thread worker;

    std::mutex mutex;
    std::condition_variable asked_changed;
    bool asked = false; // the answer is wanted now, or never

    void ask()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            asked = true;
        }
        asked_changed.notify_one();
    }

    // Whether `wait` went by before the answer was asked for.
    bool unasked_for(std::chrono::milliseconds wait)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return !asked_changed.wait_for(lock, wait, [this] { return asked; });
    }

    ~SearchAhead()
    {
        ask();
        if (worker.joinable()) {
            worker.join();
        }
        if (watch >= 0) {
            inotify_rm_watch(change_reports(), watch);
            change_reported(watch); // what it reported is of no use now
        }
    }
};

// Never destroyed at exit: its thread may still be reading.
SearchAhead* ahead = nullptr;

// On a single core the search ahead only takes turns with the screen it
// was to overlap, and its watch costs more than it saves when the answer is
// asked for at once (keys typed ahead, or played back): there it begins once
// the answer has not been asked for this long, which a person's first key
// takes and a script's does not.
constexpr std::chrono::milliseconds ONE_CORE_AHEAD_AFTER{100};

constexpr uint32_t DIRECTORY_CHANGES = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE |
                                       IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                       IN_MOVE_SELF | IN_ONLYDIR;

bool same_directory(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && same_time(a.st_ctim, b.st_ctim) &&
           same_time(a.st_mtim, b.st_mtim);
}

// Asks again about what the kernel's reports on a directory do not cover:
// a subdirectory's times change with what is made inside it, and a link's
// stat is its target's, which may lie anywhere. `found`, in the order of
// the directory's names, is the answer read ahead for the directory `at`;
// false when it no longer holds.
bool refresh_unwatched(const SearchPlace& at, int attributes, const DosFileReader* reader,
                       std::vector<DosFound>& found)
{
    const std::vector<DirEntry>& entries = at.d.names->entries;
    std::string root = drive_host_dir(at.dir[0]);
    size_t e = 0;
    for (DosFound& f : found) {
        std::string_view name = f.name;
        if (name == "." || name == "..") {
            continue; // the directory itself, whose stat was compared
        }
        while (e < entries.size() && !(entries[e].dos == name)) {
            ++e;
        }
        if (e == entries.size()) {
            return false;
        }
        if (entries[e].type == DT_REG) {
            continue;
        }
        DosFound fresh;
        if (!probe_entry(at.d.fd, at.host_dir, root, entries[e], reader,
                         attributes_later(attributes), fresh) ||
            !mask_allows(fresh.attrib, attributes)) {
            return false;
        }
        f = std::move(fresh);
    }
    return true;
}

// The answer of the search begun ahead for exactly this one, in `search`,
// when nothing in its directory changed since it began; false otherwise,
// and the search is made anew.
bool take_ahead(const char* pattern, int attributes, size_t most, const DosFileReader* reader,
                bool count_rest, DosSearch& search)
{
    // Begun ahead as dos_find_first asks, which counts what it leaves out.
    if (ahead == nullptr || ahead->pattern != pattern || ahead->attributes != attributes ||
        ahead->most != most || ahead->reader != reader || count_rest != (most != SIZE_MAX)) {
        return false;
    }
    std::unique_ptr<SearchAhead> taken(std::exchange(ahead, nullptr));
    taken->ask();
    taken->worker.join();
    if (taken->watch < 0) {
        return false; // nothing was read: not begun, or the changes could not be watched
    }
    // Any report of its watch at all (or an overflow of them) means a change.
    bool changed = change_reported(taken->watch);
    SearchPlace at;
    if (changed || open_search(pattern, attributes, most, at, search) != DOS_OK ||
        !same_directory(at.d.st, taken->st) ||
        !refresh_unwatched(at, attributes, reader, taken->search.entries)) {
        return false;
    }
    search = std::move(taken->search);
    return true;
}

// Starts a search that keeps at most `most` entries.
int find_entries(const char* pattern, int attributes, size_t most, const DosFileReader* reader,
                 bool count_rest, DosSearch& search)
{
    if (!take_ahead(pattern, attributes, most, reader, count_rest, search)) {
        SearchPlace at;
        int rc = open_search(pattern, attributes, most, at, search);
        if (rc != DOS_OK) {
            return rc;
        }
        size_t rest = 0;
        collect_matches(at.d, at.host_dir, drive_host_dir(at.dir[0]), at.name, attributes, most,
                        reader, search.entries, count_rest ? &rest : nullptr);
        search.more = count_rest ? search.more + rest : 0;
    }
    if (search.entries.empty()) {
        return DOS_FILE_NOT_FOUND;
    }
    return dos_find_next(search);
}

} // namespace

void dos_date_time(int64_t seconds, uint16_t& date, uint16_t& time)
{
    // Local time changes its offset only at quarter hours: one conversion
    // per quarter hour serves every file stamped within it (a directory
    // read converts thousands of nearby times).
    constexpr int64_t QUARTER = 900;
    thread_local int64_t cached_quarter = INT64_MIN;
    thread_local tm cached{};
    int64_t quarter = seconds - ((seconds % QUARTER) + QUARTER) % QUARTER;
    if (quarter != cached_quarter) {
        time_t start = static_cast<time_t>(quarter);
        localtime_r(&start, &cached);
        cached_quarter = quarter;
    }
    tm local = cached;
    int in_hour = cached.tm_min * 60 + cached.tm_sec + static_cast<int>(seconds - quarter);
    if (in_hour < 3600) {
        local.tm_min = in_hour / 60;
        local.tm_sec = in_hour % 60;
    } else { // an offset of odd minutes (old local mean times): convert this one
        time_t t = static_cast<time_t>(seconds);
        localtime_r(&t, &local);
    }
    int year = std::clamp(local.tm_year + 1900, 1980, 2107);
    if (local.tm_year + 1900 < 1980) {
        local = {};
        local.tm_mon = 0;
        local.tm_mday = 1;
    }
    date = static_cast<uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}

int dos_find_first(const char* pattern, int attributes, DosSearch& search,
                   const DosFileReader* reader, size_t most)
{
    return find_entries(pattern, attributes, most, reader, most != SIZE_MAX, search);
}

void dos_find_ahead(const char* pattern, int attributes, const DosFileReader* reader, size_t most)
{
    delete std::exchange(ahead, nullptr);
    auto begun = std::make_unique<SearchAhead>();
    SearchAhead& a = *begun;
    a.pattern = pattern;
    a.attributes = attributes;
    a.most = most;
    a.reader = reader;
    SearchPlace at;
    if (open_search(pattern, attributes, most, at, a.search) != DOS_OK) {
        return; // the search asked for later says why
    }
    if (changed_elsewhere_too(at.d.fd)) {
        return; // changes made by other machines or programs go unreported
    }
    a.st = at.d.st;
    // The thread reads copies: the names kept for the directory may be
    // read anew or let go meanwhile.
    std::vector<size_t> hits = matching(at.d.names->entries, at.name);
    std::vector<DirEntry> entries;
    entries.reserve(hits.size());
    for (size_t& hit : hits) {
        entries.push_back(at.d.names->entries[hit]);
        hit = entries.size() - 1;
    }
    std::shared_ptr<char[]> host_text = at.d.names->host_text;
    int fd = std::exchange(at.d.fd, -1);
    bool one_core = allowed_cores() == 1;
    try {
        a.worker = std::thread([&a, fd, one_core, host_dir = at.host_dir,
                                root = drive_host_dir(at.dir[0]), entries = std::move(entries),
                                hits = std::move(hits), host_text = std::move(host_text)] {
            if (one_core && !a.unasked_for(ONE_CORE_AHEAD_AFTER)) {
                close(fd);
                return; // asked for at once: the search made then is as quick
            }
            // Watched from before the first file is asked about: a change
            // the search might miss is reported. The names were read before,
            // but the directory's change time, compared when the answer is
            // taken, covers them. The watch is set here: on a large
            // directory it takes milliseconds the title screen need not wait.
            int watch = change_reports() < 0 ? -1
                                             : inotify_add_watch(change_reports(), host_dir.c_str(),
                                                                 DIRECTORY_CHANGES);
            if (watch < 0) {
                close(fd);
                return; // without the kernel's reports an answer read ahead cannot be trusted
            }
            a.watch = watch;
            bool count_rest = a.most != SIZE_MAX;
            size_t rest = 0;
            collect_hits(fd, host_dir, root, entries, hits, a.attributes, a.most, a.reader,
                         a.search.entries, count_rest ? &rest : nullptr);
            a.search.more = count_rest ? a.search.more + rest : 0;
            close(fd);
        });
    } catch (const std::system_error&) {
        close(fd);
        return;
    }
    ahead = begun.release();
}

void dos_forget_names(const char* pattern, size_t most)
{
    std::string dir, name;
    if (split_pattern(pattern, dir, name) != DOS_OK) {
        return;
    }
    if (const Walk* known = walked_to(dir)) {
        forget_dir_names(known->host, most);
    }
}

int dos_find_one(const char* pattern, int attributes, DosFound& found)
{
    DosSearch search;
    int rc = find_entries(pattern, attributes, 1, nullptr, false, search);
    if (rc == DOS_OK) {
        found = search.found;
    }
    return rc;
}

int dos_find_next(DosSearch& search)
{
    if (search.next >= search.entries.size()) {
        return DOS_NO_MORE_FILES;
    }
    // Each entry is given once: moving it spares a copy of its texts.
    search.found = std::move(search.entries[search.next++]);
    return DOS_OK;
}

uint8_t dos_found_attributes(const char* dir, const char* name, const char* long_name,
                             uint16_t spelling, const DosFileId& id, uint8_t attrib)
{
    std::string full, host_dir;
    if (dos_dir_path(dir, full) != DOS_OK) {
        return attrib;
    }
    // The walk remembered first: walk_dir would read the directory's own
    // names again, which a large listed directory has let go.
    const Walk* known = walked_to(full);
    if (known != nullptr) {
        host_dir = known->host;
    } else if (walk_dir(full, host_dir) != DOS_OK) {
        return attrib;
    }
    std::string host = long_name != nullptr ? long_name : host_spelling(name, spelling);
    std::string path = join(host_dir, host);

    struct stat st {};

    if (stat_listed(path, id, st)) {
        return attributes_of(path, host, st);
    }
    // Renamed on the host since (another case of the same name, say): the
    // file is looked up as any command looks it up.
    std::string now;
    uint8_t found = attrib;
    if (dos_name_now(dir, name, long_name, id, now) == DOS_OK &&
        dos_get_attributes(now.c_str(), found) == DOS_OK) {
        return found;
    }
    return attrib;
}

std::string dos_link_text(const char* dir, const DosFound& found)
{
    std::string full, host_dir;
    if (dos_dir_path(dir, full) != DOS_OK || walk_dir(full, host_dir) != DOS_OK) {
        return "";
    }
    std::string host = join(host_dir, found.long_name.empty() ? found.name : found.long_name);
    char text[PATH_MAX];
    ssize_t n = readlink(host.c_str(), text, sizeof text);
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

int dos_scan_directory(const char* dir, const char* pattern, int attributes, uint64_t volume_above,
                       DosDirScan& scan, const std::string& host_pattern)
{
    scan.subdirs.clear();
    scan.matches.clear();
    std::string full;
    int rc = dos_dir_path(dir, full);
    if (rc != DOS_OK) {
        return rc;
    }
    std::string host;
    OpenDir d;
    if ((rc = open_dos_dir(full, host, d)) != DOS_OK) {
        return rc;
    }
    scan.identity = static_cast<uint64_t>(d.st.st_dev) << 40 ^ static_cast<uint64_t>(d.st.st_ino);
    scan.volume = static_cast<uint64_t>(d.st.st_dev);
    // Only a mount point changes the device: the file system is asked about there alone.
    if (scan.volume != volume_above && on_pseudo_file_system(d.fd)) {
        return DOS_OK;
    }
    std::string root = drive_host_dir(full[0]);
    // In the directory's DOS order; a link to a directory is not entered.
    std::vector<const DirEntry*> subdirs;
    for (const DirEntry& e : d.names->entries) {
        unsigned char type = e.type;
        if (type == DT_UNKNOWN) {
            // Only what readdir cannot tell is asked about.
            struct stat st {};

            bool is_dir = fstatat(d.fd, e.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISDIR(st.st_mode);
            type = is_dir ? DT_DIR : DT_REG;
        }
        if (type == DT_DIR) {
            subdirs.push_back(&e);
        }
    }
    // The search enters them next, in this order: their host paths are
    // known already, and all but the first, which is read at once, are
    // read meanwhile.
    Walk here = walk_remembered(full);
    std::vector<std::string> to_read;
    for (const DirEntry* e : subdirs) {
        scan.subdirs.push_back(e->dos);
        if (here.host != host) {
            continue; // not remembered how this directory was reached
        }
        Walk below = walk_below(here, *d.names, *e);
        if (e != subdirs.front()) {
            to_read.push_back(below.host);
        }
        remember_walk(full + e->dos + "\\", std::move(below));
    }
    read_names_ahead(to_read);
    collect_matches(d, host, root, pattern, attributes, SIZE_MAX, nullptr, scan.matches, nullptr,
                    host_pattern);
    return DOS_OK;
}

void dos_scan_done()
{
    forget_names_ahead();
}

} // namespace fh
