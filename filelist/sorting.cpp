#include "filelist/sorting.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "browser/browse_screen.h"
#include "browser/command_loop.h"
#include "filelist/date_time.h"
#include "filelist/file_table.h"
#include "frame/host_link.h"
#include "frame/module_main.h"
#include "frame/sheet.h"
#include "frame/sheet_options.h"

namespace fh {

char sort_spec[6];
char grouping_spec[32];

namespace {

constexpr int GROUP_WORDS_MAX = 13;

using Compare = int (*)(const FileEntry&, const FileEntry&);

template <typename T> int order(T a, T b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

int by_search_order(const FileEntry& a, const FileEntry& b)
{
    return order(a.search_order, b.search_order);
}

int by_date(const FileEntry& a, const FileEntry& b)
{
    const uint16_t fa[] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
    const uint16_t fb[] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
    for (int i = 0; i < 6; ++i) {
        if (fa[i] != fb[i]) {
            return order(fa[i], fb[i]);
        }
    }
    return 0;
}

int by_size(const FileEntry& a, const FileEntry& b)
{
    return order(a.size, b.size);
}

int bytes(const char* a, const char* b)
{
    return strcmp(a, b); // glibc compares as unsigned characters
}

int by_name(const FileEntry& a, const FileEntry& b)
{
    return bytes(a.name, b.name);
}

// Names without an extension sort as an empty extension: before the others.
int by_type(const FileEntry& a, const FileEntry& b)
{
    const char* ta = strchr(a.name, '.');
    const char* tb = strchr(b.name, '.');
    return bytes(ta != nullptr ? ta : "", tb != nullptr ? tb : "");
}

struct SortKey {
    const char* keyword;
    Compare compare;
};

constexpr SortKey SORT_KEYS[] = {
        {"DOS", by_search_order}, {"DATE", by_date}, {"TIME", by_date},
        {"SIZE", by_size},        {"NAME", by_name}, {"TYPE", by_type},
};

// Orders by a small whole-number key in one pass over the records (a
// counting sort): the search order and the group keys are such keys, none
// above the number of entries read, and each list sort starts and ends with
// one of them.
void sort_by_key(FileEntry* first, FileEntry* last, uint32_t (*key)(const FileEntry&),
                 bool descending)
{
    size_t n = static_cast<size_t>(last - first);
    if (n < 2) {
        return;
    }
    uint32_t top = 0;
    for (FileEntry* e = first; e != last; ++e) {
        top = std::max(top, key(*e));
    }
    // Descending keys count from the top, so that equal keys keep their order.
    auto slot = [=](const FileEntry& e) { return descending ? top - key(e) : key(e); };
    std::vector<uint32_t> start(size_t{top} + 2, 0);
    for (FileEntry* e = first; e != last; ++e) {
        ++start[slot(*e) + 1u];
    }
    for (size_t k = 1; k < start.size(); ++k) {
        start[k] += start[k - 1];
    }
    std::vector<FileEntry> sorted(n);
    for (FileEntry* e = first; e != last; ++e) {
        sorted[start[slot(*e)]++] = *e;
    }
    std::copy(sorted.begin(), sorted.end(), first);
}

uint32_t search_order_key(const FileEntry& e)
{
    return static_cast<uint32_t>(e.search_order);
}

uint32_t group_key_of(const FileEntry& e)
{
    return static_cast<uint32_t>(e.group_key);
}

bool is_way_up(const FileEntry& e)
{
    return strcmp(e.name, "..") == 0;
}

// ".." leads whatever the key; entries of equal keys go by name, and those
// of one name (Where finds them in several directories) by directory.
bool sorted_before(const FileEntry& a, const FileEntry& b, Compare compare, bool descending)
{
    if (is_way_up(a) != is_way_up(b)) {
        return is_way_up(a);
    }
    if (int c = compare(a, b); c != 0) {
        return descending ? c > 0 : c < 0;
    }
    if (int c = by_name(a, b); c != 0) {
        return c < 0;
    }
    return bytes(entry_directory(a), entry_directory(b)) < 0;
}

void sort_range(FileEntry* first, FileEntry* last, Compare compare, bool descending)
{
    std::sort(first, last, [=](const FileEntry& a, const FileEntry& b) {
        return sorted_before(a, b, compare, descending);
    });
}

// Directories keep to the front of an ordinary listing; Where results sort
// as one list.
template <typename Sort> void sort_sections(Sort sort)
{
    if (where_mode) {
        sort(file_table, file_table + entry_count);
        return;
    }
    int dirs = std::min(dir_count, entry_count);
    sort(file_table, file_table + dirs);
    sort(file_table + dirs, file_table + entry_count);
}

bool ends_with_pattern(const char* name, const char* pattern)
{
    const char* at = strstr(name, pattern);
    return at != nullptr && strcmp(at, pattern) == 0;
}

void take_specification(const char* name, char* into, size_t size, size_t longest)
{
    int i = find_specification(name);
    if (i >= 0 && strlen(spec_values[i]) <= longest) {
        snprintf(into, size, "%s", spec_values[i]);
    }
}

} // namespace

void init_settings()
{
    date_format = 1;
    time_format = 2;
    entry_count = dir_count = 0;
    sort_spec[0] = grouping_spec[0] = '\0';
    int i = find_specification("DATE");
    if (i >= 0) {
        date_format = date_format_code(spec_values[i]);
    }
    if ((i = find_specification("TIME")) >= 0) {
        time_format = time_format_code(spec_values[i]);
    }
    set_column_widths();
    if ((i = find_specification("GROUPING")) >= 0) {
        snprintf(grouping_spec, sizeof grouping_spec, "%.31s", spec_values[i]);
    }
    take_specification("SORT", sort_spec, sizeof sort_spec, 5);
    table_records = 0;
    where_mode = false;
    // A data path too deep for "*.*" after it stays whole: the selection
    // then says the path is too long, instead of using a cut one.
    int length = snprintf(current_filespec, sizeof current_filespec, "%.63s", data_path);
    if (static_cast<size_t>(length) + 3 < sizeof current_filespec) {
        snprintf(current_filespec + length, sizeof current_filespec - static_cast<size_t>(length),
                 "*.*");
    }
}

void sort_file_table()
{
    bool descending = sort_spec[0] == '-' || (sort_spec[0] != '\0' && sort_spec[1] == '-');
    const SortKey* key = nullptr;
    const char* at = nullptr; // where its keyword stands
    for (const SortKey& k : SORT_KEYS) {
        if ((at = strstr(sort_spec, k.keyword)) != nullptr) {
            key = &k;
            break;
        }
    }
    if (key == nullptr) {
        if (sort_spec[0] != '\0') {
            message_wait_key(" Sorting option %s is unknown!", sort_spec);
            sort_spec[0] = '\0';
        }
        return;
    }
    sort_by_key(file_table, file_table + entry_count, search_order_key, false);
    if (key->compare == by_search_order) {
        snprintf(sort_spec, sizeof sort_spec, "%s", descending ? "-DOS" : "DOS");
        if (descending) {
            sort_sections(
                    [](FileEntry* a, FileEntry* b) { sort_by_key(a, b, search_order_key, true); });
        }
        return;
    }
    // What follows the keyword goes; the keyword and what precedes it (a
    // sign) stay, so that the next sort finds the same key.
    sort_spec[at - sort_spec + strlen(key->keyword)] = '\0';
    sort_sections([=](FileEntry* a, FileEntry* b) { sort_range(a, b, key->compare, descending); });
}

void group_file_table()
{
    char words_text[sizeof grouping_spec];
    snprintf(words_text, sizeof words_text, "%s", grouping_spec);
    char* words[GROUP_WORDS_MAX];
    int n = split_words(words_text, words, GROUP_WORDS_MAX);
    int next_key = 0;
    for (int p = dir_count > 0 ? -1 : 0; p <= n; ++p) {
        char pattern[8] = "...";
        if (p >= 0 && p < n) {
            snprintf(pattern, sizeof pattern, ".%.3s", words[p]);
        }
        for (int i = 0; i < entry_count; ++i) {
            FileEntry& e = file_table[i];
            if ((e.flags & FE_GROUPED) != 0) {
                continue;
            }
            if (p == n || is_directory(e) || ends_with_pattern(e.name, pattern)) {
                e.group_key = next_key++;
                e.flags |= FE_GROUPED;
            }
        }
    }
    // The keys number the directories first, then each group in turn: one
    // stable sort of the whole list by them puts the directories in front
    // even of a list no sort has ordered, and keeps a sort's order inside
    // each group.
    if (n > 0) {
        sort_by_key(file_table, file_table + entry_count, group_key_of, false);
    }
}

void compact_file_table()
{
    // Stable: a list without a sort keeps its order, and directories keep
    // to the front.
    std::stable_partition(file_table, file_table + table_records,
                          [](const FileEntry& e) { return (e.flags & FE_DELETED) == 0; });
    sort_file_table();
    group_file_table();
}

void clear_grouped()
{
    for (int i = 0; i < entry_count; ++i) {
        file_table[i].flags &= static_cast<uint8_t>(~FE_GROUPED);
    }
}

} // namespace fh
