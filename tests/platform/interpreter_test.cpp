/*
 * Runs DOS command lines and checks what they leave behind: the exit status, the host files and
 * the current directory. Most tests are tables given to run_cases, which puts each case through
 * the in-process interpreter and through COMMAND.COM, so a difference between the two shows. For
 * each case the tree is rebuilt, an optional first line is run, then the line itself, and the
 * listed files are compared. The last tests call interpreter_run directly for listings, failing
 * host calls, a lost drive and a file past 4 GiB.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/bios.h"
#include "platform/child.h"
#include "platform/devices.h"
#include "platform/dos_files.h"
#include "platform/host_calls.h"
#include "platform/interpreter.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

// Contents of a file in a case: a directory, or (afterwards) nothing there.
constexpr const char* DIRECTORY = "<directory>";
// Both marks are compared by address, not by text, so a row has to use these constants. ABSENT is
// null and must be ruled out before content is read as text.
constexpr const char* ABSENT = nullptr;

// A path below the test directory: c/ is drive C:, d/ is D:, dev/ holds
// what the printers received. F: is a second mount of c/.
struct File {
    const char* path;
    const char* content;
    // 0 leaves the file as the host made it. check does not compare attributes, so in an expected
    // list this has no effect.
    uint8_t attrib = 0;
};

// Rows fill the fields by position, so a new field belongs at the end with a default, or the
// values of existing rows shift.
struct Case {
    const char* name;
    std::vector<File> before;
    const char* line;
    int status;
    // A path that is not listed is not looked at. A file that must not appear needs an ABSENT row,
    // as c/NUL has when a copy goes to NUL.
    std::vector<File> after;
    const char* first = nullptr;   // a line run before, which must succeed
    const char* current = nullptr; // the current drive and directory afterwards
};

// Every case runs in this process and through the built COMMAND.COM as the
// module starts it; both must leave the same files.
struct Runner {
    const char* name;
    int (*run)(const char*);
};
// One signature lets one table serve both. A CD or CLS carried out in the child has to show in
// this process too.
const Runner RUNNERS[] = {{"in-process", interpreter_run}, {"COMMAND.COM", dos_run_command}};

class InterpreterTest : public ArenaTest {
protected:
    // The base class comes first because it provides temp_dir. The drives lie on subdirectories,
    // so dev/ is outside them and what a printer received cannot be mistaken for a file on C: or
    // D:.
    void SetUp() override
    {
        ArenaTest::SetUp();
        for (const char* dir : {"c", "d", "dev"}) {
            mkdir((temp_dir + "/" + dir).c_str(), 0755);
        }
        HostOptions o;
        o.program_dir = FH_BIN_DIR;
        // F: on the host directory of C: gives one file two DOS names, which the case of a copy
        // onto itself through another drive needs.
        o.drives = {{'C', temp_dir + "/c"}, {'D', temp_dir + "/d"}, {'F', temp_dir + "/c"}};
        start(o);
        // The form of the mapping picks the kind of device: a path is a file to append to, a
        // leading bar a command fed on its input, an empty text a port that is not ready.
        // Environment variables reach a child process as well.
        map_device("LPT1", temp_dir + "/dev/LPT1.OUT");
        map_device("LPT2", "|cat >> '" + temp_dir + "/dev/LPT2.OUT'");
        map_device("LPT3", "|exit 1");
        map_device("COM1", "");
    }
    void TearDown() override
    {
        // Injected failures and device variables belong to the process and would carry over into
        // the next test.
        host_calls_fail(0, 0);
        for (const char* device : {"LPT1", "LPT2", "LPT3", "COM1"}) {
            unsetenv((std::string(DEVICE_ENV_PREFIX) + device).c_str());
        }
        std::filesystem::remove_all(temp_dir);
    }
    void map_device(const char* device, const std::string& mapping)
    {
        setenv((std::string(DEVICE_ENV_PREFIX) + device).c_str(), mapping.c_str(), 1);
    }
    std::string host(const std::string& path) const
    {
        return temp_dir + "/" + path;
    }
    // c/SUB/A.TXT becomes c:\SUB\A.TXT: the drive letter, a colon and a backslash, then the rest
    // from index 2 with its slashes turned. The path needs that two-character start.
    static std::string dos_path(const std::string& path)
    {
        std::string dos = path.substr(0, 1) + ":\\" + path.substr(2);
        for (char& c : dos) {
            c = c == '/' ? '\\' : c;
        }
        return dos;
    }
    void make(const File& f)
    {
        if (f.content == DIRECTORY) {
            std::filesystem::create_directories(host(f.path));
        } else {
            // Parents are made on the way, so a row can name c/SUB/A.TXT without a row for c/SUB.
            std::filesystem::create_directories(std::filesystem::path(host(f.path)).parent_path());
            std::ofstream(host(f.path)) << f.content;
        }
        // Attributes come last, because a file already read-only could refuse its own content. The
        // call uses a DOS path, so the drive must be mounted by now.
        if (f.attrib != 0) {
            ASSERT_EQ(dos_set_attributes(dos_path(f.path).c_str(), f.attrib), DOS_OK) << f.path;
        }
    }
    // A file that is not there reads as an empty text, the same as an empty file, so check looks
    // for the file before it compares.
    std::string content(const std::string& path) const
    {
        std::ifstream in(host(path));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The order matters. Earlier lines may have changed the drive or a directory, and removing the
    // trees takes away what those pointed to. So the trees are made anew, then the drive and each
    // current directory are reset, and then the case's files are written.
    void prepare(const Case& c)
    {
        for (const char* dir : {"c", "d", "dev"}) {
            std::filesystem::remove_all(host(dir));
            mkdir(host(dir).c_str(), 0755);
        }
        ASSERT_EQ(dos_set_drive(2), DOS_OK);
        for (const char* root : {"C:\\", "D:\\", "F:\\"}) {
            ASSERT_EQ(dos_change_dir(root), DOS_OK);
        }
        for (const File& f : c.before) {
            make(f);
        }
    }
    void check(const Case& c) const
    {
        for (const File& f : c.after) {
            SCOPED_TRACE(f.path);
            struct stat st {};
            bool there = stat(host(f.path).c_str(), &st) == 0;
            if (f.content == ABSENT) {
                EXPECT_FALSE(there);
            } else if (f.content == DIRECTORY) {
                EXPECT_TRUE(there && S_ISDIR(st.st_mode));
            } else {
                EXPECT_TRUE(there && S_ISREG(st.st_mode));
                EXPECT_EQ(content(f.path), f.content);
            }
        }
        if (c.current != nullptr) {
            int drive = dos_current_drive();
            // Drive 2 gives 'A' + 2, that is C, and with the directory \SUB the text is C:\SUB.
            EXPECT_EQ(std::string(1, static_cast<char>('A' + drive)) + ":" + dos_current_dir(drive),
                      c.current);
        }
    }
    void run_cases(const std::vector<Case>& cases)
    {
        for (const Runner& runner : RUNNERS) {
            SCOPED_TRACE(runner.name);
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                prepare(c);
                if (c.first != nullptr) {
                    // A first line that fails ends the whole table, since the case would start
                    // from the wrong place; a wrong status below is recorded and the next case
                    // still runs.
                    ASSERT_EQ(runner.run(c.first), 0) << c.first;
                }
                EXPECT_EQ(runner.run(c.line), c.status) << c.line;
                check(c);
            }
        }
    }
};

const File A_TXT{"c/A.TXT", "a"};
const File SUB{"c/SUB", DIRECTORY};

TEST_F(InterpreterTest, CopyPutsTheFileWhereverItsDestinationSays)
{
    run_cases({
        {"a directory keeps the name", {A_TXT, SUB}, "COPY C:\\A.TXT C:\\SUB", 0,
         {{"c/SUB/A.TXT", "a"}, A_TXT}},
        {"a name ending in a backslash is a directory", {A_TXT, SUB}, "COPY C:\\A.TXT C:\\SUB\\", 0,
         {{"c/SUB/A.TXT", "a"}}},
        {"a directory that is not there makes nothing", {A_TXT}, "COPY C:\\A.TXT C:\\NONE\\", DOS_PATH_NOT_FOUND,
         {{"c/NONE", ABSENT}, A_TXT}},
        {"X.DAT to *.BAK gives X.BAK", {{"c/X.DAT", "x"}}, "COPY C:\\X.DAT C:\\*.BAK", 0,
         {{"c/X.BAK", "x"}}},
        {"A.TXT to ???B.* gives AB.TXT", {A_TXT}, "COPY C:\\A.TXT C:\\???B.*", 0,
         {{"c/AB.TXT", "a"}}},
        {"a bare drive is its current directory", {A_TXT, {"d/CUR", DIRECTORY}},
         "COPY C:\\A.TXT D:", 0, {{"d/CUR/A.TXT", "a"}, {"d/A.TXT", ABSENT}}, "CD D:\\CUR"},
        {"no destination is the current directory", {{"d/A.TXT", "a"}, SUB}, "COPY D:\\A.TXT", 0,
         {{"c/SUB/A.TXT", "a"}}, "CD SUB"},
        {"a file name is that file", {A_TXT}, "copy c:\\a.txt d:\\new.txt", 0,
         {{"d/NEW.TXT", "a"}}},
        {"an existing target is replaced", {{"c/A.TXT", "new"}, {"d/A.TXT", "old"}},
         "COPY C:\\A.TXT D:\\A.TXT", 0, {{"d/A.TXT", "new"}}},
        {"NUL takes the file and keeps nothing", {A_TXT}, "COPY C:\\A.TXT NUL", 0,
         {{"c/NUL", ABSENT}, A_TXT}},
        {"NUL: in a directory is the device too", {A_TXT, SUB}, "COPY C:\\A.TXT C:\\SUB\\NUL:", 0,
         {{"c/SUB/NUL", ABSENT}}},
        {"LPT1 appends to the file the host mapped it to", {A_TXT, {"dev/LPT1.OUT", "old\n"}},
         "COPY C:\\A.TXT LPT1", 0, {{"dev/LPT1.OUT", "old\na"}, {"c/LPT1", ABSENT}}},
        {"lpt1: is LPT1", {A_TXT}, "COPY C:\\A.TXT lpt1:", 0, {{"dev/LPT1.OUT", "a"}}},
        {"PRN is LPT1", {A_TXT}, "COPY C:\\A.TXT PRN", 0, {{"dev/LPT1.OUT", "a"}}},
        {"a printer mapped to a command gets the file on its input", {A_TXT},
         "COPY C:\\A.TXT LPT2", 0, {{"dev/LPT2.OUT", "a"}}},
        {"a print command that fails fails the copy", {A_TXT}, "COPY C:\\A.TXT LPT3", DOS_WRITE_FAULT, {A_TXT}},
        {"a port mapped to nothing is not ready", {A_TXT}, "COPY C:\\A.TXT COM1", DOS_NOT_READY,
         {{"c/COM1", ABSENT}}},
        {"names with a shell's signs are only names", {{"c/A&B.TXT", "amp"}},
         "COPY C:\\A&B.TXT C:\\$(X).TXT", 0, {{"c/$(X).TXT", "amp"}, {"c/B.TXT", ABSENT}}},
        {"COPY's switches are taken", {A_TXT}, "COPY /Y C:\\A.TXT D:\\A.TXT /B", 0,
         {{"d/A.TXT", "a"}}},
    });
}

TEST_F(InterpreterTest, CopyRefusesWhatWouldLoseAFile)
{
    // Comparing names would not find every copy onto itself: C:\A.TXT and F:\A.TXT differ in text
    // but are one host file, and opening it for output could empty it before it was read. Several
    // files onto ALL.TXT would overwrite one another, so that line is refused before the first
    // copy.
    run_cases({
        {"onto itself", {A_TXT}, "COPY C:\\A.TXT C:\\A.TXT", DOS_ACCESS_DENIED, {A_TXT}},
        {"onto itself through another drive", {A_TXT}, "COPY C:\\A.TXT F:\\A.TXT", DOS_ACCESS_DENIED, {A_TXT}},
        {"onto itself through its directory", {A_TXT}, "COPY a.txt C:\\", DOS_ACCESS_DENIED, {A_TXT}},
        {"onto itself without a destination", {A_TXT}, "COPY A.TXT", DOS_ACCESS_DENIED, {A_TXT}},
        {"onto a read-only target", {{"c/A.TXT", "new"}, {"c/RO.TXT", "old", DOS_READ_ONLY}},
         "COPY C:\\A.TXT C:\\RO.TXT", DOS_ACCESS_DENIED, {{"c/RO.TXT", "old"}}},
        {"several files onto one file, before any copy", {A_TXT, {"c/B.TXT", "b"}},
         "COPY C:\\*.TXT C:\\ALL.TXT", 1, {{"c/ALL.TXT", ABSENT}}},
        {"a file that is not there", {}, "COPY C:\\NONE.TXT D:\\", DOS_FILE_NOT_FOUND, {{"d/NONE.TXT", ABSENT}}},
        {"a drive that is not mounted", {A_TXT}, "COPY C:\\A.TXT Q:\\", 1, {A_TXT}},
        {"a device as the source", {}, "COPY NUL C:\\A.TXT", 1, {{"c/A.TXT", ABSENT}}},
        {"a switch it does not know", {A_TXT}, "COPY /Z C:\\A.TXT D:\\A.TXT", 1,
         {{"d/A.TXT", ABSENT}}},
        {"no source", {}, "COPY", 1, {}},
    });
}

TEST_F(InterpreterTest, CopyOfAPatternCopiesEachFileAndTellsWhetherAllWent)
{
    // One refusal does not end the run: with B.TXT blocked by a read-only target, A.TXT still
    // arrives and the line returns the refusal's code.
    run_cases({
        {"hidden and system files stay behind",
         {A_TXT, {"c/B.TXT", "b"}, {"c/H.TXT", "h", DOS_HIDDEN}, {"c/S.TXT", "s", DOS_SYSTEM},
          {"c/C.DAT", "c"}, SUB},
         "COPY C:\\*.TXT C:\\SUB", 0,
         {{"c/SUB/A.TXT", "a"}, {"c/SUB/B.TXT", "b"}, {"c/SUB/H.TXT", ABSENT},
          {"c/SUB/S.TXT", ABSENT}, {"c/SUB/C.DAT", ABSENT}}},
        {"onto a pattern", {{"c/A.DAT", "a"}, {"c/B.DAT", "b"}}, "COPY C:\\*.DAT C:\\*.BAK", 0,
         {{"c/A.BAK", "a"}, {"c/B.BAK", "b"}}},
        {"a directory as the source is all its files", {{"c/SUB/A.TXT", "a"}, {"c/SUB/B", "b"}},
         "COPY C:\\SUB D:\\", 0, {{"d/A.TXT", "a"}, {"d/B", "b"}}},
        {"one file refused, the others copied, the copy failed",
         {A_TXT, {"c/B.TXT", "b"}, {"c/SUB/B.TXT", "old", DOS_READ_ONLY}},
         "COPY C:\\*.TXT C:\\SUB", DOS_ACCESS_DENIED, {{"c/SUB/A.TXT", "a"}, {"c/SUB/B.TXT", "old"}}},
        {"nothing matching", {SUB}, "COPY C:\\*.TXT C:\\SUB", DOS_FILE_NOT_FOUND, {}},
    });
}

TEST_F(InterpreterTest, RedirectionsAreTakenOutWhereverTheyStand)
{
    // The output is opened before the command runs, so a target that cannot be opened gives status
    // 1 and d/A.TXT stays absent. The blank before the sign is not part of the text, so "ECHO
    // after >" writes "after" and a line end. In the printf row the quoted sign is text and the
    // last one redirects.
    run_cases({
        {"> NUL silences the copy and keeps its answer", {A_TXT},
         "COPY C:\\A.TXT D:\\A.TXT > NUL", 0, {{"d/A.TXT", "a"}, {"d/NUL", ABSENT}}},
        {"> a file holds the messages", {A_TXT}, "COPY C:\\A.TXT D:\\A.TXT > D:\\OUT.TXT", 0,
         {{"d/OUT.TXT", "        1 file(s) copied\n"}}},
        {"failures are messages too", {}, "COPY C:\\NONE.TXT D:\\ >D:\\OUT.TXT", DOS_FILE_NOT_FOUND,
         {{"d/OUT.TXT", "File not found - C:\\NONE.TXT\n        0 file(s) copied\n"}}},
        {"in the middle of the line", {A_TXT}, "COPY >D:\\OUT.TXT C:\\A.TXT D:\\A.TXT", 0,
         {{"d/OUT.TXT", "        1 file(s) copied\n"}, {"d/A.TXT", "a"}}},
        {">> appends", {{"d/OUT.TXT", "before\n"}}, "ECHO after>>D:\\OUT.TXT", 0,
         {{"d/OUT.TXT", "before\nafter\n"}}},
        {"> replaces", {{"d/OUT.TXT", "a longer text before\n"}}, "ECHO after > D:\\OUT.TXT", 0,
         {{"d/OUT.TXT", "after\n"}}},
        {"> a device", {}, "ECHO printed > LPT1", 0, {{"dev/LPT1.OUT", "printed\n"}}},
        {"< a file", {{"d/IN.TXT", "typed in"}}, "cat < D:\\IN.TXT > D:\\OUT.TXT", 0,
         {{"d/OUT.TXT", "typed in"}}},
        {"> a read-only file stops the line before it runs",
         {A_TXT, {"d/RO.TXT", "old", DOS_READ_ONLY}}, "COPY C:\\A.TXT D:\\A.TXT > D:\\RO.TXT", 1,
         {{"d/RO.TXT", "old"}, {"d/A.TXT", ABSENT}}},
        {"> a directory stops the line", {SUB}, "ECHO x > C:\\SUB", 1, {SUB}},
        {"> a port mapped to nothing stops the line", {A_TXT}, "COPY C:\\A.TXT D:\\A.TXT > COM1", 1,
         {{"d/A.TXT", ABSENT}}},
        {"a sign without a target", {}, "ECHO x >", 1, {}},
        {"a host command line keeps its quoted signs", {}, "printf \"a > b\" > D:\\OUT.TXT", 0,
         {{"d/OUT.TXT", "a > b"}}},
    });
}

TEST_F(InterpreterTest, DelRemovesPlainFilesAndGoesOnPastReadOnlyOnes)
{
    const std::vector<File> mixed = {A_TXT, {"c/RO.TXT", "r", DOS_READ_ONLY},
                                     {"c/H.TXT", "h", DOS_HIDDEN}, {"c/S.TXT", "s", DOS_SYSTEM},
                                     {"c/B.DAT", "b"}};
    // DEL works through the whole pattern: RO.TXT makes the status 1, yet A.TXT is gone. Emptying
    // a directory asks first and reads the answer from standard input, so those rows redirect a
    // file holding n or y. Yes removes the files and leaves SUB itself.
    run_cases({
        {"a read-only file fails, hidden and system ones are not taken", mixed, "DEL C:\\*.TXT", 1,
         {{"c/A.TXT", ABSENT}, {"c/RO.TXT", "r"}, {"c/H.TXT", "h"}, {"c/S.TXT", "s"},
          {"c/B.DAT", "b"}}},
        {"plain files only", {A_TXT, {"c/B.TXT", "b"}}, "ERASE C:\\*.TXT", 0,
         {{"c/A.TXT", ABSENT}, {"c/B.TXT", ABSENT}}},
        {"a hidden file by its name is not found", mixed, "DEL C:\\H.TXT", 1, {{"c/H.TXT", "h"}}},
        {"a directory's files ask first; no keeps them",
         {{"c/SUB/A.TXT", "a"}, {"d/NO.TXT", "n\n"}}, "DEL C:\\SUB < D:\\NO.TXT", 1,
         {{"c/SUB/A.TXT", "a"}}},
        {"a directory's files ask first; yes deletes them",
         {{"c/SUB/A.TXT", "a"}, {"d/YES.TXT", "y\n"}}, "DEL C:\\SUB\\*.* < D:\\YES.TXT", 0,
         {{"c/SUB/A.TXT", ABSENT}, SUB}},
        {"the module's removal of a temporary file", {{"c/FH.TMP", "t"}},
         "if exist C:\\FH.TMP DEL C:\\FH.TMP", 0, {{"c/FH.TMP", ABSENT}}},
        {"the module's removal when there is nothing to remove", {},
         "if exist C:\\FH.TMP DEL C:\\FH.TMP", 0, {}},
    });
}

TEST_F(InterpreterTest, IfExistIsTrueForAnyFileAndNeverForADirectory)
{
    // In the directory row OUT.TXT exists but is empty: the redirection belongs to the whole line,
    // so the file is created although the condition is false, and the status is still 0. When the
    // condition holds, the status is the inner command's, so a failing COPY shows through.
    run_cases({
        {"a directory", {SUB}, "IF EXIST C:\\SUB ECHO yes > D:\\OUT.TXT", 0, {{"d/OUT.TXT", ""}}},
        {"a hidden file", {{"c/H.TXT", "h", DOS_HIDDEN}},
         "IF EXIST C:\\H.TXT ECHO yes > D:\\OUT.TXT", 0, {{"d/OUT.TXT", "yes\n"}}},
        {"a read-only system file", {{"c/S.TXT", "s", DOS_SYSTEM | DOS_READ_ONLY}},
         "IF EXIST C:\\S.TXT ECHO yes > D:\\OUT.TXT", 0, {{"d/OUT.TXT", "yes\n"}}},
        {"a pattern", {A_TXT}, "IF EXIST C:\\*.TXT ECHO yes > D:\\OUT.TXT", 0,
         {{"d/OUT.TXT", "yes\n"}}},
        {"NOT and a missing file", {}, "IF NOT EXIST C:\\NONE ECHO none > D:\\OUT.TXT", 0,
         {{"d/OUT.TXT", "none\n"}}},
        {"the command's answer is the line's", {}, "IF NOT EXIST C:\\NONE COPY C:\\NONE D:\\", DOS_FILE_NOT_FOUND,
         {}},
        {"without EXIST", {A_TXT}, "IF C:\\A.TXT ECHO x", 1, {}},
        {"without a command", {A_TXT}, "IF EXIST C:\\A.TXT", 1, {}},
    });
}

TEST_F(InterpreterTest, RenMdAndRdChangeNamesAndDirectories)
{
    // REN refuses a target on another drive, and no file moves. A device name counts with an
    // extension too, so NUL.DIR is refused like PRN. The last row makes SUB the current directory
    // first, which is why an empty directory is kept.
    run_cases({
        {"REN names a file anew in place", {A_TXT}, "REN C:\\A.TXT B.TXT", 0,
         {{"c/B.TXT", "a"}, {"c/A.TXT", ABSENT}}},
        {"REN of a pattern", {A_TXT, {"c/B.TXT", "b"}}, "RENAME C:\\*.TXT *.BAK", 0,
         {{"c/A.BAK", "a"}, {"c/B.BAK", "b"}, {"c/A.TXT", ABSENT}}},
        {"REN onto an existing name keeps both", {A_TXT, {"c/B.TXT", "b"}},
         "REN C:\\A.TXT B.TXT", 1, {A_TXT, {"c/B.TXT", "b"}}},
        {"REN does not move", {A_TXT}, "REN C:\\A.TXT D:\\B.TXT", 1, {A_TXT, {"d/B.TXT", ABSENT}}},
        {"MD makes a directory", {}, "MD C:\\NEW", 0, {{"c/NEW", DIRECTORY}}},
        {"MD of a name that is there", {SUB}, "MKDIR C:\\SUB", 1, {SUB}},
        {"MD of a device name makes nothing", {}, "MD C:\\PRN", 1, {{"c/PRN", ABSENT}}},
        {"nor with an extension, in a directory", {SUB}, "MD C:\\SUB\\NUL.DIR", 1, {{"c/SUB/NUL.DIR", ABSENT}}},
        {"RD removes an empty directory", {SUB}, "RD C:\\SUB", 0, {{"c/SUB", ABSENT}}},
        {"RD keeps a directory with files", {{"c/SUB/A.TXT", "a"}}, "RMDIR C:\\SUB", 1,
         {{"c/SUB/A.TXT", "a"}}},
        {"RD keeps the current directory", {SUB}, "RD C:\\SUB", 1, {SUB}, "CD SUB"},
    });
}

// Each drive remembers its own directory: after CD D:\CUR the current drive is still C:, and CD D:
// prints D:\CUR without going there. A refused change leaves drive and directory as they were.
TEST_F(InterpreterTest, CdAndDriveLettersMoveTheRunsCurrentDirectory)
{
    // Through COMMAND.COM these show that a CD in the child stays for its parent.
    run_cases({
        {"CD into a directory", {SUB}, "CD SUB", 0, {}, nullptr, "C:\\SUB"},
        {"CD.. goes up", {SUB}, "CD..", 0, {}, "CD C:\\SUB", "C:\\"},
        {"CD\\ goes to the root", {{"c/SUB/DEEP", DIRECTORY}}, "CD\\", 0, {}, "CD SUB\\DEEP",
         "C:\\"},
        {"CD to a directory that is not there stays", {SUB}, "CD NONE", 1, {}, "CD SUB", "C:\\SUB"},
        {"CD of a file stays", {A_TXT}, "CD A.TXT", 1, {}, nullptr, "C:\\"},
        {"CD alone prints the current directory", {SUB}, "CD > D:\\OUT.TXT", 0,
         {{"d/OUT.TXT", "C:\\SUB\n"}}, "CD SUB"},
        {"CD of another drive changes that drive only", {{"d/CUR", DIRECTORY}},
         "CD D: > D:\\OUT.TXT", 0, {{"d/OUT.TXT", "D:\\CUR\n"}}, "CD D:\\CUR", "C:\\"},
        {"a drive letter and a colon selects the drive", {}, "d:", 0, {}, nullptr, "D:\\"},
        {"a drive that is not mounted is refused", {}, "Q:", 1, {}, nullptr, "C:\\"},
    });
}

TEST_F(InterpreterTest, TypeAndEchoWriteToStandardOutput)
{
    // An error message goes to standard output, so the redirected file holds it in place of the
    // text. The two blanks between hello and world stay, while the one before the sign goes.
    run_cases({
        {"TYPE copies the file", {{"c/A.TXT", "two\nlines\n"}}, "TYPE C:\\A.TXT > D:\\OUT.TXT", 0,
         {{"d/OUT.TXT", "two\nlines\n"}}},
        {"TYPE of a file that is not there", {}, "TYPE C:\\NONE.TXT > D:\\OUT.TXT", 1,
         {{"d/OUT.TXT", "File not found - C:\\NONE.TXT\n"}}},
        {"ECHO keeps the spaces inside its text", {}, "ECHO hello  world > D:\\OUT.TXT", 0,
         {{"d/OUT.TXT", "hello  world\n"}}},
        {"ECHO. is an empty line", {}, "ECHO. > D:\\OUT.TXT", 0, {{"d/OUT.TXT", "\n"}}},
    });
}

TEST_F(InterpreterTest, AnyOtherLineRunsThroughTheShellInTheCurrentDirectory)
{
    // The ls row works because the process stands in c/SUB, and its output on D: does not list
    // itself. 127 is the shell's status for a command not found, which shows that the long word
    // was not taken for COPY.
    run_cases({
        {"a host command", {}, "printf made > D:\\OUT.TXT", 0, {{"d/OUT.TXT", "made"}}},
        {"in the current directory's host directory", {{"c/SUB/INSIDE.TXT", "i"}},
         "ls > D:\\OUT.TXT", 0, {{"d/OUT.TXT", "INSIDE.TXT\n"}}, "CD SUB"},
        {"its exit status is the line's", {}, "exit 3", 3, {}},
        {"a command word that begins like a built-in one", {}, "copy_tool_that_is_not_there", 127,
         {}},
    });
}

TEST_F(InterpreterTest, ClsBlanksTheScreenAndHomesTheCursor)
{
    for (const Runner& runner : RUNNERS) {
        SCOPED_TRACE(runner.name);
        // Each cell is two bytes, the character at 2 * i and its colours at 2 * i + 1. Filling
        // with X on 0x1F makes an untouched cell differ from a blank on 0x07 in both.
        uint8_t* cells = video_cells();
        for (int i = 0; i < video_rows() * VIDEO_COLUMNS; ++i) {
            cells[2 * i] = 'X';
            cells[2 * i + 1] = 0x1F;
        }
        bios_set_cursor(5, 7);
        EXPECT_EQ(runner.run("CLS"), 0);
        int blank = 0;
        for (int i = 0; i < video_rows() * VIDEO_COLUMNS; ++i) {
            blank += cells[2 * i] == ' ' && cells[2 * i + 1] == 0x07 ? 1 : 0;
        }
        EXPECT_EQ(blank, video_rows() * VIDEO_COLUMNS);
        // -1 is no screen position, so a call that wrote nothing would fail the comparison below.
        int row = -1;
        int column = -1;
        bios_get_cursor(row, column);
        EXPECT_EQ(row, 0);
        EXPECT_EQ(column, 0);
    }
}

TEST_F(InterpreterTest, DirListsNamesSizesDatesAndTotals)
{
    make(A_TXT);
    make({"c/README", "12345"});
    make({"c/H.TXT", "hidden", DOS_HIDDEN});
    make(SUB);
    timespec when[2] = {{1709647630, 0}, {1709647630, 0}}; // 2024-03-05 14:07:10 UTC
    // The times are set once all entries exist, because creating something in a directory changes
    // its date again. 14:07 is listed as 2:07p.
    for (const char* name : {"c/A.TXT", "c/README", "c/SUB"}) {
        utimensat(AT_FDCWD, host(name).c_str(), when, 0);
    }
    ASSERT_EQ(interpreter_run("DIR C:\\ > D:\\OUT.TXT"), 0);
    std::istringstream listing(content("d/OUT.TXT"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(listing, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 9u) << content("d/OUT.TXT");
    EXPECT_EQ(lines[2], " Directory of C:\\");
    EXPECT_EQ(lines[4], "A        TXT          1 03-05-24  2:07p");
    EXPECT_EQ(lines[5], "README                5 03-05-24  2:07p");
    EXPECT_EQ(lines[6], "SUB          <DIR>      03-05-24  2:07p");
    // The directory counts among the 3 files but adds no bytes: 1 for A.TXT and 5 for README make
    // 6. The hidden H.TXT is in neither figure.
    EXPECT_EQ(lines[7], "        3 file(s)              6 bytes");
    // The number of free bytes depends on the host's disk, so only the words are checked.
    EXPECT_NE(lines[8].find(" bytes free"), std::string::npos);

    EXPECT_EQ(interpreter_run("DIR C:\\README > D:\\OUT.TXT"), 0); // NAME means NAME.*
    EXPECT_NE(content("d/OUT.TXT").find("        1 file(s)              5 bytes"),
              std::string::npos);
    EXPECT_EQ(interpreter_run("DIR C:\\*.BAK > D:\\OUT.TXT"), 1);
}

TEST_F(InterpreterTest, ACopyOntoAFullDiskLosesNothingAtAnyStep)
{
    make({"c/SRC.TXT", "the new content"});
    make({"d/DST.TXT", "the old content"});
    // Each host call in turn fails: the redirection's open; the copy's open,
    // its data and the end of it, mode, close and rename; the redirection's close.
    for (long n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        // Makes the nth host call from here fail as if the disk were full, counting the calls of
        // redirection and copy together.
        host_calls_fail(n, ENOSPC);
        int status = interpreter_run("COPY C:\\SRC.TXT D:\\DST.TXT > C:\\OUT.TXT");
        host_calls_fail(0, 0);
        // Whole or untouched, whatever failed; and only a copy made is success.
        std::string now = content("d/DST.TXT");
        EXPECT_TRUE(now == "the new content" || now == "the old content") << now;
        if (status == 0) {
            EXPECT_EQ(now, "the new content");
        }
        if (now == "the old content") {
            EXPECT_NE(status, 0);
            // The message may be missing: when the redirection itself failed, there may be nowhere
            // to write it. Text that did arrive has to name the cause and the target.
            std::string out = content("c/OUT.TXT");
            bool said = out.find("Insufficient disk space - D:\\DST.TXT") != std::string::npos;
            EXPECT_TRUE(out.empty() || said) << out;
        }
        // A copy that succeeded has replaced the old content, so it is put back for the next
        // round.
        make({"d/DST.TXT", "the old content"});
        // A copy written under another name and renamed at the end could leave that part behind.
        // OUT.TXT is on C:, so a second name on D: would be such a leftover.
        for (const auto& entry : std::filesystem::directory_iterator(host("d"))) {
            std::string name = entry.path().filename();
            EXPECT_TRUE(name == "DST.TXT") << name;
        }
    }
}

TEST_F(InterpreterTest, ACopyToADriveWhoseDirectoryHasGoneSaysNotReady)
{
    make(A_TXT);
    // The drive stays mounted while its directory disappears, so the failure comes from the copy
    // and not from an unknown drive letter.
    std::filesystem::remove_all(host("d"));
    EXPECT_EQ(interpreter_run("COPY C:\\A.TXT D:\\A.TXT > C:\\OUT.TXT"), DOS_NOT_READY);
    EXPECT_EQ(content("c/OUT.TXT"), "Not ready - D:\\A.TXT\n        0 file(s) copied\n");
    EXPECT_EQ(content("c/A.TXT"), "a");
}

TEST_F(InterpreterTest, ALargeSparseFileIsCopiedWhole)
{
    // Past 4 GiB: a size or offset kept in 32 bits anywhere on the way shows.
    const off_t size = (off_t{4} << 30) + 4096;
    {
        // The inner block closes the stream, so HEAD is written before truncate extends the file.
        std::ofstream(host("c/BIG.DAT")) << "HEAD";
    }
    // Extends the file with a hole, so 4294971392 bytes take little room on a disk that supports
    // holes. Cut to 32 bits, the size would be 4096.
    ASSERT_EQ(truncate(host("c/BIG.DAT").c_str(), size), 0);
    {
        // Opened for reading as well as writing, because an output stream alone would empty the
        // file first.
        std::fstream tail(host("c/BIG.DAT"), std::ios::in | std::ios::out | std::ios::binary);
        tail.seekp(size - 4);
        tail << "TAIL";
    }
    EXPECT_EQ(interpreter_run("COPY C:\\BIG.DAT D:\\BIG.DAT > NUL"), 0);
    struct stat st {};
    ASSERT_EQ(stat(host("d/BIG.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, size);
    std::ifstream copy(host("d/BIG.DAT"), std::ios::binary);
    char head[5] = {};
    char tail[5] = {};
    copy.read(head, 4);
    // Cut to 32 bits, size - 4 would be 4092, inside the hole. The right size alone would not show
    // data written at a wrong offset, so the last bytes are read back too.
    copy.seekg(size - 4);
    copy.read(tail, 4);
    EXPECT_STREQ(head, "HEAD");
    EXPECT_STREQ(tail, "TAIL");
}

} // namespace
} // namespace fh
