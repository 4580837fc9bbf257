// Faults in the middle of a copy or a move, met by the real programs: tavik
// runs fh with a key script, fh hands each file to the command interpreter
// it runs in-process, and the host calls of every program, and of each
// command line counted from its start, fail where FH_FAULT says. Whatever fails, no file
// may be lost or cut short, no temporary copy may stay behind, and the
// bottom row must tell the user what was not done.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/dos_names.h"
#include "tests/support/temp_dir.h"

namespace fh {
namespace {

namespace fs = std::filesystem;

enum class Op { COPY, MOVE };

// What a file is, as far as losing or cutting it short goes.
struct Sum {
    uintmax_t size = 0;
    uint64_t hash = 0;
    bool operator==(const Sum&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Sum& s)
{
    return out << s.size << " bytes, hash " << std::hex << s.hash << std::dec;
}
using Manifest = std::map<std::string, Sum>;

Sum sum_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    uintmax_t size = 0;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            hash = (hash ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ull;
        }
        size += static_cast<uintmax_t>(in.gcount());
    }
    return {size, hash};
}

// Every plain file below `root`, by its path relative to it.
Manifest manifest_of(const fs::path& root)
{
    Manifest m;
    if (!fs::is_directory(root)) {
        return m;
    }
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) {
            m[fs::relative(e.path(), root).generic_string()] = sum_of(e.path());
        }
    }
    return m;
}

// The count of " N file(s) could not be copied: why!" (or moved) on the
// row; -1 when the row does not say it.
int not_done(const std::string& row, Op op)
{
    static const std::regex copied(R"(^ (\d+) files? could not be copied(: [a-z -]+)?! Press any key!$)");
    static const std::regex moved(R"(^ (\d+) files? could not be moved(: [a-z -]+)?! Press any key!$)");
    std::smatch m;
    return std::regex_match(row, m, op == Op::COPY ? copied : moved) ? std::stoi(m[1]) : -1;
}

