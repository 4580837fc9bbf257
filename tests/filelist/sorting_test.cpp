#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "browser/command_loop.h"
#include "filelist/file_table.h"
#include "filelist/sorting.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

// A negative size marks a directory; table() then stores 0 as its size. The name is borrowed, and
// has to live until table() has copied it.
struct Item {
    const char* name;
    int64_t size;
    uint16_t day; // of March 1994, the date key
};

class SortingTest : public ArenaTest {
protected:
    // A table in search order: directories (names without a size of -1) then files.
    void table(const std::vector<Item>& items)
    {
        entries.assign(items.size(), FileEntry{});
        dir_count = 0;
        int seq = 1;
        for (size_t i = 0; i < items.size(); ++i) {
            FileEntry& e = entries[i];
            snprintf(e.name, sizeof e.name, "%s", items[i].name);
            bool dir = items[i].size < 0;
            e.attrib = dir ? DOS_DIRECTORY : 0;
            e.size = dir ? 0 : items[i].size;
            // Directories share order 1 and files count from 2, so ITEMS gives B.QDA 2, C.EDT 3,
            // A.EDT 4 and D.TXT 5. Z and A therefore tie under DOS and -DOS alike, and are
            // expected to stay as listed.
            e.search_order = dir ? 1 : ++seq;
            e.year = 94;
            e.month = 3;
            e.day = items[i].day;
            dir_count += dir;
        }
        file_table = entries.data();
        entry_count = table_records = static_cast<int>(entries.size());
    }
    std::vector<std::string> order()
    {
        std::vector<std::string> out;
        for (int i = 0; i < entry_count; ++i) {
            out.emplace_back(file_table[i].name);
        }
        return out;
    }
    // Works on the table as it stands: a second call without table() starts from the order the
    // first one left.
    std::vector<std::string> sorted(const char* sort, const char* grouping = "")
    {
        snprintf(sort_spec, sizeof sort_spec, "%s", sort);
        snprintf(grouping_spec, sizeof grouping_spec, "%s", grouping);
        clear_grouped();
        sort_file_table();
        group_file_table();
        return order();
    }
    // Owns the records behind file_table. Another assign may move them, so table() sets the
    // pointer after it.
    std::vector<FileEntry> entries;
};

// Search order: Z and A are directories; files follow as the search gave them.
const std::vector<Item> ITEMS = {
    {"Z", -1, 1}, {"A", -1, 2}, {"B.QDA", 30, 5}, {"C.EDT", 10, 3}, {"A.EDT", 20, 4}, {"D.TXT", 5, 1},
};

TEST_F(SortingTest, KeysOrderFilesWithDirectoriesInFront)
{
    using V = std::vector<std::string>;
    struct Row {
        const char* sort;
        V order;
        const char* stored;
    };
    const Row rows[] = {
        {"SIZE", {"A", "Z", "D.TXT", "C.EDT", "A.EDT", "B.QDA"}, "SIZE"}, // equal keys by name
        {"-SIZE", {"A", "Z", "B.QDA", "A.EDT", "C.EDT", "D.TXT"}, "-SIZE"},
        {"DATE", {"Z", "A", "D.TXT", "C.EDT", "A.EDT", "B.QDA"}, "DATE"},
        {"TIME", {"Z", "A", "D.TXT", "C.EDT", "A.EDT", "B.QDA"}, "TIME"},
        {"NAME", {"A", "Z", "A.EDT", "B.QDA", "C.EDT", "D.TXT"}, "NAME"},
        {"TYPE", {"A", "Z", "A.EDT", "C.EDT", "B.QDA", "D.TXT"}, "TYPE"},
        {"DOS", {"Z", "A", "B.QDA", "C.EDT", "A.EDT", "D.TXT"}, "DOS"},
        {"-DOS", {"Z", "A", "D.TXT", "A.EDT", "C.EDT", "B.QDA"}, "-DOS"},
        {"XDOSX", {"Z", "A", "B.QDA", "C.EDT", "A.EDT", "D.TXT"}, "DOS"},
        // The text is cut after its keyword, never inside it.
        {"+SIZE", {"A", "Z", "D.TXT", "C.EDT", "A.EDT", "B.QDA"}, "+SIZE"},
        {"NAMES", {"A", "Z", "A.EDT", "B.QDA", "C.EDT", "D.TXT"}, "NAME"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sort);
        table(ITEMS);
        EXPECT_EQ(sorted(row.sort), row.order);
        EXPECT_STREQ(sort_spec, row.stored);
        // The stored text sorts the same way again, as after a delete.
        std::string stored = sort_spec;
        EXPECT_EQ(sorted(stored.c_str()), row.order);
        EXPECT_STREQ(sort_spec, row.stored);
    }
}

// Many entries of one key, listed in the reverse of their names: each key
// orders them by name, either way, and ".." leads, even a name that sorts
// before it.
TEST_F(SortingTest, EqualKeysGoByNameAndTheWayUpLeads)
{
    std::vector<Item> items = {{"!OLD", -1, 1}, {"ZDIR", -1, 1}, {"..", -1, 1}, {"ADIR", -1, 1}};
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        char name[13];
        snprintf(name, sizeof name, "F%02d.H", 39 - i);
        names.emplace_back(name);
    }
    for (const std::string& n : names) {
        items.push_back({n.c_str(), 7, 1});
    }
    std::vector<std::string> by_name(names.rbegin(), names.rend());
    for (const char* sort : {"SIZE", "-SIZE", "DATE", "-DATE", "TYPE", "-TYPE"}) {
        SCOPED_TRACE(sort);
        table(items);
        std::vector<std::string> expected = {"..", "!OLD", "ADIR", "ZDIR"};
        expected.insert(expected.end(), by_name.begin(), by_name.end());
        EXPECT_EQ(sorted(sort), expected);
    }
    table(items);
    std::vector<std::string> descending = {"..", "ZDIR", "ADIR", "!OLD"};
    descending.insert(descending.end(), names.begin(), names.end());
    EXPECT_EQ(sorted("-NAME"), descending);
}

