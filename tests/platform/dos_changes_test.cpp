/*
 * Makes changes to files through the DOS calls (copy, delete, rename, replace, open, attributes)
 * and checks both the code returned and what then lies in the host directory. The fixture mounts a
 * temporary directory as C:, sets files up behind the DOS layer's back and lists the host names
 * afterwards, so that a leftover temporary file shows. The failure tests arm host_calls_fail with
 * 1, 2, 3 and so on until the operation succeeds, which puts the fault at one host call after
 * another. Others act in the middle of a copy through host_calls_watch, or kill a child process
 * through FH_FAULT. These hooks are shared by the whole process, so each use has to be switched
 * off again before the next check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/child.h"
#include "platform/dos_files.h"
#include "platform/host_calls.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

class DosChangesTest : public ArenaTest {
protected:
    // D: is a directory inside C:, so "other" turns up in listings of the root, and a rename
    // between the drives is refused although both lie under one host directory. The directory is
    // made before start(), so it exists when the drives are set up.
    void SetUp() override
    {
        ArenaTest::SetUp();
        HostOptions o;
        o.drives = {{'C', temp_dir}, {'D', temp_dir + "/other"}};
        mkdir((temp_dir + "/other").c_str(), 0755);
        start(o);
    }
    // An ASSERT that fails leaves the test body at once, with a fault still armed or a watcher
    // still set. The watchers capture locals of the test by reference, so one that stayed would
    // reach into a dead stack frame during the next test.
    void TearDown() override
    {
        host_calls_fail(0, 0);
        host_calls_watch(nullptr);
        unsetenv("FH_FAULT");
    }
    void make(const std::string& path, const std::string& content = "x")
    {
        // Goes straight to the host, so the path takes host slashes and keeps its case. An
        // existing file is emptied first, and the temporary stream is closed at the end of the
        // statement, so the content is there for the next call.
        std::ofstream(temp_dir + "/" + path) << content;
    }
    static std::string read_file(const std::string& host_path)
    {
        // A file that cannot be opened reads as an empty string, not as an error. The kill test
        // counts on this: there, "" stands for a target that does not exist yet.
        std::ifstream in(host_path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string content(const std::string& path)
    {
        return read_file(temp_dir + "/" + path);
    }
    // The names of a directory that a copy's temporary file may have.
    std::vector<std::string> temporaries(const std::string& dir)
    {
        std::vector<std::string> out;
        for (const std::string& name : host_names(dir)) {
            // Goes by the prefix alone, so links a test has planted under such names are counted
            // too; a caller that wants only the copy's own file has to take those out.
            if (name.starts_with(".fh-copy-")) {
                out.push_back(name);
            }
        }
        return out;
    }
    std::vector<std::string> host_names(const std::string& dir)
    {
        std::vector<std::string> out;
        DIR* d = opendir((temp_dir + "/" + dir).c_str());
        while (dirent* e = readdir(d)) {
            // Dot names are hidden, which drops "." and "..", but those that begin with ".fh-" are
            // kept so that a forgotten temporary file spoils the comparison of names.
            if (e->d_name[0] != '.' || strncmp(e->d_name, ".fh-", 4) == 0) {
                out.emplace_back(e->d_name);
            }
        }
        closedir(d);
        // readdir gives names in no fixed order, and the tests compare whole lists. Sorting is by
        // byte, so upper case comes before lower: "RO.TXT" stands before "other".
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(DosChangesTest, RefusalsCarryTheCodesOfTheErrorTable)
{
    make("RO.TXT");
    // On the host, deleting a file depends on the permissions of its directory and not on its own
    // mode, so the refusal expected for RO.TXT has to come from the DOS layer.
    chmod((temp_dir + "/RO.TXT").c_str(), 0444);
    make("A.TXT");
    make("B.TXT");
    mkdir((temp_dir + "/FULL").c_str(), 0755);
    make("FULL/X.TXT");
    mkdir((temp_dir + "/CUR").c_str(), 0755);
    ASSERT_EQ(mkfifo((temp_dir + "/PIPE").c_str(), 0644), 0);
    // CUR is empty, so being the current directory is the one thing that stands in the way of
    // removing it.
    ASSERT_EQ(dos_change_dir("C:\\CUR"), DOS_OK);
    struct Row {
        const char* name;
        int (*call)();
        int code;
    };
    const Row rows[] = {
        {"delete a read-only file", [] { return dos_delete("C:\\RO.TXT"); }, DOS_ACCESS_DENIED},
        {"overwrite a read-only file", [] { return dos_copy_file("C:\\A.TXT", "C:\\RO.TXT"); },
         DOS_ACCESS_DENIED},
        {"copy what is no file", [] { return dos_copy_file("C:\\PIPE", "C:\\P.TXT"); },
         DOS_SOURCE_DENIED},
        {"remove a non-empty directory", [] { return dos_remove_dir("C:\\FULL"); }, DOS_ACCESS_DENIED},
        {"remove a root", [] { return dos_remove_dir("C:\\"); }, DOS_ACCESS_DENIED},
        {"rename onto an existing name", [] { return dos_rename("C:\\A.TXT", "C:\\B.TXT"); },
         DOS_ACCESS_DENIED},
        {"remove the current directory", [] { return dos_remove_dir("C:\\CUR"); },
         DOS_CURRENT_DIRECTORY},
        {"rename across drives", [] { return dos_rename("C:\\A.TXT", "D:\\A.TXT"); },
         DOS_NOT_SAME_DEVICE},
        {"delete what is not there", [] { return dos_delete("C:\\NONE.TXT"); }, DOS_FILE_NOT_FOUND},
        {"make a directory twice", [] { return dos_make_dir("C:\\FULL"); }, DOS_ACCESS_DENIED},
        {"make a directory in a missing one", [] { return dos_make_dir("C:\\NO\\NEW"); },
         DOS_PATH_NOT_FOUND},
        {"replace a read-only file", [] { return dos_replace_file("C:\\RO.TXT", "new"); },
         DOS_ACCESS_DENIED},
        {"replace a directory", [] { return dos_replace_file("C:\\FULL", "new"); },
         DOS_ACCESS_DENIED},
        {"write a file of a device's name", [] { return dos_replace_file("C:\\PRN.TXT", "new"); },
         DOS_ACCESS_DENIED},
        {"write a file in a missing directory",
         [] { return dos_replace_file("C:\\NO\\NEW.TXT", "new"); }, DOS_PATH_NOT_FOUND},
    };
    // The rows share one set of files, which works because every one of them expects a refusal: a
    // call that went through would change what the later rows find.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.code);
    }
    EXPECT_EQ(content("RO.TXT"), "x");
    EXPECT_EQ(content("B.TXT"), "x");
    // Exactly the names of the setup: no P.TXT from the pipe, no NEW.TXT, and nothing renamed or
    // removed.
    EXPECT_EQ(host_names(""),
              (std::vector<std::string>{"A.TXT", "B.TXT", "CUR", "FULL", "PIPE", "RO.TXT", "other"}));
}

TEST_F(DosChangesTest, AReplacedFileHoldsAllOfTheNewContentWithTheOldPermissions)
{
    make("OLD.TXT", "old content");
    chmod((temp_dir + "/OLD.TXT").c_str(), 0640);
    make("TARGET.TXT", "the link's target");
    chmod((temp_dir + "/TARGET.TXT").c_str(), 0600);
    // The link is relative, so it leads to TARGET.TXT beside it. The replacement has to take the
    // target's mode 0600 and still leave the target's bytes alone.
    symlink("TARGET.TXT", (temp_dir + "/LINK.TXT").c_str());
    const std::string big(3 << 20, 'b'); // more than one write may take
    struct Row {
        const char* name;
        const char* path;
        const char* host;
        mode_t mode;
    };
    // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
    // of 022, for example, the new file is expected to have 0666 & ~022 = 0644.
    mode_t mask = umask(0);
    umask(mask);
    const Row rows[] = {
        {"an existing file", "C:\\OLD.TXT", "OLD.TXT", 0640},
        {"a new file, as fopen makes one", "C:\\new.txt", "NEW.TXT", 0666 & ~mask},
        {"a link, replaced itself with its target's permissions", "C:\\LINK.TXT", "LINK.TXT", 0600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(dos_replace_file(row.path, big), DOS_OK);
        struct stat st {};
        // lstat looks at the name itself. With stat, a link left in place would pass as the plain
        // file it leads to.
        ASSERT_EQ(lstat((temp_dir + "/" + row.host).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, row.mode);
        EXPECT_EQ(content(row.host), big);
    }
    EXPECT_EQ(content("TARGET.TXT"), "the link's target");
    EXPECT_TRUE(temporaries("").empty());
}

TEST_F(DosChangesTest, AReplacementThatFailsAtAnyHostCallLeavesTheOldFileAndNoOther)
{
    make("LIST.TXT", "old content");
    // Every call in turn: the staged file, the data, the mode, close, its
    // name, rename.
    for (long n = 1;; ++n) {
        SCOPED_TRACE("call " + std::to_string(n));
        // Ends the loop if no run succeeds; without the bound a replacement that kept failing
        // would be tried for ever.
        ASSERT_LE(n, 20) << "the replacement never succeeds";
        host_calls_fail(n, EIO);
        int rc = dos_replace_file("C:\\LIST.TXT", "new content");
        // Disarmed before anything is checked: when the replacement needed fewer than n calls, the
        // fault is still waiting and would strike a later host call.
        host_calls_fail(0, 0);
        // Holds after failure and success alike: the same two names, and no staged file beside
        // them.
        EXPECT_EQ(host_names(""), (std::vector<std::string>{"LIST.TXT", "other"}));
        if (rc == DOS_OK) {
            // Success at n means that the first n - 1 runs failed as they should. Success at 1 or
            // 2 would mean that an error was swallowed, since a replacement needs more host calls
            // than that.
            EXPECT_GT(n, 2) << "a failing call went unnoticed";
            EXPECT_EQ(content("LIST.TXT"), "new content");
            break;
        }
        EXPECT_EQ(rc, DOS_WRITE_FAULT);
        EXPECT_EQ(content("LIST.TXT"), "old content");
    }
}

TEST_F(DosChangesTest, OpeningANewFileRefusesEveryExistingNameAndNeverFollowsALink)
{
    make("OLD.TXT", "kept");
    make("TARGET.TXT", "kept");
    ASSERT_EQ(symlink((temp_dir + "/TARGET.TXT").c_str(), (temp_dir + "/LINK.TXT").c_str()), 0);
    // The target of this link does not exist, so an open that followed the link would create
    // GONE.TXT. That is why its absence is checked afterwards.
    ASSERT_EQ(symlink((temp_dir + "/GONE.TXT").c_str(), (temp_dir + "/DANGLE.TXT").c_str()), 0);
    for (const char* name : {"C:\\OLD.TXT", "C:\\LINK.TXT", "C:\\DANGLE.TXT"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(dos_fopen(name, "wx"), nullptr);
    }
    EXPECT_EQ(content("OLD.TXT"), "kept");
    EXPECT_EQ(content("TARGET.TXT"), "kept");
    EXPECT_FALSE(std::filesystem::exists(temp_dir + "/GONE.TXT"));
    FILE* made = dos_fopen("C:\\NEW.TXT", "wx");
    ASSERT_NE(made, nullptr);
    fputs("new", made);
    fclose(made);
    EXPECT_EQ(content("NEW.TXT"), "new");
}

TEST_F(DosChangesTest, OpeningToWriteIsRefusedOnAReadOnlyFileAndIsAHostCall)
{
    make("RO.TXT", "kept");
    chmod((temp_dir + "/RO.TXT").c_str(), 0444);
    struct Row {
        const char* mode;
        bool opens;
    };
    // Only the two modes that merely read may open the file. "r+b" is refused although it neither
    // creates nor truncates, because it could write.
    const Row rows[] = {{"r", true}, {"rb", true}, {"r+b", false}, {"w", false},
                        {"w+", false}, {"a", false}, {"a+b", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        // Cleared so that the EACCES checked below comes from this call and not from the row
        // before.
        errno = 0;
        FILE* file = dos_fopen("C:\\RO.TXT", row.mode);
        EXPECT_EQ(file != nullptr, row.opens);
        if (file != nullptr) {
            fclose(file);
        } else {
            EXPECT_EQ(errno, EACCES);
        }
    }
    EXPECT_EQ(content("RO.TXT"), "kept");
    // With the very first host call failing, the open itself has to be that call: its error comes
    // back in errno, and the listing shows that NEW.TXT was not created.
    host_calls_fail(1, ENOSPC);
    EXPECT_EQ(dos_fopen("C:\\NEW.TXT", "w"), nullptr);
    EXPECT_EQ(errno, ENOSPC);
    host_calls_fail(0, 0);
    EXPECT_EQ(host_names(""), (std::vector<std::string>{"RO.TXT", "other"}));
}

TEST_F(DosChangesTest, NewNamesAreCreatedInUpperCase)
{
    ASSERT_EQ(dos_make_dir("C:\\new"), DOS_OK);
    // The host file has a lower-case name and is then opened as A.TXT, so the lookup has to ignore
    // case, while the names that the DOS calls make come out in upper case.
    make("a.txt", "data");
    ASSERT_EQ(dos_copy_file("C:\\A.TXT", "C:\\NEW\\copy.txt"), DOS_OK);
    ASSERT_EQ(dos_rename("C:\\NEW\\COPY.TXT", "C:\\NEW\\Moved.Txt"), DOS_OK);
    EXPECT_EQ(host_names("NEW"), std::vector<std::string>{"MOVED.TXT"});
    EXPECT_EQ(content("NEW/MOVED.TXT"), "data");
    EXPECT_EQ(dos_delete("C:\\NEW\\MOVED.TXT"), DOS_OK);
    EXPECT_EQ(dos_remove_dir("C:\\NEW"), DOS_OK);
}

TEST_F(DosChangesTest, ACopyKeepsTheSourcesTimeAndRefusesItself)
{
    make("SRC.TXT", "content");
    // A fixed time in the past, so that a copy stamped with the present moment cannot pass by
    // chance.
    timespec times[2] = {{763002330, 0}, {763002330, 0}};
    utimensat(AT_FDCWD, (temp_dir + "/SRC.TXT").c_str(), times, 0);
    ASSERT_EQ(dos_copy_file("C:\\SRC.TXT", "C:\\DST.TXT"), DOS_OK);
    struct stat st {};
    stat((temp_dir + "/DST.TXT").c_str(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 763002330);
    ASSERT_EQ(symlink("SRC.TXT", (temp_dir + "/LINK.TXT").c_str()), 0);
    EXPECT_TRUE(dos_same_file("C:\\SRC.TXT", "C:\\LINK.TXT"));
    // A link at the target's name is otherwise replaced, but this one leads to the source itself,
    // so the copy is refused and the source must keep its content.
    EXPECT_EQ(dos_copy_file("C:\\SRC.TXT", "C:\\LINK.TXT"), DOS_ACCESS_DENIED);
    EXPECT_EQ(content("SRC.TXT"), "content");
}

TEST_F(DosChangesTest, AFailedCopyLeavesTheOldTargetAndNoPartialFile)
{
    struct Row {
        const char* name;
        const char* source;
        int error, code;
    };
    const Row rows[] = {
        {"a file of several chunks onto a full disk", "C:\\SRC.TXT", ENOSPC, DOS_DISK_FULL},
        // Read, not copied in the kernel: a read error is a failed copy.
        {"a pseudo file with an I/O error", "P:\\VERSION", EIO, DOS_WRITE_FAULT},
    };
    HostOptions o;
    // start() is called again to mount /proc as P:. D: is gone as a drive, but its directory stays
    // and is still listed as "other".
    o.drives = {{'C', temp_dir}, {'P', "/proc"}};
    start(o);
    make("SRC.TXT", std::string(3 << 20, 's'));
    const std::string version = read_file("/proc/version");
    for (const Row& row : rows) {
        // Written anew for each row, because the row before ended with a successful copy over it.
        make("DST.TXT", "old target");
        // Every call of the copy in turn: open, the data, the reads that
        // find its end, the size, the mode, close, the name, rename.
        int failed = 0;
        for (long n = 1; n <= 40; ++n) {
            SCOPED_TRACE(std::string(row.name) + ", call " + std::to_string(n));
            host_calls_fail(n, row.error);
            int rc = dos_copy_file(row.source, "C:\\DST.TXT");
            host_calls_fail(0, 0);
            EXPECT_EQ(host_names(""), (std::vector<std::string>{"DST.TXT", "SRC.TXT", "other"}));
            // The first run whose fault is not reached ends the row, and only then may the target
            // hold the new bytes.
            if (rc == DOS_OK) {
                EXPECT_EQ(content("DST.TXT"), row.source[0] == 'P' ? version : content("SRC.TXT"));
                break;
            }
            // One code is expected at whichever call the fault strikes: ENOSPC gives DOS_DISK_FULL
            // even if the failing call writes nothing, and EIO gives DOS_WRITE_FAULT even if it
            // was a read.
            EXPECT_EQ(rc, row.code);
            EXPECT_EQ(content("DST.TXT"), "old target");
            ++failed;
        }
        // Guards the loop itself: a copy that got through after fewer failures would mean that
        // faults were ignored or calls were not counted.
        EXPECT_GE(failed, 6) << row.name;
    }
}

// `names` but for those of `left_out`.
std::vector<std::string> without(std::vector<std::string> names, const std::vector<std::string>& left_out)
{
    // The list came in by value, so the caller's own is untouched. Order is kept, so a sorted list
    // stays sorted and can be compared directly.
    std::erase_if(names, [&](const std::string& n) {
        return std::find(left_out.begin(), left_out.end(), n) != left_out.end();
    });
    return names;
}

// A victim file beside the copy, as far as a copy could harm it.
struct Look {
    std::string bytes;
    // The whole st_mode as lstat gives it, file type included, so a victim replaced by a link or a
    // directory would differ as well.
    mode_t mode = 0;
    // Whole seconds are enough, because each case first sets the victim's time far back, and any
    // write would move it to the present.
    int64_t mtime = 0;
    bool operator==(const Look&) const = default;
};

TEST_F(DosChangesTest, ACopyNeverWritesThroughALinkPlantedInItsDirectory)
{
    const std::string victim = temp_dir + "/other/VICTIM.TXT";
    auto look = [&] {
        struct stat st {};
        lstat(victim.c_str(), &st);
        return Look{read_file(victim), st.st_mode, st.st_mtim.tv_sec};
    };
    std::vector<std::string> planted; // the links of a case
    auto plant = [&](const std::string& name) {
        // A failed ASSERT returns from this lambda only, not from the test. The name is recorded
        // after the link exists, so `planted` holds only links that are really there.
        ASSERT_EQ(symlink(victim.c_str(), (temp_dir + "/DST/" + name).c_str()), 0) << name;
        planted.push_back(name);
    };
    // The copy runs in this very process, so a name built from the process number would be built
    // from this one.
    const std::string pid_name = ".fh-copy-" + std::to_string(getpid()) + ".tmp";
    // Writing through one of these names would reach the victim.
    auto plant_pattern_names = [&] {
        for (const std::string& name : {pid_name, std::string(".fh-copy-0000000000000000.tmp"),
                                        std::string(".fh-copy-ffffffffffffffff.tmp")}) {
            plant(name);
        }
    };
    // Someone who can write to the directory takes the temporary file's
    // name away and puts a link there while the data is written.
    bool swapped = false;
    auto swap_temporary = [&](const char* call) {
        std::vector<std::string> names = temporaries("DST");
        // Acts once, and only if the copy has a named temporary file to take away, which is why
        // its row turns unnamed files off. The copy's descriptor goes on with the file now called
        // STOLEN, while the old name leads to the victim. A rename by name would now put the link
        // at the target, so the copy has to notice and refuse.
        if (!swapped && strcmp(call, "copy_file_range") == 0 && names.size() == 1) {
            swapped = true;
            ASSERT_EQ(rename((temp_dir + "/DST/" + names[0]).c_str(), (temp_dir + "/DST/STOLEN").c_str()), 0);
            plant(names[0]);
        }
    };
    struct Row {
        const char* name;
        bool unnamed; // else the file system is one without unnamed files
        std::function<void()> prepare;
        std::function<void(const char*)> meanwhile;
        int code;
        std::vector<std::string> names; // of DST afterwards, but for the planted links
    };
    const Row rows[] = {
        {"links at the names a copy once took and at names of its pattern", true, plant_pattern_names, nullptr,
         DOS_OK, {"OLD.TXT"}},
        {"the same without unnamed files", false, plant_pattern_names, nullptr, DOS_OK, {"OLD.TXT"}},
        {"a link at the target's own name", true, [&] { plant("OLD.TXT"); }, nullptr, DOS_OK, {}},
        {"a link swapped in for the temporary file", false, nullptr, swap_temporary, DOS_ACCESS_DENIED,
         {"OLD.TXT", "STOLEN"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each case starts from an empty DST, since the one before leaves links and perhaps STOLEN
        // behind.
        std::filesystem::remove_all(temp_dir + "/DST");
        mkdir((temp_dir + "/DST").c_str(), 0755);
        planted.clear();
        swapped = false;
        make("SRC.TXT", "the new content");
        make("other/VICTIM.TXT", "the victim, which no copy may touch");
        chmod(victim.c_str(), 0640);
        const timespec old[2] = {{978307200, 0}, {978307200, 0}};
        utimensat(AT_FDCWD, victim.c_str(), old, 0);
        if (row.prepare) {
            row.prepare();
        }
        // Can be decided only after prepare() has run. In the row where the link has the target's
        // name, OLD.TXT must not be made below: the stream would follow the link and overwrite the
        // victim.
        bool target_linked = !planted.empty() && planted[0] == "OLD.TXT";
        if (!target_linked) {
            make("DST/OLD.TXT", "the old target");
        }
        // What is at the target's name is replaced itself, a link too.
        const std::vector<std::string> links = target_linked ? std::vector<std::string>{} : planted;
        // Taken once the setup is complete, the old time included, so that any difference later is
        // the copy's doing.
        const Look before = look();
        // Where the data goes while it is written: an unnamed file, or
        // exactly one fresh plain file.
        std::vector<std::string> during;
        host_calls_watch([&](const char* call) {
            // Looks once, at the first copy_file_range. The marker added at the end keeps `during`
            // from being empty, so later calls skip this, and it tells "looked and found nothing"
            // from "never looked".
            if (during.empty() && strcmp(call, "copy_file_range") == 0) {
                during = temporaries("DST");
                during = without(during, links);
                during.push_back("(checked)");
            }
            // Comes after the look above: the swap plants a link under the temporary file's name,
            // and the look must see the state before it.
            if (row.meanwhile) {
                row.meanwhile(call);
            }
        });
        if (!row.unnamed) {
            host_calls_fail(1, EOPNOTSUPP); // the unnamed file cannot be made
        }
        EXPECT_EQ(dos_copy_file("C:\\SRC.TXT", "C:\\DST\\OLD.TXT"), row.code);
        host_calls_watch(nullptr);
        host_calls_fail(0, 0);
        EXPECT_EQ(look(), before) << "the victim changed";
        // The marker counts as one. An unnamed file gives 1; a named one gives 2, the fresh file
        // and the marker. With three planted names, four temporaries are found, the three links
        // are taken out and one is left.
        EXPECT_EQ(during.size(), row.unnamed ? 1u : 2u) << "the data was written under a name beside planted ones";
        if (row.code == DOS_OK) {
            struct stat st {};
            ASSERT_EQ(lstat((temp_dir + "/DST/OLD.TXT").c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << "the copy went through the link at the target's name";
            EXPECT_EQ(content("DST/OLD.TXT"), "the new content");
        } else {
            EXPECT_EQ(content("DST/OLD.TXT"), "the old target");
        }
        // In the row with the link at the target, "OLD.TXT" is itself in `planted` and so taken
        // out here, which is why that row expects no names although the new file exists.
        EXPECT_EQ(without(host_names("DST"), planted), row.names);
        // Uses `planted` and not `links`, because `links` was copied before the copy ran and lacks
        // the link swapped in meanwhile. A planted target link was rightly replaced, so in that
        // row there is nothing to check.
        for (const std::string& name : target_linked ? links : planted) {
            char link[PATH_MAX] = {};
            // readlink succeeds only on a symbolic link, so a planted name that had become a plain
            // file would fail here.
            EXPECT_GT(readlink((temp_dir + "/DST/" + name).c_str(), link, sizeof link - 1), 0)
                    << name << " was not left as it was";
        }
    }
}

TEST_F(DosChangesTest, AttributesGoToPermissionsAndTheExtendedAttribute)
{
    make("F.TXT");
    ASSERT_EQ(dos_set_attributes("C:\\F.TXT", DOS_READ_ONLY), DOS_OK);
    uint8_t attrib = 0;
    ASSERT_EQ(dos_get_attributes("C:\\F.TXT", attrib), DOS_OK);
    EXPECT_EQ(attrib & DOS_READ_ONLY, DOS_READ_ONLY);
    EXPECT_EQ(dos_delete("C:\\F.TXT"), DOS_ACCESS_DENIED);
    // These two bits go to an extended attribute, which not every file system takes, so they are
    // checked only where setting them worked.
    if (dos_set_attributes("C:\\F.TXT", DOS_HIDDEN | DOS_SYSTEM) == DOS_OK) {
        ASSERT_EQ(dos_get_attributes("C:\\F.TXT", attrib), DOS_OK);
        // Compares the whole byte: the read-only bit set before must be gone, and no other bit may
        // be added.
        EXPECT_EQ(attrib, DOS_HIDDEN | DOS_SYSTEM);
    }
    EXPECT_EQ(dos_set_attributes("C:\\F.TXT", DOS_DIRECTORY), DOS_ACCESS_DENIED);
    mkdir((temp_dir + "/D").c_str(), 0755);
    EXPECT_EQ(dos_set_attributes("C:\\D", DOS_DIRECTORY), DOS_OK);
}

TEST_F(DosChangesTest, AnAttributeChangeThatFailsHalfWayChangesNothing)
{
    make("F.TXT");
    // The permissions, then the extended attribute.
    for (long n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        host_calls_fail(n, EIO);
        // Both bits are needed: read-only changes the permissions and hidden the extended
        // attribute. With n = 2 the permissions have already been changed when the fault strikes,
        // so they have to be put back.
        EXPECT_NE(dos_set_attributes("C:\\F.TXT", DOS_READ_ONLY | DOS_HIDDEN), DOS_OK);
        host_calls_fail(0, 0);
        uint8_t attrib = 0;
        ASSERT_EQ(dos_get_attributes("C:\\F.TXT", attrib), DOS_OK);
        // What the untouched file reads as, with neither read-only nor hidden.
        EXPECT_EQ(attrib, DOS_ARCHIVE);
    }
}

TEST_F(DosChangesTest, ACopyRemovesWhatDeadCopiesLeftInItsDirectoryAndNothingElse)
{
    mkdir((temp_dir + "/DST").c_str(), 0755);
    make("SRC.TXT", "source");
    make("DST/KEEP.TXT", "kept");
    const std::string dead = ".fh-copy-0123456789abcdef.tmp";
    const std::string dead_by_pid = ".fh-copy-4242.tmp"; // as copies once named them
    const std::string live = ".fh-copy-fedcba9876543210.tmp";
    for (const std::string& name : {dead, dead_by_pid, live}) {
        make("DST/" + name, "part of a copy");
    }
    // Not a copy's file, whatever the name says.
    ASSERT_EQ(symlink("KEEP.TXT", (temp_dir + "/DST/.fh-copy-link.tmp").c_str()), 0);
    ASSERT_EQ(link((temp_dir + "/DST/KEEP.TXT").c_str(), (temp_dir + "/DST/.fh-copy-hard.tmp").c_str()), 0);
    mkdir((temp_dir + "/DST/.fh-copy-dir.tmp").c_str(), 0755);
    ASSERT_EQ(mkfifo((temp_dir + "/DST/.fh-copy-fifo.tmp").c_str(), 0644), 0);
    // The names from here on come near the pattern and miss it: nothing between prefix and suffix,
    // another ending, spaces, and hexadecimal digits in upper case.
    make("DST/.fh-copy-.tmp");
    make("DST/.fh-copy-data", "not a temporary file");
    make("DST/.fh-copy-of my notes.tmp", "another program's");
    make("DST/.fh-copy-0123456789ABCDEF.tmp", "another program's");
    // Of the shape a copy gives, but another user's.
    const std::string theirs = ".fh-copy-00000000000000aa.tmp";
    make("DST/" + theirs, "another user's copy");
    if (geteuid() == 0) {
        ASSERT_EQ(chown((temp_dir + "/DST/" + theirs).c_str(), 65534, 65534), 0);
    } else {
        unlink((temp_dir + "/DST/" + theirs).c_str()); // only root can give a file away
    }
    make("DST/FH.TMP");
    // A copy in progress holds the lock on its file.
    int writer = open((temp_dir + "/DST/" + live).c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(flock(writer, LOCK_EX), 0);
    // The expected names come from a listing and not from a written-out list, so the test holds
    // whether or not the other user's file could be made.
    std::vector<std::string> others = host_names("DST");
    std::erase_if(others, [&](const std::string& n) { return n == dead || n == dead_by_pid; });
    ASSERT_EQ(dos_copy_file("C:\\SRC.TXT", "C:\\DST\\NEW.TXT"), DOS_OK);
    std::vector<std::string> expected = others;
    expected.push_back("NEW.TXT");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(host_names("DST"), expected);
    EXPECT_EQ(content("DST/KEEP.TXT"), "kept");
    EXPECT_EQ(content("DST/" + live), "part of a copy");
    // Once its writer is gone, it is a leftover too.
    close(writer);
    ASSERT_EQ(dos_copy_file("C:\\SRC.TXT", "C:\\DST\\NEW.TXT"), DOS_OK);
    // The second copy writes over NEW.TXT, so the one difference from the first listing is the
    // file whose lock has gone.
    std::erase(expected, live);
    EXPECT_EQ(host_names("DST"), expected);
}

// COMMAND.COM copies a file and is killed just before one host call after
// another, until it gets through; after every kill the target is the old
// one or the whole new one, at most one temporary file is left, and the
// next copy into the directory removes it.
TEST_F(DosChangesTest, ACopyKilledAtAnyHostCallLeavesTheOldOrTheNewTargetAndTheNextCopyClearsUp)
{
    struct Row {
        const char* name;
        size_t size;
        bool overwrite;
    };
    const Row rows[] = {
        {"a small new file", 100, false},
        {"a small file over an old one", 100, true},
        {"a file of several chunks, new", 3u << 20, false},
        {"a file of several chunks over an old one", 3u << 20, true},
    };
    HostOptions o;
    o.drives = {{'C', temp_dir}};
    o.program_dir = FH_BIN_DIR; // COMMAND.COM
    start(o);
    mkdir((temp_dir + "/DST").c_str(), 0755);
    make("NEXT.TXT", "the next copy");
    for (const Row& row : rows) {
        std::string data(row.size, '\0');
        for (size_t i = 0; i < data.size(); ++i) {
            // The letters run from 'a' to 'w' and repeat every 23 bytes: a, h, o, v, f and so on.
            // A block whose size is a power of two is no multiple of 23, so one that is lost or
            // put in the wrong place shows in the comparison.
            data[i] = static_cast<char>('a' + i * 7 % 23);
        }
        make("SRC.DAT", data);
        int kills = 0;
        int leftovers = 0; // kills that left a temporary file for the next copy
        for (long n = 1; n <= 40; ++n) {
            SCOPED_TRACE(std::string(row.name) + ", killed at call " + std::to_string(n));
            // Built afresh for every kill, because a copy killed after its rename has already put
            // the new file in place.
            std::filesystem::remove_all(temp_dir + "/DST");
            mkdir((temp_dir + "/DST").c_str(), 0755);
            make("DST/OTHER.TXT", "another file");
            if (row.overwrite) {
                make("DST/X.DAT", "the old target");
            }
            // The child inherits the variable and is killed at its n-th host call. It is unset
            // right after the run so that no later child meets the same end.
            setenv("FH_FAULT", (std::to_string(n) + ":KILL").c_str(), 1);
            int status = dos_run_command_quietly("COPY C:\\SRC.DAT C:\\DST\\X.DAT");
            unsetenv("FH_FAULT");
            std::string target = content("DST/X.DAT");
            // The child made fewer than n host calls and so ended by itself; every point at which
            // it could be killed has been tried.
            if (status == 0) {
                EXPECT_EQ(target, data);
                EXPECT_EQ(temporaries("DST"), std::vector<std::string>{});
                break;
            }
            // A child ended by a signal is reported as a shell does it, 128 plus the signal's
            // number: 128 + 9 = 137.
            ASSERT_EQ(status, 128 + SIGKILL);
            ++kills;
            EXPECT_TRUE(target == data || target == (row.overwrite ? "the old target" : ""))
                    << target.size() << " bytes at the target";
            size_t left = temporaries("DST").size();
            EXPECT_LE(left, 1u);
            // An unnamed file vanishes with the process that holds it, so many kills may leave
            // nothing. The sum shows that at least one did, or the clearing up would not have been
            // tested.
            leftovers += static_cast<int>(left);
            // Only a directory is given, so the file keeps the name NEXT.TXT. This copy has to
            // remove the leftover and leave X.DAT and OTHER.TXT as they are.
            ASSERT_EQ(dos_copy_file("C:\\NEXT.TXT", "C:\\DST\\"), DOS_OK);
            EXPECT_EQ(temporaries("DST"), std::vector<std::string>{});
            EXPECT_EQ(content("DST/X.DAT"), target);
            EXPECT_EQ(content("DST/OTHER.TXT"), "another file");
            EXPECT_EQ(content("DST/NEXT.TXT"), "the next copy");
        }
        // Killed before the data, in it, and between its end and the rename.
        EXPECT_GE(kills, 7) << row.name;
        EXPECT_GE(leftovers, 1) << row.name; // killed between naming the new content and the rename
    }
}

// Files of /proc state a size of 0 and those of /sys one of a page; their
// copies hold what reading them gives, no more and no less.
TEST_F(DosChangesTest, PseudoFilesAreCopiedWhole)
{
    struct Row {
        const char* dir;
        const char* name; // its DOS name
    };
    const Row proc[] = {{"/proc", "VERSION"}, {"/proc/sys/kernel", "OSTYPE"}};
    const Row sys[] = {{"/sys/kernel/mm/transparent_hugepage", "ENABLED"},
                       {"/sys/devices/system/cpu", "ONLINE"},
                       {"/sys/power", "STATE"}};
    std::vector<Row> rows(std::begin(proc), std::end(proc));
    for (const Row& row : sys) {
        std::string lower = row.name;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        // Which of these files exist depends on the kernel and the machine, so the first that
        // reads as non-empty is taken and the others are left.
        if (!read_file(std::string(row.dir) + "/" + lower).empty()) {
            rows.push_back(row);
            break;
        }
    }
    bool any_sys = rows.size() > std::size(proc);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.dir) + " " + row.name);
        HostOptions o;
        o.drives = {{'C', temp_dir}, {'P', row.dir}};
        start(o);
        // The host name is in lower case, and the DOS path reaches it in upper case.
        std::string lower = row.name;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        const std::string direct = read_file(std::string(row.dir) + "/" + lower);
        ASSERT_FALSE(direct.empty());
        EXPECT_EQ(dos_copy_file((std::string("P:\\") + row.name).c_str(), "C:\\COPY.TXT"), DOS_OK);
        EXPECT_EQ(content("COPY.TXT"), direct);
    }
    // The skip comes last so that the /proc rows are checked even on a machine without a usable
    // /sys file.
    if (!any_sys) {
        GTEST_SKIP() << "no readable file of /sys to copy";
    }
}

// A pseudo file that never ends (the page map of a process reads as 8
// bytes for every page of its address space) fails its copy instead of
// filling the disk, and leaves nothing behind.
TEST_F(DosChangesTest, APseudoFileWithoutAnEndIsNotCopied)
{
    if (access("/proc/self/pagemap", R_OK) != 0) {
        GTEST_SKIP() << "no page map to read here";
    }
    HostOptions o;
    o.drives = {{'C', temp_dir}, {'P', "/proc/self"}};
    start(o);
    EXPECT_EQ(dos_copy_file("P:\\PAGEMAP", "C:\\PAGEMAP.DAT"), DOS_SOURCE_DENIED);
    EXPECT_FALSE(std::filesystem::exists(temp_dir + "/PAGEMAP.DAT"));
    EXPECT_EQ(temporaries(""), std::vector<std::string>{});
}

// What is written to a source while it is copied goes into the copy as far
// as it was read, and the copy says that its source changed.
TEST_F(DosChangesTest, ASourceWrittenToWhileItIsCopiedIsCopiedAsReadAndSaidSo)
{
    const std::string source = temp_dir + "/SRC.DAT";
    struct Row {
        const char* name;
        std::function<void()> write;
    };
    const Row rows[] = {
        {"it grows", [&] { std::ofstream(source, std::ios::app) << "and more"; }},
        {"it shrinks", [&] { ASSERT_EQ(truncate(source.c_str(), 1000), 0); }},
        {"it is written over, its size kept",
         [&] {
             std::fstream f(source, std::ios::in | std::ios::out | std::ios::binary);
             f << "written over";
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        make("SRC.DAT", std::string(200'000, 's'));
        // A time far from now, so that the write surely changes it.
        const timespec old[2] = {{978307200, 0}, {978307200, 0}};
        utimensat(AT_FDCWD, source.c_str(), old, 0);
        bool written = false;
        host_calls_watch([&](const char* call) {
            // The data may be moved by either call, so the first of the two sets off the write.
            // The flag is set before the write and keeps it to one per copy.
            if (!written && (strcmp(call, "copy_file_range") == 0 || strcmp(call, "read") == 0)) {
                written = true;
                row.write();
            }
        });
        // The code reports the change but is not a failure: the copy is kept, and its content is
        // checked next.
        EXPECT_EQ(dos_copy_file("C:\\SRC.DAT", "C:\\DST.DAT"), DOS_SOURCE_CHANGED);
        host_calls_watch(nullptr);
        // A file that grows is copied to the size it had when the copy
        // began: a log written to for ever still gives a copy that ends.
        EXPECT_EQ(content("DST.DAT"), content("SRC.DAT").substr(0, 200'000));
        EXPECT_EQ(temporaries(""), std::vector<std::string>{});
        // Unchanged, it is copied as ever.
        EXPECT_EQ(dos_copy_file("C:\\SRC.DAT", "C:\\DST.DAT"), DOS_OK);
    }
}

} // namespace
} // namespace fh