// C:\A\B for the directory A/B under the drive's root.
std::string dos_path_of(const std::string& relative)
{
    std::string path = "C:\\" + relative;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

bool waits_for_a_key(const std::string& row)
{
    return row.ends_with("Press any key!");
}

// A file of several copy chunks (the interpreter copies 1 MiB at a time),
// so that a data fault can fall after part of it was written.
std::string chunks_of_data()
{
    std::string s(2'600'000, '\0');
    uint32_t x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

const std::string BIG = chunks_of_data();
const std::string OLD_TARGET = "the old B.DAT, which must survive\n";

// One command as the user gives it, and what to check afterwards.
struct Case {
    Op op = Op::COPY;
    std::string keys;                  // the script runs out when the copy step is over
    std::vector<std::string> handled;  // the files the command is about
    std::string drives;                // more --drive options
    std::string destination = "DST";  // where the copies are to be found afterwards
    std::string source = "SRC";       // the directory listed, under C:
};

// What one command left: of its files, how many are at the destination and
// how many are still where they were; and the bottom row after the copy step.
struct Outcome {
    int arrived = 0;
    int kept = 0;
    std::string bottom;
};

class FaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = make_temp_dir("fhfaults");
        ASSERT_FALSE(root.empty());
    }
    void TearDown() override
    {
        fs::remove_all(root);
    }

    // A fresh tree: SRC with three files, an empty DST; nothing else of an
    // earlier run, not even the history that would move the cursor.
    void make_tree()
    {
        for (const char* name : {"SRC", "DST", "NEW", "OUT", "OUT.gone", "state", "vanished"}) {
            fs::remove_all(root / name);
        }
        fs::create_directories(root / "SRC");
        fs::create_directories(root / "DST");
        write(root / "SRC/A.TXT", "alpha\n");
        write(root / "SRC/B.DAT", BIG);
        write(root / "SRC/C.TXT", std::string(300, 'c') + "\n");
    }
    static void write(const fs::path& path, const std::string& content)
    {
        std::ofstream(path, std::ios::binary) << content;
    }
    // Two runs of data with a hole between them and one after them: a copy
    // must give the same bytes and the same size.
    static void write_with_holes(const fs::path& path)
    {
        constexpr size_t RUN = 600'000;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(pwrite(fd, BIG.data(), RUN, 0), static_cast<ssize_t>(RUN));
        EXPECT_EQ(pwrite(fd, BIG.data() + RUN, RUN, 2 << 20), static_cast<ssize_t>(RUN));
        EXPECT_EQ(ftruncate(fd, 4 << 20), 0);
        close(fd);
    }

    // tavik with `keys` on C:\SRC; its exit status. The bottom row of the
    // screen it ended on goes to `bottom`.
    int tavik(const std::string& fault, const Case& c, const std::string& keys, std::string& bottom)
    {
        std::string command =
                "cd " + root.string() + " && " +
                (refuse.empty() ? "" : "FH_REFUSE=" + refuse + " ") +
                (fault.empty() ? "" : "FH_FAULT=" + fault + " ") + program_dir +
                "/tavik --state-dir state --screen-out screen.txt --drive C=" + root.string() +
                " " + c.drives + " --keys '" + keys + "' FH '" + dos_path_of(c.source) +
                "' >stdout.txt 2>stderr.txt";
        int status = system(command.c_str());
        std::ifstream in(root / "screen.txt");
        bottom.clear();
        for (std::string line; std::getline(in, line);) {
            bottom = line.erase(line.find_last_not_of(' ') + 1);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::vector<std::string> temporaries()
    {
        std::vector<std::string> found;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
            if (e.path().filename().string().starts_with(".fh-copy-")) {
                found.push_back(e.path().string());
            }
        }
        return found;
    }

    // No file lost or cut short, no temporary copy left.
    Outcome check_nothing_lost(const Case& c, const Manifest& sources, const Manifest& old_targets)
    {
        Manifest src = manifest_of(root / c.source);
        Manifest dst = manifest_of(root / c.destination);
        Outcome o;
        if (c.op == Op::COPY) {
            EXPECT_EQ(src, sources) << "a copy changed its sources";
        }
        for (const auto& [name, sum] : sources) {
            bool kept = src.contains(name);
            bool handled = std::find(c.handled.begin(), c.handled.end(), name) != c.handled.end();
            bool arrived = handled && dst.contains(name) && dst[name] == sum;
            if (kept) {
                EXPECT_EQ(src[name], sum) << "SRC/" << name << " changed";
            }
            EXPECT_TRUE(kept || arrived) << name << " is neither in SRC nor in " << c.destination;
            if (handled) {
                o.kept += kept ? 1 : 0;
                o.arrived += arrived ? 1 : 0;
            }
        }
        for (const auto& [name, sum] : dst) {
            bool copy = sources.contains(name) && sources.at(name) == sum;
            bool old = old_targets.contains(name) && old_targets.at(name) == sum;
            EXPECT_TRUE(copy || old) << c.destination << "/" << name << " (" << sum
                                     << ") is neither its source nor the old target";
        }
        for (const auto& [name, sum] : old_targets) {
            EXPECT_TRUE(dst.contains(name)) << "the old " << c.destination << "/" << name << " is gone";
        }
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
        return o;
    }

    // The user was told about every file that did not get there.
    static void check_told(const Case& c, const Outcome& o)
    {
        int files = static_cast<int>(c.handled.size());
        int said = not_done(o.bottom, c.op);
        // A stop before the first copy gives its own message instead.
        bool stopped = said < 0 && waits_for_a_key(o.bottom);
        if (c.op == Op::COPY) {
            int missing = files - o.arrived;
            if (said >= 0) {
                // More is the safe side: the interpreter's own output can
                // fail after the file is in place.
                EXPECT_GE(said, missing) << o.bottom;
                EXPECT_LE(said, files) << o.bottom;
            } else if (missing > 0) {
                EXPECT_TRUE(stopped && o.arrived == 0) << missing << " not copied, and the row says: " << o.bottom;
            }
        } else if (said >= 0) {
            EXPECT_EQ(said, o.kept) << o.bottom;
        } else if (o.kept > 0) {
            EXPECT_TRUE(stopped && o.kept == files) << o.kept << " not moved, and the row says: " << o.bottom;
        }
    }

    // The keys that take a move from the end of its copy step to its end.
    static std::string rest_of_move(const Outcome& o, int files)
    {
        if (o.bottom.starts_with(" Are you sure you want to delete")) {
            return "<ENTER><F8>"; // Y is offered
        }
        int said = not_done(o.bottom, Op::MOVE);
        return said > 0 && said < files ? "x<ENTER><F8>" : "x<F8>";
    }

    // One command with `fault` in force, from a tree that `prepare` made.
    // A move runs twice: once to the end of its copy step, to read what the
    // row says there, then again to its end.
    Outcome attempt(const Case& c, const std::string& fault, const std::function<void()>& prepare)
    {
        prepare();
        Manifest sources = manifest_of(root / c.source);
        Manifest old_targets = manifest_of(root / c.destination);
        Outcome o;
        EXPECT_EQ(tavik(fault, c, c.keys, o.bottom), 3) << file("stderr.txt");
        Outcome first = check_nothing_lost(c, sources, old_targets);
        if (c.op == Op::COPY) {
            first.bottom = o.bottom;
            check_told(c, first);
            return first;
        }
        prepare();
        std::string ignored;
        // The fault may fall on the module's last host calls, which write
        // the directory list file as it leaves: its message takes a key.
        std::string keys = c.keys + rest_of_move(o, static_cast<int>(c.handled.size())) + "x";
        EXPECT_EQ(tavik(fault, c, keys, ignored), 1)
                << "the move asked something unexpected; after its copy step the row said: " << o.bottom;
        Outcome done = check_nothing_lost(c, sources, old_targets);
        done.bottom = o.bottom;
        check_told(c, done);
        return done;
    }

    // From 1 upwards, call N of every program fails with `error`, until a
    // run meets no fault: all files got there and nothing was said. The
    // number of calls that failed on the way.
    int fail_each_call(const Case& c, int error, const std::function<void()>& prepare)
    {
        constexpr int MOST_CALLS = 80;
        int files = static_cast<int>(c.handled.size());
        for (int n = 1; n <= MOST_CALLS; ++n) {
            SCOPED_TRACE("FH_FAULT=" + std::to_string(n) + ":" + std::to_string(error));
            Outcome o = attempt(c, std::to_string(n) + ":" + std::to_string(error), prepare);
            bool clean = o.arrived == files && !waits_for_a_key(o.bottom) && (c.op == Op::COPY || o.kept == 0);
            if (n == 1) {
                EXPECT_FALSE(clean) << "the first host call did not fail: is FH_FAULT read at all?";
            }
            if (clean || ::testing::Test::HasFailure()) {
                return n - 1;
            }
        }
        ADD_FAILURE() << "still failing after " << MOST_CALLS << " calls";
        return MOST_CALLS;
    }

    std::string file(const std::string& name)
    {
        std::ifstream in(root / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The programs of `names` as built, in the test's own program
    // directory: one that any user may reach.
    fs::path own_programs(std::initializer_list<const char*> names)
    {
        fs::path bin = root / "bin";
        fs::create_directories(bin);
        for (const char* name : names) {
            std::error_code e;
            fs::create_hard_link(fs::canonical(fs::path(FH_BIN_DIR) / name), bin / name, e);
            if (e) {
                fs::copy_file(fs::path(FH_BIN_DIR) / name, bin / name);
            }
        }
        program_dir = bin.string();
        return bin;
    }

    fs::path root;
    std::string program_dir = FH_BIN_DIR;
    // The faults of a move are those of its copy and delete: its renames
    // are refused as across file systems, unless a test says otherwise.
    std::string refuse = "renameat2:18";
};

const std::vector<std::string> ALL = {"A.TXT", "B.DAT", "C.TXT"};

void print_figures(const std::string& figures)
{
    printf("[ fault points ] %s\n", figures.c_str());
}

TEST_F(FaultsTest, ACopyOrMoveOfMarkedFilesThatFailsAtAnyHostCallLosesNothingAndSaysSo)
{
    struct Row {
        const char* name;
        Op op;
        int error;
        const char* answer; // the destination typed
        const char* destination;
    };
    const Row rows[] = {
        {"copy onto a full disk", Op::COPY, ENOSPC, "\\DST", "DST"},
        {"move onto a full disk", Op::MOVE, ENOSPC, "\\DST", "DST"},
        {"copy with an I/O error", Op::COPY, EIO, "\\DST", "DST"},
        {"move with an I/O error", Op::MOVE, EIO, "\\DST", "DST"},
        {"copy into directories it makes, onto a full disk", Op::COPY, ENOSPC, "\\NEW\\SUB", "NEW/SUB"},
        {"move into directories it makes, with an I/O error", Op::MOVE, EIO, "\\NEW\\SUB", "NEW/SUB"},
    };
    std::string figures;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Case c;
        c.op = row.op;
        c.keys = std::string("x<F2>+") + (row.op == Op::COPY ? "C" : "M") + row.answer + "<ENTER>";
        c.handled = ALL;
        c.destination = row.destination;
        int points = fail_each_call(c, row.error, [&] { make_tree(); });
        figures += std::string(row.name) + ": " + std::to_string(points) + " failing calls + 1 clean run; ";
    }
    print_figures(figures);
}

TEST_F(FaultsTest, AReadOnlyTargetStaysAsItWasAndOnlyItsSourceIsKept)
{
    for (Op op : {Op::COPY, Op::MOVE}) {
        SCOPED_TRACE(op == Op::COPY ? "copy" : "move");
        Case c;
        c.op = op;
        // The overwrite question for B: ENTER takes the offered Y.
        c.keys = std::string("x<F2>+") + (op == Op::COPY ? "C" : "M") + "\\DST<ENTER><ENTER>";
        c.handled = ALL;
        Outcome o = attempt(c, "", [&] {
            make_tree();
            write(root / "DST/B.DAT", OLD_TARGET);
            fs::permissions(root / "DST/B.DAT", fs::perms::owner_read | fs::perms::group_read);
        });
        EXPECT_EQ(o.bottom, op == Op::COPY
                                    ? " 1 file could not be copied: access denied to the destination! Press any key!"
                                    : " 1 file could not be moved: access denied to the destination! Press any key!");
        EXPECT_EQ(o.arrived, 2);
        EXPECT_EQ(file("DST/B.DAT"), OLD_TARGET);
        EXPECT_EQ(fs::status(root / "DST/B.DAT").permissions() & fs::perms::owner_write, fs::perms::none);
        EXPECT_EQ(manifest_of(root / "SRC").size(), op == Op::COPY ? 3u : 1u);
    }
}

TEST_F(FaultsTest, ADestinationDriveThatVanishesLosesNothingAndSaysSo)
{
    // (A drive gone after the first file is the in-process copy tests' part:
    // a hook there pulls it out between two host calls.)
    struct Row {
        const char* name;
        Op op;
    };
    const Row rows[] = {
        {"copy, drive gone before the command", Op::COPY},
        {"move, drive gone before the command", Op::MOVE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Case c;
        c.op = row.op;
        c.keys = std::string("x<F2>+") + (row.op == Op::COPY ? "C" : "M") + "D:\\<ENTER>";
        c.handled = ALL;
        c.drives = "--drive D=" + (root / "OUT").string();
        c.destination = "OUT.gone"; // the pulled-out disk, with what reached it
        Outcome o = attempt(c, "", [&] {
            make_tree();
            fs::create_directories(root / "OUT.gone");
        });
        EXPECT_EQ(o.arrived, 0);
        EXPECT_TRUE(waits_for_a_key(o.bottom) && o.bottom.find("D:") != std::string::npos) << o.bottom;
        EXPECT_EQ(manifest_of(root / "SRC").size(), 3u);
    }
}

// A path on a drive that is not ready (mounted on a directory that is gone)
// used to pass as resolved: the full path was computed without asking the
// drive, so a copy stopped later at " Invalid drive! (D:)" and W searched
// nothing. It gets the path's own message, and W keeps the list.
TEST_F(FaultsTest, APathOnADriveThatIsNotReadyIsReportedAsABadPath)
{
    struct Row {
        const char* command;
        const char* keys;
        const char* bottom;
    };
    const Row rows[] = {
        {"copy", "x<F2>+CX:\\OUT<ENTER>", " Bad path or device not ready! (X:\\OUT) Press any key!"},
        {"find", "xWX:*.DAT<ENTER>", " Bad path or device not ready! (X:\\*.DAT) Press any key!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        make_tree();
        Case c;
        c.drives = "--drive X=" + (root / "gone").string();
        std::string bottom;
        EXPECT_EQ(tavik("", c, row.keys, bottom), 3);
        EXPECT_EQ(bottom, row.bottom);
    }
}

TEST_F(FaultsTest, AnOverwriteThatFailsHalfWayLeavesTheOldTargetIntact)
{
    struct Row {
        const char* name;
        Op op;
        int error;
        bool holes; // B.DAT has holes, between its data and at its end
    };
    const Row rows[] = {
        {"copy onto a full disk", Op::COPY, ENOSPC, false},
        {"copy with an I/O error", Op::COPY, EIO, false},
        {"move onto a full disk", Op::MOVE, ENOSPC, false},
        {"move with an I/O error", Op::MOVE, EIO, false},
        {"copy of a file with holes onto a full disk", Op::COPY, ENOSPC, true},
        {"move of a file with holes with an I/O error", Op::MOVE, EIO, true},
    };
    std::string figures;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Case c;
        c.op = row.op;
        // B.DAT alone, under the cursor; ENTER takes the offered Y to overwrite.
        c.keys = std::string("x<DOWN><DOWN>") + (row.op == Op::COPY ? "C" : "M") + "\\DST<ENTER><ENTER>";
        c.handled = {"B.DAT"};
        auto prepare = [&] {
            make_tree();
            if (row.holes) {
                write_with_holes(root / "SRC/B.DAT");
            }
            write(root / "DST/B.DAT", OLD_TARGET);
        };
        int points = fail_each_call(c, row.error, prepare);
        // More than one data call: the later ones fail with part of the
        // file already written.
        EXPECT_GT(points, 4);
        figures += std::string(row.name) + ": " + std::to_string(points) + " failing calls + 1 clean run; ";
    }
    print_figures(figures);
}

// Each reason a copy can fail for reaches the bottom row. The first host
// call of every program fails: for the interpreter that is the new file it
// opens, for the module the directory it makes.
TEST_F(FaultsTest, EveryFailureSaysWhyOnTheBottomRow)
{
    // Levels of eight letters, so that both paths of the copy line are
    // about 60 characters long.
    const std::string deep_source = "LEVEL001/LEVEL002/LEVEL003/LEVEL004/LEVEL005/SOURCE01";
    const std::string deep_target = "LEVEL001/LEVEL002/LEVEL003/LEVEL004/LEVEL005/TARGET01";
    struct Row {
        const char* name;
        Op op;
        int error;          // 0: no fault
        const char* answer; // the destination typed
        bool deep;          // from and to directories of long paths
        const char* bottom; // the bottom row after the copy step; "": no message
    };
    const Row rows[] = {
        {"a full disk", Op::COPY, ENOSPC, "\\DST", false, " 3 files could not be copied: disk full! Press any key!"},
        {"a read-only file system", Op::COPY, EROFS, "\\DST", false,
         " 3 files could not be copied: read-only file system! Press any key!"},
        {"a directory the user may not write", Op::MOVE, EACCES, "\\DST", false,
         " 3 files could not be moved: access denied to the destination! Press any key!"},
        {"a name the file system cannot hold", Op::COPY, ENAMETOOLONG, "\\DST", false,
         " 3 files could not be copied: name too long! Press any key!"},
        {"a directory it cannot make", Op::COPY, EROFS, "\\NEW", false,
         " Cannot make directory C:\\NEW: read-only file system! Press any key!"},
        {"two paths of 60 characters", Op::COPY, 0, "", true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Case c;
        c.op = row.op;
        c.handled = ALL;
        std::string answer = row.answer;
        if (row.deep) {
            c.source = deep_source;
            c.destination = deep_target;
            answer = "..\\TARGET01"; // a field of this question holds no 60 characters
        }
        c.keys = std::string("x<F2>+") + (row.op == Op::COPY ? "C" : "M") + answer + "<ENTER>";
        std::string fault = row.error == 0 ? "" : "1:" + std::to_string(row.error);
        Outcome o = attempt(c, fault, [&] {
            make_tree();
            if (row.deep) {
                fs::remove_all(root / "LEVEL001");
                fs::create_directories(root / deep_target);
                fs::create_directories(root / deep_source);
                for (const std::string& name : ALL) {
                    fs::copy_file(root / "SRC" / name, root / deep_source / name);
                }
            }
        });
        if (*row.bottom == '\0') {
            EXPECT_FALSE(waits_for_a_key(o.bottom)) << o.bottom;
        } else {
            EXPECT_EQ(o.bottom, row.bottom);
        }
        EXPECT_EQ(o.arrived, row.error == 0 ? 3 : 0);
    }
}

// A source written to while it was copied, or after, and a drive pulled
// out between two files, are the in-process copy tests' part: a hook there
// acts between two host calls of the module, where COPY now runs.

// A move within one file system renames each file: the same inode, its
// content, nothing to delete and no room needed; one to another file system
// (a tmpfs where one can be mounted, else renames refused as across file
// systems) copies, then asks before it deletes. Each by host name and
// content.
TEST_F(FaultsTest, AMoveWithinOneFileSystemIsARename)
{
    fs::path other = root / "OTHER";
    fs::create_directories(other);

    struct Mount {
        fs::path at;
        bool made = mount("fhmoves", at.c_str(), "tmpfs", 0, "size=16m") == 0;

        ~Mount()
        {
            if (made) {
                umount2(at.c_str(), MNT_DETACH); // whatever still stands in it
            }
        }
    } mounted{other};

    bool tmpfs = mounted.made;
    // A file larger than any free space, which takes none: hashed by its size alone.
    auto too_large = [&] { return truncate((root / "SRC/C.TXT").c_str(), 15LL << 40) == 0; };

    struct Row {
        const char* what;
        bool across;                    // to drive D on another file system
        std::function<bool()> prepare;  // after the fresh tree; false: the row cannot be made here
        std::string keys;               // up to where the bottom row is read
        const char* bottom;             // what it says there (its start)
        std::string rest;               // the keys to the move's end
        std::vector<std::string> moved; // the others stay where they were, as they were
    };

    const std::string all = "x<F2>+M\\DST<ENTER>";
    const std::string all_to_d = "x<F2>+MD:\\DST<ENTER>";
    const std::vector<std::string> every = {"A.TXT", "B.DAT", "C.TXT"};
    auto old_target = [&] {
        write(root / "DST/B.DAT", OLD_TARGET);
        return true;
    };
    const Row rows[] = {
            {"within a file system", false, [] { return true; }, all, "FH: F8=Exit", "", every},
            {"across file systems", true, [] { return true; }, all_to_d,
             " Are you sure you want to delete 3 marked files ? Y", "<ENTER>", every},
            {"onto an existing file, asked", false, old_target, all,
             " File C:\\DST\\B.DAT exists. Overwrite ? Y", "<ENTER>", every},
            {"onto an existing file, kept",
             false,
             old_target,
             all,
             " File C:\\DST\\B.DAT exists. Overwrite ? Y",
             "N<ENTER>",
             {"A.TXT", "C.TXT"}},
            {"onto a read-only file, refused as a copy refuses it",
             false,
             [&] {
                 old_target();
                 fs::permissions(root / "DST/B.DAT", fs::perms::owner_read);
                 return true;
             },
             all + "<ENTER>",
             " 1 file could not be moved: access denied to the destination!",
             "x",
             {"A.TXT", "C.TXT"}},
            {"into a full file system, within it", false, too_large, all, "FH: F8=Exit", "", every},
            {"into a full file system, across",
             true,
             too_large,
             all_to_d,
             " Not enough space on drive D:!",
             "x",
             {}},
    };
    auto sum = [](const fs::path& path) {
        return fs::file_size(path) > (1u << 30) ? Sum{fs::file_size(path), 0} : sum_of(path);
    };
    auto inode = [](const fs::path& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Case c;
        c.op = Op::MOVE;
        c.drives = "--drive D=" + other.string();
        c.destination = row.across ? "OTHER/DST" : "DST";
        refuse = row.across && !tmpfs ? "renameat2:18" : "";
        auto fresh = [&] {
            make_tree();
            fs::remove_all(other / "DST");
            fs::create_directories(other / "DST");
            return row.prepare();
        };
        if (!fresh()) {
            std::cerr << row.what
                      << ": left out, this file system holds no sparse file of 15 TiB\n";
            continue;
        }
        std::string bottom;
        EXPECT_EQ(tavik("", c, row.keys, bottom), 3) << file("stderr.txt");
        EXPECT_TRUE(bottom.starts_with(row.bottom)) << bottom;
        fresh();
        std::map<std::string, std::pair<Sum, ino_t>> sources, targets;
        for (const std::string& name : every) {
            sources[name] = {sum(root / "SRC" / name), inode(root / "SRC" / name)};
            if (fs::exists(root / c.destination / name)) {
                targets[name] = {sum(root / c.destination / name),
                                 inode(root / c.destination / name)};
            }
        }
        EXPECT_EQ(tavik("", c, row.keys + row.rest + "x<F8>", bottom), 1) << bottom;
        for (const std::string& name : every) {
            fs::path from = root / "SRC" / name, to = root / c.destination / name;
            if (std::find(row.moved.begin(), row.moved.end(), name) != row.moved.end()) {
                EXPECT_FALSE(fs::exists(from)) << name;
                ASSERT_TRUE(fs::exists(to)) << name;
                EXPECT_EQ(sum(to), sources[name].first) << name;
                EXPECT_EQ(inode(to) == sources[name].second, !row.across)
                        << name << ": renamed, or copied across";
            } else {
                EXPECT_EQ(sum(from), sources[name].first) << name;
                EXPECT_EQ(inode(from), sources[name].second) << name;
                EXPECT_EQ(fs::exists(to), targets.contains(name)) << name;
                if (targets.contains(name)) {
                    EXPECT_EQ(sum(to), targets[name].first) << name;
                }
            }
        }
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
    }
}

// A directory the user may not read is said to be so; it used to be
// taken for a name to look for, and its parent was listed with it alone.
TEST_F(FaultsTest, AnUnreadableDirectorySaysSoAndListsNothingElse)
{
    fs::create_directories(root / "LOCKED");
    write(root / "LOCKED/INSIDE.TXT", "inside\n");
    fs::create_directories(root / "state");
    fs::permissions(root / "LOCKED", fs::perms::none);
    // Root reads every directory: the run drops to nobody's rights, with
    // programs that nobody may reach wherever the build lies.
    std::string as_user;
    if (geteuid() == 0) {
        fs::permissions(root, fs::perms::all);
        fs::permissions(root / "state", fs::perms::all);
        fs::path bin = own_programs({"tavik", "fh", "command", "COMMAND.COM"});
        fs::permissions(bin, fs::perms::all);
        as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    std::string command = "cd " + root.string() + " && " + as_user + program_dir +
                          "/tavik --state-dir state --screen-out screen.txt --drive C=" + root.string() +
                          " --keys '' FH 'C:\\LOCKED' >stdout.txt 2>stderr.txt"; // ends at the message
    int status = system(command.c_str());
    fs::permissions(root / "LOCKED", fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status)) << command;
    std::ifstream in(root / "screen.txt");
    std::string screen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(screen.find(" Can not read directory C:\\LOCKED: access denied! Press any key!"), std::string::npos)
        << screen << file("stderr.txt");
    EXPECT_EQ(screen.find("LOCKED   "), std::string::npos) << "the parent is listed:\n" << screen;
}

// COMMAND.COM, or fh itself, killed just before one host call after
// another of an overwrite: the target is the old one or the whole new one,
// and the next copy into the directory leaves no temporary file.
TEST_F(FaultsTest, AnOverwriteKilledAtAnyHostCallLeavesTheOldOrTheNewTargetAndTheNextCopyClearsUp)
{
    Case c;
    c.keys = "x<DOWN><DOWN>C\\DST<ENTER><ENTER>"; // B.DAT alone; ENTER takes the offered Y to overwrite
    Case next;
    next.keys = "x<DOWN>C\\DST<ENTER>"; // A.TXT, unfaulted
    int kills = 0;
    int leftovers = 0; // kills that left a temporary file for the next copy to remove
    for (int n = 1; n <= 60; ++n) {
        SCOPED_TRACE("FH_FAULT=" + std::to_string(n) + ":KILL");
        make_tree();
        write(root / "DST/B.DAT", OLD_TARGET);
        std::string bottom;
        tavik(std::to_string(n) + ":KILL", c, c.keys, bottom);
        Manifest dst = manifest_of(root / "DST");
        ASSERT_TRUE(dst.contains("B.DAT"));
        std::string b = file("DST/B.DAT");
        EXPECT_TRUE(b == BIG || b == OLD_TARGET) << b.size() << " bytes at the target";
        if (b == BIG && !waits_for_a_key(bottom)) {
            EXPECT_EQ(temporaries(), std::vector<std::string>{});
            break;
        }
        ++kills;
        size_t left = temporaries().size();
        EXPECT_LE(left, 1u);
        leftovers += static_cast<int>(left);
        std::string ignored;
        EXPECT_EQ(tavik("", next, next.keys, ignored), 3) << file("stderr.txt");
        EXPECT_EQ(file("DST/A.TXT"), "alpha\n");
        EXPECT_EQ(file("DST/B.DAT"), b);
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
    }
    EXPECT_GT(kills, 4);
    EXPECT_GE(leftovers, 1); // killed between naming the new content and the rename
    print_figures(std::to_string(kills) + " kills (" + std::to_string(leftovers) +
                  " left a temporary file) + 1 clean run");
}

} // namespace
} // namespace fh
