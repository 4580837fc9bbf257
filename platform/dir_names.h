// The DOS names of host directories: every host name with its 8.3 name,
// read once and kept while the directory stays unchanged, and read ahead
// of a search through a tree.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

namespace fh {

struct DirEntry {
    std::string host, dos;
    std::array<char, 11> form; // 11-byte form of the DOS name
    unsigned char type;        // readdir's d_type
    bool alias = false;        // the DOS name is not the host name's own
};

struct DirNames {
    timespec changed{};            // the directory's ctime when it was read
    std::vector<DirEntry> entries; // in DOS order, the order searches give
    // Built on the first lookup by host name: a search through a tree only
    // matches patterns and never looks one up.
    mutable std::unordered_map<std::string_view, size_t> by_host;
};

inline bool same_time(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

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
// background readers read them meanwhile, and the answers are checked
// against the directories as they are when asked for.
void read_names_ahead(const std::vector<std::string>& host_dirs);
// The search those wishes were for is over: the wishes not started yet and
// the readings nobody took are let go; a reading under way finishes and is
// let go at the next call.
void forget_names_ahead();

} // namespace fh