TEST_F(SortingTest, NoSortKeepsTheSearchOrderAndAnUnknownOneIsReported)
{
    // D stands between the files, so a sort that ran in spite of the empty or unknown key would
    // show by moving it to the front.
    table({{"F.TXT", 1, 1}, {"D", -1, 1}, {"E.TXT", 2, 1}});
    EXPECT_EQ(sorted(""), (std::vector<std::string>{"F.TXT", "D", "E.TXT"}));
    set_keys("x");
    EXPECT_EQ(sorted("XYZ"), (std::vector<std::string>{"F.TXT", "D", "E.TXT"}));
    EXPECT_STREQ(sort_spec, "");
}

TEST_F(SortingTest, WhereResultsSortAsOneList)
{
    table(ITEMS);
    // Directories get no place of their own here: Z sorts behind D.TXT.
    where_mode = true;
    EXPECT_EQ(sorted("NAME"), (std::vector<std::string>{"A", "A.EDT", "B.QDA", "C.EDT", "D.TXT", "Z"}));
    where_mode = false;
}

// A Where list is bounded only by the tree: its search order and its group
// keys pass 65,535 and must not wrap.
TEST_F(SortingTest, AWhereListOfAnySizeSortsAndGroupsInOrder)
{
    // Search orders run up to 70,001; cut to 16 bits that would be 4,465, and the last files would
    // land among the early ones.
    constexpr int N = 70000;
    std::vector<std::string> names;
    for (int i = 0; i < N; ++i) {
        char name[13];
        snprintf(name, sizeof name, "F%05d.%s", i, i % 2 != 0 ? "EDT" : "TXT");
        names.emplace_back(name);
    }
    std::vector<Item> items;
    for (const std::string& name : names) {
        // The items point into the strings of names, so names must be complete before this loop
        // and unchanged after it.
        items.push_back({name.c_str(), 1, 1});
    }
    std::vector<std::string> reversed(names.rbegin(), names.rend());
    std::vector<std::string> grouped;
    // Odd numbers carry EDT, the one listed group, so F00001.EDT to F69999.EDT come first, then
    // F00000.TXT and the other even ones.
    for (int odd = 1; odd >= 0; --odd) {
        for (int i = odd; i < N; i += 2) {
            grouped.push_back(names[static_cast<size_t>(i)]);
        }
    }
    struct Row {
        const char* sort;
        const char* grouping;
        const std::vector<std::string>& order;
    };
    const Row rows[] = {
        {"-DOS", "", reversed},
        {"DOS", "EDT", grouped},
    };
    where_mode = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sort);
        table(items);
        EXPECT_TRUE(sorted(row.sort, row.grouping) == row.order);
    }
    where_mode = false;
}

TEST_F(SortingTest, GroupsFollowTheListedExtensionsAndKeepTheSortInside)
{
    using V = std::vector<std::string>;
    struct Row {
        const char* sort;
        const char* grouping;
        std::vector<Item> items;
        V order;
    };
    // The order of the words, parted by commas or blanks, sets the order of the groups. The word
    // MATRIX takes the extension MAT but not MATX, so B.MAT moves ahead of A.MATX although NAME
    // had put it second.
    const Row rows[] = {
        {"NAME", "EDT,QDA", ITEMS, {"A", "Z", "A.EDT", "C.EDT", "B.QDA", "D.TXT"}},
        {"NAME", "QDA EDT", ITEMS, {"A", "Z", "B.QDA", "A.EDT", "C.EDT", "D.TXT"}},
        {"NAME", "MATRIX", {{"A.MATX", 1, 1}, {"B.MAT", 1, 1}, {"C.TXT", 1, 1}}, {"B.MAT", "A.MATX", "C.TXT"}},
        // Only 13 words count: the 14th, TXT, makes no group of its own.
        {"NAME", "A B C D E F G H I J K L M TXT", {{"X.TXT", 1, 1}, {"Y.M", 1, 1}}, {"Y.M", "X.TXT"}},
        // Without a sort the directories still come first, each part in search order.
        {"", "EDT", {{"F.TXT", 1, 1}, {"E.EDT", 1, 1}, {"D", -1, 1}, {"C.EDT", 1, 1}, {"B", -1, 1}},
         {"D", "B", "E.EDT", "C.EDT", "F.TXT"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.grouping);
        table(row.items);
        EXPECT_EQ(sorted(row.sort, row.grouping), row.order);
    }
}

TEST_F(SortingTest, CompactingDropsDeletedEntriesAndKeepsTheGroups)
{
    table(ITEMS);
    sorted("NAME", "EDT");
    for (int i = 0; i < entry_count; ++i) {
        if (strcmp(file_table[i].name, "A.EDT") == 0) {
            file_table[i].flags |= FE_DELETED;
        }
    }
    // The count of live entries drops from 6 to 5 before compacting, while table_records still
    // covers all six records.
    entry_count -= 1;
    compact_file_table();
    EXPECT_EQ(order(), (std::vector<std::string>{"A", "Z", "C.EDT", "B.QDA", "D.TXT"}));
    // The deleted record is moved, not lost: it ends in slot 5, behind the five live ones.
    EXPECT_STREQ(file_table[table_records - 1].name, "A.EDT");
}

} // namespace
} // namespace fh
