// The tutor program: the text of drovo keys and families in-process, the
// program itself on its activated line, and a recorded tutor file read back.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "console/tutor.h"
#include "frame/host_link.h"
#include "platform/dos_files.h"
#include "platform/screen_child.h"
#include "tests/support/arena_fixture.h"
#include "tools/sample_formats.h"
#include "viewers/drovo_text.h"

namespace fh {
namespace {

// A few of the host's key names; every other code is a character.
const char* test_key_name(int code)
{
    // The blank returned by default means "no name", not a space to print: drovo_keys_text shows
    // 'A' as itself but code 27, which gets the same blank, as <27>. Code 0 has an empty name and
    // leaves nothing in the text.
    switch (code) {
    case 1: return "PREFIX";
    case 13: return "Enter";
    case 29: return "Left";
    case 128: return "Esc";
    case 180: return "F3";
    case 0: return "";
    default: return " ";
    }
}

// Checks the return value on the way: true when the keys end outside a command, false when they
// stop in the middle of one. A mismatch is recorded without ending the test, so the caller still
// gets the text to compare.
std::string text_of(std::string_view keys, bool expect_whole = true)
{
    std::string out;
    EXPECT_EQ(drovo_keys_text(keys, test_key_name, out), expect_whole) << out;
    return out;
}

// Byte 1 followed by T opens a command, whose parameter runs up to '@'; byte 1 before another
// letter is the key PREFIX. Codes from 128 up must reach the name function as positive numbers:
// byte 0xb4 has to arrive as 180 to give F3, where a sign-extended char would be -76 and find no
// name.
TEST(DrovoKeysTest, EachKindOfKeyReadsAsTheTutorPlaysIt)
{
    struct Row {
        const char* name;
        // A std::string can hold a zero byte. The row with "\xfc\xfc\0A" passes the length 4 for
        // that reason; built from the bare literal, its keys would end after two bytes and the A
        // would be lost.
        std::string keys;
        std::string text;
        bool whole;
    };

    // Longer than the 99 bytes kept of a parameter: the other 21 are passed over up to the '@',
    // and the B after it is a typed key again. The result still counts as whole, because the '@'
    // does come.
    const std::string long_remark(120, 'r');
    // Literals are split where a hex escape is followed by a letter such as A, B or D, which would
    // otherwise be read as part of the escape. Numbers are held to the signed 32-bit range, so
    // 2147483648, one too many, reads 2147483647. In the pace rows parameter 1 gives OFF and 0
    // gives ON. A parameter that the end of the keys cuts off is still shown with what it has, as
    // {WAIT 12}, before {CUT SHORT}.
    const Row rows[] = {
            {"typed text, a line per Enter", "FH *.QDA\rB\r", "FH *.QDA\r\nB\r\n", true},
            {"the last line is ended", "AB", "AB\r\n", true},
            {"nothing at all", "", "", true},
            {"named keys", "\xb4x\x1d\x80", "<F3>x<Left><Esc>\r\n", true},
            {"a typed < is doubled", "<F3>", "<<F3>\r\n", true},
            {"a control byte without a name", "\x1b", "<27>\r\n", true},
            {"skipped codes vanish, 0 as well", std::string("\xfc\xfc\0A", 4), "A\r\n", true},
            {"the quiet code",
             "\xf2"
             "A",
             "{KEYS HIDDEN}A\r\n", true},
            {"prefix not followed by T is a key",
             "\x01"
             "B",
             "<PREFIX>B\r\n", true},
            {"display", "\x01TD1@A", "{DISPLAY 1}A\r\n", true},
            {"wait, speed and remark", "\x01TW5@\x01Ts3x@\x01TMHello\tyou@",
             "{WAIT 5}{SPEED 3}{REMARK Hello?you}\r\n", true},
            {"numbers past the range stand at its end",
             "\x01TW99999999999999999999@\x01TD-99999999999999999999@\x01Ts2147483648@",
             "{WAIT 2147483647}{DISPLAY -2147483648}{SPEED 2147483647}\r\n", true},
            {"a number ends at its first other byte", "\x01TW 42x@\x01TDx@",
             "{WAIT 42}{DISPLAY 0}\r\n", true},
            {"pace off and on", "\x01Tt1@\x01Tt0@", "{PACE OFF}{PACE ON}\r\n", true},
            {"the letter after skipped codes",
             "\x01T\xfc"
             "D2@",
             "{DISPLAY 2}\r\n", true},
            {"the empty command",
             "\x01T\xff"
             "A",
             "A\r\n", true},
            {"an unknown letter", "\x01TZA", "{TUT CODE 90}A\r\n", true},
            {"a parameter without @ keeps 99 bytes, the rest up to its @ no keys",
             "\x01TM" + long_remark + "@B", "{REMARK " + std::string(99, 'r') + "}{MISSING @}B\r\n",
             true},
            {"keys ending in the escape", "A\x01T", "A{CUT SHORT}\r\n", false},
            {"keys ending in a parameter", "\x01TW12", "{WAIT 12}{CUT SHORT}\r\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(text_of(row.keys, row.whole), row.text);
    }
}

// The line is cut at its last comma first, so a member may hold commas itself: "X.TUT-A,B,O" gives
// member "A,B" and output "O". In the left part just a '-' behind the file's extension starts a
// member. The hyphens in "C:\MY-DIR\A-B.TUT-X" before the extension stay in the path, and the dot
// of directory "A.B" is not taken for an extension.
TEST(KplayCommandTest, TheOutputFollowsTheLastCommaAndAMemberTheExtension)
{
    struct Row {
        const char* argument;
        bool valid;
        const char* drovo;
        const char* member;
        // Tells an empty member name from none: "A:X.TUT-" asks for the member "", while a line
        // without that hyphen asks for the file itself.
        bool has_member;
        const char* output;
    };

    const Row rows[] = {
            {"C:\\T\\SINGLE.TUT,T:\\FH.TMP", true, "C:\\T\\SINGLE.TUT", "", false, "T:\\FH.TMP"},
            {"C:\\T\\MYFAM.TUT-START,T:\\FH0.TMP", true, "C:\\T\\MYFAM.TUT", "START", true,
             "T:\\FH0.TMP"},
            {"C:\\MY-DIR\\A-B.TUT-X,O", true, "C:\\MY-DIR\\A-B.TUT", "X", true, "O"},
            {"C:\\A.B\\NOEXT,O", true, "C:\\A.B\\NOEXT", "", false, "O"},
            {"A:X.TUT-,O", true, "A:X.TUT", "", true, "O"},
            {"X.TUT-A,B,O", true, "X.TUT", "A,B", true, "O"},
            {"C:\\X.TUT", false, "", "", false, ""},
            {",O", false, "", "", false, "O"},
            {"X.TUT,", false, "X.TUT", "", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.argument);
        KplayRequest request;
        EXPECT_EQ(kplay_split_command(row.argument, request), row.valid);
        // For a refused line the result alone counts; what the split left in the request is not
        // compared. Lines are refused for a missing comma, an empty drovo name or an empty output.
        if (row.valid) {
            EXPECT_EQ(request.drovo, row.drovo);
            EXPECT_EQ(request.member, row.member);
            EXPECT_EQ(request.has_member, row.has_member);
            EXPECT_EQ(request.output, row.output);
        }
    }
}

// Builds the bytes of a family file. In the listings a member takes one byte more than the keys
// given here, so "FH" counts 3 bytes and "" counts 1; the extra byte leaves no trace in the
// member's text.
std::string family(const std::vector<std::pair<std::string, std::string>>& members,
                   std::optional<std::string> count = {})
{
    fhsamples::DrovoSample d;
    d.family = true;
    for (const auto& [name, keys] : members) {
        d.members.push_back({name, keys});
    }
    // Given a text, the head carries that instead of the real number of members, which is how the
    // rows get a count of 12 over one record.
    d.count_text = std::move(count);
    return fhsamples::encode_drovo(d);
}

TEST(KplayTextTest, AFamilyListsItsMembersAndGivesEachByName)
{
    const std::string myfam = family({{"START", "FH"}, {"MENU", "\xb4"}, {"EXIT", "\x80"}});
    // EXIT comes last and takes 2 bytes, its key and the extra one, so this removes exactly its
    // keys while the directory stays complete. That is why the messages speak of 0 of its 2 bytes.
    std::string cut = myfam.substr(0, myfam.size() - 2);

    struct Row {
        const char* name;
        std::string file;
        const char* member; // null: the family or the single drovo
        std::string text;
        bool whole;
    };

    // A count may have leading blanks, as "  12" does; one that starts with another character
    // reads as 0 and gives an empty but whole list. The head, count included, fills 22 bytes, so
    // with 20 of them the file is taken for a single drovo and its head is shown as typed keys.
    const Row rows[] = {
            {"the family's list", myfam, nullptr,
             "Drovo family X.TUT: 3 members\r\n  START             3 bytes\r\n"
             "  MENU              2 bytes\r\n  EXIT              2 bytes\r\n",
             true},
            {"a member", myfam, "MENU", "<F3>\r\n", true},
            {"the last member", myfam, "EXIT", "<Esc>\r\n", true},
            {"an unknown member", myfam, "NOPE", "KPLAY: X.TUT has no member NOPE\r\n", false},
            {"names are matched exactly", myfam, "start", "KPLAY: X.TUT has no member start\r\n",
             false},
            {"a member cut short", cut, "EXIT",
             "KPLAY: member EXIT is cut short: 0 of its 2 bytes are in the file\r\n", false},
            {"the list of a family cut short", cut, nullptr,
             "Drovo family X.TUT: 3 members\r\n  START             3 bytes\r\n"
             "  MENU              2 bytes\r\n  EXIT              2 bytes, 0 of them in the file\r\n"
             "KPLAY: X.TUT is cut short: a member's keys end past its end\r\n",
             false},
            {"a count past the records", family({{"A", ""}}, "  12"), nullptr,
             "Drovo family X.TUT: 1 member\r\n  A                 1 byte\r\n"
             "KPLAY: X.TUT names 12 members, but its directory ends after 1\r\n",
             false},
            {"a count that is no number", family({{"A", ""}}, "X12"), nullptr,
             "Drovo family X.TUT: 0 members\r\n", true},
            {"a 16-character name", family({{"ABCDEFGHIJKLMNOP", "Q"}}), "ABCDEFGHIJKLMNOP",
             "Q\r\n", true},
            {"a single drovo", "FH\r", nullptr, "FH\r\n", true},
            {"a member of a single drovo", "FH\r", "A",
             "KPLAY: X.TUT is a single drovo: it has no member A\r\n", false},
            {"a head cut before 22 bytes is a single drovo", myfam.substr(0, 20), nullptr,
             "TAVIK 61B DROVOS@ 00\r\n", true},
            {"an empty file", "", nullptr, "KPLAY: X.TUT is empty: it holds no keys\r\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The file name here serves the messages; the contents come from the row. has_member
        // follows the null pointer, not the text, so that the empty string is left free to be a
        // member name.
        KplayRequest request{"X.TUT", row.member == nullptr ? "" : row.member, "O",
                             row.member != nullptr};
        std::string out;
        EXPECT_EQ(kplay_text(row.file, request, test_key_name, out), row.whole);
        EXPECT_EQ(out, row.text);
    }
}

// ---- The program on its activated line, in a run whose S: is the build's.

class KplayRunTest : public ArenaTest {
  protected:
    void SetUp() override
    {
        // Runs first because temp_dir is needed from the next line on, and the directory for C:
        // has to exist before start maps the drive to it.
        ArenaTest::SetUp();
        std::filesystem::create_directory(temp_dir + "/c");
        HostOptions o;
        o.program_dir = FH_BIN_DIR;
        o.drives = {{'C', temp_dir + "/c"}};
        start(o);
        // Kept for the child: this text is the one argument KPLAY gets, and the tests check the
        // link with it again after a run.
        link_text = arena.link_text;
    }

    // KPLAY on TUTLOAD `argument`; its exit status.
    int kplay(const std::string& argument)
    {
        // KPLAY takes its command from the screen line, not from its arguments, so the line must
        // be written before the program starts.
        put_sheet(first_line, "TUTLOAD " + argument);
        return dos_exec_on_screen("S:\\KPLAY.EXE", {link_text});
    }

    void put(const std::string& name, const std::string& bytes)
    {
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before KPLAY opens the file.
        std::ofstream(temp_dir + "/c/" + name, std::ios::binary) << bytes;
    }

    std::string output()
    {
        // A missing OUT.TXT reads as an empty string, which no expected text in these tests
        // equals, so a program that wrote nothing fails the comparison.
        std::ifstream in(temp_dir + "/c/OUT.TXT", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(KplayRunTest, AGoodDrovoIsWrittenWithTheHostsKeyNames)
{
    // Byte 0x91 has no key name and must come through unchanged, while 0xb4 gets its name from the
    // host's table instead of test_key_name.
    put("ONE.TUT", "DIR\r\xb4\x01TD1@\x91");
    EXPECT_EQ(kplay("C:\\ONE.TUT,C:\\OUT.TXT"), 0);
    EXPECT_EQ(output(), "DIR\r\n<F3>{DISPLAY 1}\x91\r\n");
    std::string error;
    EXPECT_TRUE(host_link_check(link_text.c_str(), error)) << error;
}

// Messages go to the output file, not to the screen, with status 1. The last two rows are good
// input with status 0 and show how an output that already exists is treated.
TEST_F(KplayRunTest, BadInputGetsOneLineAndAFailingStatus)
{
    const std::string myfam = family({{"START", "FH"}, {"MENU", "X"}});
    std::string flipped = myfam;
    // '0' is 0x30, and 0x30 ^ 0x0A is 0x3A, the colon. The number ends there, so START is not
    // found although its record is intact.
    flipped[19] ^= 0x0A; // the count "0002" reads "0:02": 0 members

    struct Row {
        const char* name;
        const char* argument;
        std::string setup; // a shell command run in C:'s directory first
        std::string text;
        int status;
    };

    const Row rows[] = {
            {"a missing file", "C:\\NONE.TUT,C:\\OUT.TXT", "",
             "KPLAY: C:\\NONE.TUT: no such file\r\n", 1},
            {"a drive that leads nowhere", "Q:\\NONE.TUT,C:\\OUT.TXT", "",
             "KPLAY: Q:\\NONE.TUT: no such file\r\n", 1},
            {"a directory", "C:\\DIR.TUT,C:\\OUT.TXT", "mkdir DIR.TUT",
             "KPLAY: C:\\DIR.TUT: a directory, not a drovo file\r\n", 1},
            {"a FIFO, never waited on", "C:\\PIPE.TUT,C:\\OUT.TXT", "mkfifo PIPE.TUT",
             "KPLAY: C:\\PIPE.TUT: not a file that can be read\r\n", 1},
            {"an empty file", "C:\\EMPTY.TUT,C:\\OUT.TXT", ": > EMPTY.TUT",
             "KPLAY: C:\\EMPTY.TUT is empty: it holds no keys\r\n", 1},
            {"a member of a file cut short", "C:\\CUT.TUT-MENU,C:\\OUT.TXT", "",
             "KPLAY: member MENU is cut short: 0 of its 2 bytes are in the file\r\n", 1},
            {"a flipped count", "C:\\FLIP.TUT-START,C:\\OUT.TXT", "",
             "KPLAY: C:\\FLIP.TUT has no member START\r\n", 1},
            {"an existing output is replaced", "C:\\ONE.TUT,C:\\OUT.TXT",
             "printf 'old text that is longer\\r\\n' > OUT.TXT", "AB\r\n", 0},
            {"a link at the output is replaced, never written through", "C:\\ONE.TUT,C:\\OUT.TXT",
             "echo kept > ELSE.TXT; ln -s ELSE.TXT OUT.TXT", "AB\r\n", 0},
    };
    put("CUT.TUT", myfam.substr(0, myfam.size() - 2));
    put("FLIP.TUT", flipped);
    put("ONE.TUT", "AB");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Comes before the row's setup, which may plant its own OUT.TXT. Removing a symbolic link
        // takes the link and leaves its target.
        std::filesystem::remove(temp_dir + "/c/OUT.TXT");
        if (!row.setup.empty()) {
            ASSERT_EQ(system(("cd " + temp_dir + "/c && " + row.setup).c_str()), 0);
        }
        EXPECT_EQ(kplay(row.argument), row.status);
        EXPECT_EQ(output(), row.text);
        std::string error;
        EXPECT_TRUE(host_link_check(link_text.c_str(), error)) << error;
    }
    // Relies on the link row being the last one: OUT.TXT is removed at the start of each round, so
    // a later row would wipe out what is checked here.
    std::ifstream kept(temp_dir + "/c/ELSE.TXT");
    std::string line;
    std::getline(kept, line);
    EXPECT_EQ(line, "kept");
    EXPECT_FALSE(std::filesystem::is_symlink(temp_dir + "/c/OUT.TXT"));
}

// Status 2 sets a line KPLAY cannot use apart from a file it cannot use. ONE.TUT does not exist
// here, yet the SHOW line gives neither status 1 nor a message in OUT.TXT.
TEST_F(KplayRunTest, ACommandItCannotReadIsAUsageError)
{
    for (const char* line : {"TUTLOAD C:\\ONE.TUT", "SHOW C:\\ONE.TUT,C:\\OUT.TXT", "TUTLOAD"}) {
        SCOPED_TRACE(line);
        put_sheet(first_line, line);
        EXPECT_EQ(dos_exec_on_screen("S:\\KPLAY.EXE", {link_text}), 2);
        EXPECT_FALSE(std::filesystem::exists(temp_dir + "/c/OUT.TXT"));
    }
}

// What the module records while the host records a tutor program reads
// back as the keys that were typed.
TEST_F(KplayRunTest, ARecordedTutorFileReadsAsTheKeysTyped)
{
    put("REC.TUT", "");
    char name[] = "C:\\REC.TUT";
    // Name, mode and position are set before tutor_open, and the file is closed before KPLAY,
    // another process, reads it.
    tutor_file_name = name;
    tutor_mode = 1;
    tutor_position = 0;
    tutor_open();
    for (int key :
         std::vector<int>{'F', 'H', ' ', '*', '.', 'Q', 'D', 'A', 13, 31, 31, 180, 128, 13}) {
        tutor_record_key(key);
    }
    tutor_close();
    tutor_mode = 0;
    // One byte per key: eight characters, Enter, two Downs, F3, Esc and Enter make 14. The closing
    // Enter ends the second line, so the text gets no further line end.
    EXPECT_EQ(tutor_position, 14);
    EXPECT_EQ(kplay("C:\\REC.TUT,C:\\OUT.TXT"), 0);
    EXPECT_EQ(output(), "FH *.QDA\r\n<Down><Down><F3><Esc>\r\n");
}

} // namespace
} // namespace fh
