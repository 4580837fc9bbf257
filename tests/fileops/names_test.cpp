#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "fileops/copy_move.h"
#include "fileops/delete.h"
#include "fileops/rename.h"
#include "filelist/file_table.h"
#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/drives.h"
#include "tests/support/list_fixture.h"

namespace fh {
namespace {

namespace fs = std::filesystem;

// Every file below a directory by its host path, with its bytes: what a
// command changed, and only that, shows as the difference of two of them.
using Manifest = std::map<std::string, std::string>;

Manifest manifest_of(const std::string& root)
{
    Manifest m;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Lexically: a link is listed by its own path, not its target's.
        std::string path = entry.path().lexically_relative(root).string();
        if (entry.is_directory()) {
            m[path + "/"] = "";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            m[path] = bytes.str();
        }
    }
    return m;
}

class NamesTest : public CommandListTest {
protected:
    Manifest manifest() const
    {
        return manifest_of(temp_dir);
    }
    // The table index of the entry listed as `dos`, or -1.
    int index_of(const std::string& dos) const
    {
        // The comparison is exact, byte for byte, so the caller passes the name in upper case and
        // in code page 437, as the table holds it.
        for (int i = 0; i < entry_count; ++i) {
            if (dos == file_table[i].name) {
                return i;
            }
        }
        return -1;
    }
    void on_entry(const std::string& dos)
    {
        int i = index_of(dos);
        // ASSERT_GE needs a function that returns void, and on failure it leaves this helper
        // before the cursor is touched.
        ASSERT_GE(i, 0) << dos;
        // The table index doubles as the row, and current_entry is taken from page_index at that
        // same row, so the two stay in step.
        cursor_row = i;
        current_entry = page_index[i];
    }
    // The reverse of index_of: from a host name to the name listed for it. The result is "" when
    // no entry carries that long name.
    std::string listed(const std::string& host) const
    {
        for (int i = 0; i < entry_count; ++i) {
            // An entry may have no long name; comparing a std::string with a null pointer is
            // undefined, so null is read as "".
            const char* own = file_table[i].long_name != nullptr ? file_table[i].long_name : "";
            if (host == own) {
                return file_table[i].name;
            }
        }
        return "";
    }
};

std::string upper_to_lower(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// Three host names whose legal characters are the same: one stem, numbered
// in the order of their host names.
const std::vector<std::string> TIES = {"a b.txt", "a+b.txt", "a=b.txt"};

TEST_F(NamesTest, NamesThatShareAStemAreNumberedInTheOrderOfTheirHostNames)
{
    list(TIES);
    // The blank, plus and equals sign all drop out, leaving AB for each. Their byte values 0x20,
    // 0x2B and 0x3D give the order 1, 2, 3.
    EXPECT_EQ(listed("a b.txt"), "AB~1.TXT");
    EXPECT_EQ(listed("a+b.txt"), "AB~2.TXT");
    EXPECT_EQ(listed("a=b.txt"), "AB~3.TXT");
}

// Each row changes the directory behind the list's back (or not), then
// runs a command on entries by the names the list shows; the manifest
// after it must differ from the one before by exactly the expected change.
TEST_F(NamesTest, EveryCommandHitsTheFileItsEntryWasReadAs)
{
    struct Row {
        const char* what;
        std::function<void(const std::string& dir)> meanwhile; // on the host, after the list was read
        std::function<void()> command;
        std::function<void(Manifest&)> expected; // applied to the manifest of before
    };
    const Row rows[] = {
        {"a marked move of two ties moves those two",
         [](const std::string&) {},
         [this] {
             mark({index_of("AB~1.TXT"), index_of("AB~2.TXT")});
             // Moves in these tests get a second ENTER after the one that ends the destination;
             // copies get just one.
             set_keys("C:\\OUT<ENTER><ENTER>");
             move_files();
         },
         [](Manifest& m) {
             // The new keys are filled before the old ones are erased: operator[] on an erased key
             // would quietly create an empty file in the expectation.
             m["OUT/a b.txt"] = m["D/a b.txt"];
             m["OUT/a+b.txt"] = m["D/a+b.txt"];
             m.erase("D/a b.txt");
             m.erase("D/a+b.txt");
         }},
        {"a tie removed meanwhile: the next one's delete follows it to its new number",
         [](const std::string& d) { unlink((d + "/a b.txt").c_str()); },
         [this] {
             // AB~2.TXT was read as a+b.txt. With "a b.txt" gone, a fresh numbering would give
             // that name to a=b.txt, so looking the name up again would delete the wrong file.
             on_entry("AB~2.TXT");
             set_keys("Y<ENTER>");
             delete_files();
         },
         [](Manifest& m) {
             m.erase("D/a b.txt");
             m.erase("D/a+b.txt");
         }},
        {"a tie added meanwhile: a rename still renames the file listed",
         [](const std::string& d) { std::ofstream(d + "/a!b.txt") << "new"; },
         [this] {
             on_entry("AB~2.TXT");
             // The answer line starts out holding the present name, so Ctrl-End clears it before
             // the new one is typed.
             set_keys("<C-END>R.TXT<ENTER>");
             rename_entry();
         },
         [](Manifest& m) {
             m["D/a!b.txt"] = "new";
             m["D/R.TXT"] = m["D/a+b.txt"];
             m.erase("D/a+b.txt");
         }},
        {"a file replaced under its name is refused",
         // Written beside it and renamed over it, as editors save: an
         // unlink first could hand the new file the old one's inode.
         [](const std::string& d) {
             std::ofstream(d + "/new") << "another file";
             rename((d + "/new").c_str(), (d + "/a=b.txt").c_str());
         },
         [this] {
             on_entry("AB~3.TXT");
             // The x after the answer is there for the message that the refusal puts up.
             set_keys("Y<ENTER>x");
             delete_files();
         },
         [](Manifest& m) { m["D/a=b.txt"] = "another file"; }},
        {"a copy of a tie whose name moved meanwhile copies the file listed",
         [](const std::string& d) { rename((d + "/a b.txt").c_str(), (d + "/zz.txt").c_str()); },
         [this] {
             // AB~3.TXT stands for a=b.txt. Once "a b.txt" is called zz.txt only two ties are
             // left, and a fresh numbering would have no AB~3 at all.
             on_entry("AB~3.TXT");
             set_keys("C:\\OUT<ENTER>");
             copy_or_move(CopyMode::COPY);
         },
         [](Manifest& m) {
             m["D/zz.txt"] = m["D/a b.txt"];
             m.erase("D/a b.txt");
             m["OUT/a=b.txt"] = m["D/a=b.txt"];
         }},
        {"attributes of a file gone meanwhile touch nothing",
         [](const std::string& d) { unlink((d + "/a+b.txt").c_str()); },
         [this] {
             on_entry("AB~2.TXT");
             set_keys("<C-END>R<ENTER>x");
             set_attributes();
         },
         [](Manifest& m) { m.erase("D/a+b.txt"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from fresh trees, so what one command moved or deleted cannot leak into
        // the next row's manifest.
        fs::remove_all(temp_dir + "/D");
        fs::remove_all(temp_dir + "/OUT");
        mkdir((temp_dir + "/OUT").c_str(), 0755);
        list(TIES);
        // Taken after list() has made the files but before the outside change, so a row's
        // expectation must include that change as well as the command's own.
        Manifest expected = manifest();
        row.meanwhile(temp_dir + "/D");
        row.command();
        row.expected(expected);
        EXPECT_EQ(manifest(), expected);
    }
}

// The DOS order (the list's order without a sort) puts an alias where its
// host name stands among the DOS names, not where its hash digits would.
TEST_F(NamesTest, AliasesStandInTheDosOrderWhereTheirHostNamesDo)
{
    std::vector<std::string> hosts = {"FILE.TXT", "ZED.TXT", "Apple pie.txt", "file_number.doc"};
    for (int i = 1; i <= 60; ++i) {
        hosts.push_back("file_number_" + std::to_string(i) + ".txt");
    }
    list(hosts);
    auto upper = [](std::string name) {
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return name;
    };
    std::vector<std::string> expected = hosts;
    std::sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
        return upper(a) < upper(b);
    });
    expected.insert(expected.begin(), "..");
    std::vector<std::string> listed_order;
    for (int i = 0; i < entry_count; ++i) {
        const FileEntry& e = file_table[i];
        listed_order.emplace_back(e.long_name != nullptr ? e.long_name : e.name);
    }
    EXPECT_EQ(listed_order, expected);
}

// Every link is listed: one that leads to a file or a directory of the
// drive as what it leads to, one that leads nowhere or off the drive as
// itself, a file of size 0. The summary column says where each leads, and
// holds a host name that is not its DOS name, in case alone too. D removes
// a link itself, never what it leads to.
TEST_F(NamesTest, LinksAreListedWithWhereTheyLeadAndDRemovesOnlyTheLink)
{
    mkdir((temp_dir + "/T").c_str(), 0755);
    std::ofstream(temp_dir + "/T/KEEP.TXT") << "keep";
    mkdir((temp_dir + "/D").c_str(), 0755);
    for (const auto& [link, target] : std::vector<std::pair<std::string, std::string>>{
                 {"tofile", "Case.txt"}, {"todir", "../T"}, {"nowhere", "missing.txt"},
                 {"offdrive", "/"}}) {
        ASSERT_EQ(symlink(target.c_str(), (temp_dir + "/D/" + link).c_str()), 0) << link;
    }
    list({"Case.txt", "PLAIN.TXT"});
    struct Listed {
        const char* name;
        bool directory;
        int64_t size;
        const char* summary;
    };
    const Listed rows[] = {
            {"CASE.TXT", false, 8, "Case.txt"},
            {"PLAIN.TXT", false, 9, " "},
            {"TOFILE", false, 8, "tofile -> Case.txt"},
            {"TODIR", true, 0, "todir -> ../T"},
            {"NOWHERE", false, 0, "nowhere -> missing.txt"},
            {"OFFDRIVE", false, 0, "offdrive -> /"},
    };
    for (const Listed& row : rows) {
        SCOPED_TRACE(row.name);
        int i = index_of(row.name);
        ASSERT_GE(i, 0);
        EXPECT_EQ(is_directory(file_table[i]), row.directory);
        EXPECT_EQ(file_table[i].size, row.size);
        EXPECT_STREQ(file_table[i].summary, row.summary);
    }
    for (const char* link : {"TODIR", "NOWHERE", "TOFILE", "OFFDRIVE"}) {
        SCOPED_TRACE(link);
        Manifest expected = manifest();
        std::string host = "D/" + upper_to_lower(link);
        expected.erase(host);
        expected.erase(host + "/");
        on_entry(link);
        set_keys("Y<ENTER>");
        delete_files();
        EXPECT_EQ(manifest(), expected);
        list({});
    }
    EXPECT_TRUE(exists("T/KEEP.TXT"));
    EXPECT_TRUE(exists("D/Case.txt"));
}

TEST_F(NamesTest, AMoveOutOfTwoThousandPhotosKeepsEveryOne)
{
    std::vector<std::string> photos;
    for (int i = 0; i < 2000; ++i) {
        char name[32];
        // The names run from photo_2024_01000.jpg to photo_2024_14993.jpg. They differ only near
        // the end, so shortening them to 8.3 makes them collide in great numbers.
        snprintf(name, sizeof name, "photo_2024_%05d.jpg", 1000 + i * 7);
        photos.push_back(name);
    }
    list(photos);
    ASSERT_EQ(entry_count, 2001); // and ".."
    Manifest expected = manifest();
    std::vector<int> marked;
    // Starting at 1 skips "..", and steps of ten mark entries 1, 11, ... 1991, which is 200 files
    // spread over the whole numbering.
    for (int i = 1; i < entry_count; i += 10) {
        marked.push_back(i);
        // The expectation is built from the long name behind each marked index, so a move that
        // resolves an alias to a neighbour fails the comparison.
        std::string host = file_table[i].long_name;
        expected["OUT/" + host] = expected["D/" + host];
        expected.erase("D/" + host);
    }
    mark(marked);
    set_keys("C:\\OUT<ENTER><ENTER>");
    move_files();
    EXPECT_EQ(manifest(), expected);
}

TEST_F(NamesTest, HostNamesInUtf8KeepTheirLettersBothWays)
{
    list({"\xc3\x84rger2.txt", "F\xc3\xb6rs\xc3\xa4ljning per m\xc3\xa5nad.txt", "\xe2\x82\xac" "uro.txt"}, 1);
    // Shown as themselves when code page 437 has their letters and 8.3 holds them.
    EXPECT_EQ(cp437_to_utf8(file_table[index_of("\x8eRGER2.TXT")].name), "\xc3\x84RGER2.TXT");
    // An alias without a summary shows its host name.
    std::string long_alias = listed("F\xc3\xb6rs\xc3\xa4ljning per m\xc3\xa5nad.txt");
    // Must hold before the next check, since index_of() could return -1 for an empty name and
    // would then index before the table.
    ASSERT_NE(long_alias, "");
    EXPECT_EQ(cp437_to_utf8(file_table[index_of(long_alias)].summary),
              "F\xc3\xb6rs\xc3\xa4ljning per m\xc3\xa5nad.txt");
    // Code page 437 has no euro sign, so this file cannot be shown as itself and must carry its
    // host name as a long name.
    EXPECT_NE(listed("\xe2\x82\xac" "uro.txt"), "");

    struct Row {
        const char* what;
        const char* entry; // as listed (UTF-8 of its CP437 name)
        std::function<void()> command;
        const char* keys;
        const char* made; // host path below C:, UTF-8
    };
    // The rows form a chain and must keep this order: the first makes ÖL.TXT, the second copies it
    // and the third moves it away. Letters typed in lower case, ö, ä and ü, are expected in upper
    // case on the host.
    const Row rows[] = {
        {"rename", "\xc3\x84RGER2.TXT", rename_entry, "<C-END>\xc3\xb6l.txt<ENTER>", "D/\xc3\x96L.TXT"},
        {"copy to a typed name", "\xc3\x96L.TXT", [] { copy_or_move(CopyMode::COPY); },
         "C:\\OUT\\\xc3\xa4pfel.txt<ENTER>", "OUT/\xc3\x84PFEL.TXT"},
        {"move to a new directory", "\xc3\x96L.TXT", [] { move_files(); },
         "C:\\OUT\\m\xc3\xbcll\\<ENTER>Y<ENTER>", "OUT/M\xc3\x9cLL/\xc3\x96L.TXT"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // An empty list of names adds no file but reads D again, so the result of the row before
        // can be found.
        list({});
        std::string entry;
        // Table names are in code page 437, so the UTF-8 of the row is converted before the
        // lookup.
        utf8_to_cp437(row.entry, entry);
        on_entry(entry);
        set_keys(row.keys);
        row.command();
        EXPECT_TRUE(exists(row.made)) << row.made;
    }
    // Ö is the single byte 0x99 in code page 437, which is not valid UTF-8 on its own. The euro
    // name is let through because it has no code page form.
    for (const auto& [path, bytes] : manifest()) {
        std::string ignored;
        EXPECT_TRUE(utf8_to_cp437(path, ignored) || path.find("\xe2\x82\xac") != std::string::npos)
                << "a raw code-page byte reached the host: " << path;
    }
    // What was made lists back as typed, and a second copy onto it asks.
    list({}, 1);
    std::string aepfel;
    utf8_to_cp437("\xc3\x84PFEL.TXT", aepfel);
    std::string ue;
    utf8_to_cp437("\xc3\x9c", ue);
    DosFound found{};
    ASSERT_EQ(dos_find_one(("C:\\OUT\\" + aepfel).c_str(), DOS_SEARCH_ALL, found), DOS_OK);
    EXPECT_EQ(dos_find_one(("C:\\OUT\\M" + ue + "LL").c_str(), DOS_SEARCH_ALL, found), DOS_OK);
    std::string before = content("OUT/\xc3\x84PFEL.TXT");
    on_entry(listed("\xe2\x82\xac" "uro.txt"));
    // N declines to overwrite. The euro file's bytes differ from those that reached ÄPFEL.TXT by
    // rename and copy, so an overwrite would be noticed.
    set_keys("C:\\OUT\\\xc3\x84PFEL.TXT<ENTER>N<ENTER>");
    copy_or_move(CopyMode::COPY);
    EXPECT_EQ(content("OUT/\xc3\x84PFEL.TXT"), before);
}

TEST_F(NamesTest, LongNamesSurviveCopiesAndMovesWithinAndAcrossDrives)
{
    std::string other = temp_dir + "/other drive";
    mkdir(other.c_str(), 0755);
    // F: is a directory inside the temp directory, so the drives differ for the program although
    // the host files share one tree.
    ASSERT_TRUE(drive_mount('F', other));
    const std::string name = "Quarterly report 2024.pdf";
    struct Row {
        const char* what;
        bool move;
        const char* keys;
        std::string lands; // host path below the temp directory
    };
    const Row rows[] = {
        {"copy within the drive", false, "C:\\OUT<ENTER>", "OUT/" + name},
        {"move within the drive", true, "C:\\OUT\\<ENTER><ENTER>", "OUT/" + name},
        {"copy to another drive", false, "F:\\<ENTER>", "other drive/" + name},
        {"move to another drive", true, "F:\\SUB<ENTER><ENTER>", "other drive/SUB/" + name},
        {"a typed name is used as typed", false, "C:\\OUT\\Q4.PDF<ENTER>", "OUT/Q4.PDF"},
    };
    // D and OUT are remade for each row but the other drive is not, which is why its move lands in
    // SUB, away from the earlier copy.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(temp_dir + "/D");
        fs::remove_all(temp_dir + "/OUT");
        mkdir((temp_dir + "/OUT").c_str(), 0755);
        list({name}, 1);
        set_keys(row.keys);
        if (row.move) {
            move_files();
        } else {
            copy_or_move(CopyMode::COPY);
        }
        // list() writes each file's own host name into it, so equal content proves that this very
        // file arrived.
        EXPECT_EQ(content(row.lands), name);
        EXPECT_EQ(exists("D/" + name), !row.move);
    }
    // The copy is there under its own name: a second one asks first.
    list({name}, 1);
    // The last row left only Q4.PDF in OUT, so this creates the file, with bytes that an unasked
    // copy would replace.
    std::ofstream(temp_dir + "/OUT/" + name) << "kept";
    set_keys("C:\\OUT<ENTER>N<ENTER>");
    copy_or_move(CopyMode::COPY);
    EXPECT_EQ(content("OUT/" + name), "kept");
}

TEST_F(NamesTest, TypedLongLevelsFindTheirHostNamesAndAreNeverCutAndMade)
{
    mkdir((temp_dir + "/OUT/Projects 2024").c_str(), 0755);
    struct Row {
        const char* keys;
        const char* lands; // or null: nothing made anywhere
    };
    // Case does not matter for finding an existing long directory. Projects2024 has twelve
    // characters and matches no host name, and TEXT is a four-letter extension; both must be
    // refused, not shortened to something that fits 8.3.
    const Row rows[] = {
        {"C:\\OUT\\projects 2024<ENTER>", "OUT/Projects 2024/A.TXT"},
        {"C:\\OUT\\Projects2024<ENTER>x", nullptr},
        {"C:\\OUT\\LONGNAME.TEXT<ENTER>x", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys);
        list({"A.TXT"}, 1);
        // Taken anew in each row, because the copy made by the first row stays in OUT.
        Manifest before = manifest();
        set_keys(row.keys);
        copy_or_move(CopyMode::COPY);
        if (row.lands != nullptr) {
            EXPECT_EQ(content(row.lands), "A.TXT");
        } else {
            EXPECT_EQ(manifest(), before);
        }
    }
}

TEST_F(NamesTest, AnAnswerBeginningWithASlashIsAHostPath)
{
    std::string answer = temp_dir + "/OUT/NEW";
    if (answer.size() > 60) {
        GTEST_SKIP() << answer << " is longer than the prompt's 60 characters: set a shorter TMPDIR";
    }
    list({"A.TXT"}, 1);
    set_keys(answer + "<ENTER>");
    copy_or_move(CopyMode::COPY);
    EXPECT_EQ(content("OUT/NEW/A.TXT"), "A.TXT");
    set_keys("/nowhere/at/all<ENTER>x");
    Manifest before = manifest();
    copy_or_move(CopyMode::COPY);
    EXPECT_EQ(manifest(), before);
}

} // namespace
} // namespace fh
