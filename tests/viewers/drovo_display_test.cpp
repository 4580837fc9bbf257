// The drovo display in-process, with the probe standing in for the text
// viewer and the real tutor program or the probe as KPLAY.EXE; and the
// module through tavik choosing it by the tutor program's date.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "browser/browse_screen.h"
#include "browser/command_loop.h"
#include "console/keyboard.h"
#include "filelist/file_table.h"
#include "fileops/find_files.h"
#include "frame/host_link.h"
#include "tests/support/list_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_formats.h"
#include "viewers/show_file.h"

namespace fh {
namespace {

// Encodes a family drovo in which each member's keys are its own name, so a shown text proves
// which member it came from: START is listed with 6 bytes and shows as START. `count` puts a text
// of the caller's choice in place of the count, such as blanks, X12 or a number above the members
// present.
std::string family(const std::vector<std::string>& names, std::optional<std::string> count = {})
{
    fhsamples::DrovoSample d;
    d.family = true;
    for (const std::string& name : names) {
        d.members.push_back({name, name});
    }
    d.count_text = std::move(count);
    return fhsamples::encode_drovo(d);
}

// One start of a program as the probe recorded it.
struct Start {
    // Filled by starts() from one program= block; a field the probe did not record stays empty.
    // `file` keeps the carriage returns of the shown text and ends each line with a newline, so it
    // compares directly with a text written with \r\n.
    std::string program, line, row2, file;
};

// PROG under the test's directory is the program directory, with COMMAND.COM and the probe as
// !TEXVU.EXE linked in. KPLAY.EXE is absent until a test calls install_kplay. A test fills
// `drovos`, calls list() and then show(), in that order, since the bytes must be known before the
// files are made and listed.
class DrovoDisplayTest : public ListTest {
  protected:
    void SetUp() override
    {
        ArenaTest::SetUp();
        program_dir = temp_dir + "/PROG";
        mkdir(program_dir.c_str(), 0755);
        ASSERT_EQ(symlink(FH_BIN_DIR "/COMMAND.COM", (program_dir + "/COMMAND.COM").c_str()), 0);
        ASSERT_EQ(symlink(SIBLING_PROBE, (program_dir + "/!TEXVU.EXE").c_str()), 0);
        HostOptions o;
        o.program_dir = program_dir;
        o.temp_dir = temp_dir + "/TMP";
        mkdir(o.temp_dir.c_str(), 0755);
        start(o);
        link_text = arena.link_text;
        setenv("FH_PROBE_RECORD", (temp_dir + "/RECORD.TXT").c_str(), 1);
    }

    void TearDown() override
    {
        // The environment belongs to the process and where_mode is a global, so both would outlive
        // this fixture and carry over into the next test.
        unsetenv("FH_PROBE_RECORD");
        where_mode = false;
    }

    // KPLAY.EXE as the built tutor program (true) or the probe.
    void install_kplay(bool real)
    {
        // symlink() fails when the name exists, so a second install needs an unlink first. The
        // probe records its start and the real program does not: a family gives two starts with
        // the probe, but only the viewer's with the real one.
        ASSERT_EQ(symlink(real ? FH_BIN_DIR "/kplay" : SIBLING_PROBE,
                          (program_dir + "/KPLAY.EXE").c_str()),
                  0);
    }

    std::string file_text(const std::string& name) const override
    {
        auto found = drovos.find(name);
        return found == drovos.end() ? name : found->second;
    }

    // Shows the .TUT entry `name` of C:\D as a drovo, with `keys` typed;
    // every start recorded.
    std::vector<Start> show(const std::string& name, const std::string& keys = "xx")
    {
        // One record holds several starts, so that of an earlier run must go first or its starts
        // would be counted again.
        unlink((temp_dir + "/RECORD.TXT").c_str());
        for (int k = 0; k < entry_count; ++k) {
            if (name == file_table[k].name) {
                cursor_row = k;
                file_table[k].file_type = FT_DROVO;
            }
        }
        set_keys(keys);
        EXPECT_EQ(show_current_file(), FT_DROVO);
        return starts();
    }

    // Reads the record as blocks: program= opens one, line= and row2= fill it, and file= begins
    // the shown text, which runs until end or the next program=. No block gives an empty vector,
    // which means that nothing was started. The other marks write to out.back(), so a block must
    // open with program=.
    std::vector<Start> starts() const
    {
        std::vector<Start> out;
        std::istringstream in(content("RECORD.TXT"));
        bool in_file = false;
        for (std::string line; std::getline(in, line);) {
            // This mark and end are tested before in_file, so a shown text must hold no line that
            // looks like either. The marks line= and row2= come after it, and inside a text they
            // stay text.
            if (line.starts_with("program=")) {
                out.push_back({line.substr(8), "", "", ""});
                in_file = false;
            } else if (line == "end") {
                in_file = false;
            } else if (in_file) {
                out.back().file += line + "\n";
            } else if (line.starts_with("line=")) {
                out.back().line = line.substr(5);
            } else if (line.starts_with("row2=")) {
                out.back().row2 = line.substr(5);
            } else if (line.starts_with("file=")) {
                out.back().file = line.substr(5) + "\n";
                in_file = true;
            }
        }
        return out;
    }

    std::map<std::string, std::string> drovos;
    std::string program_dir;
};

// Row 2 from column 7, as the probe reads it with the blanks before it.
std::string row2(const std::string& text)
{
    return std::string(6, ' ') + text;
}

// The member headings of a shown text, in order.
std::vector<std::string> headings(const std::string& text, const std::string& base)
{
    std::vector<std::string> found;
    // The blank line in front is part of the mark, so the base name inside a path such as
    // C:\D\MYFAM.TUT is not taken for a heading. With base MYFAM, a blank line followed by
    // "MYFAM-START: " yields START.
    std::string mark = "\r\n\r\n" + base + "-";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        size_t name_at = at + mark.size();
        found.push_back(text.substr(name_at, text.find(": \r\n", name_at) - name_at));
    }
    return found;
}

// The probe stands in for both programs, so the order of the two starts can be checked. Two is
// right for every row: one load of the whole drovo and one viewer, whether there are six members
// or none.
TEST_F(DrovoDisplayTest, EachDrovoRunsTheTutorProgramOnceAndShowsEachMemberUnderItsHeading)
{
    install_kplay(false);

    struct Row {
        const char* file;
        std::string bytes;
        std::vector<std::string> members; // the headings, in order
        bool single;
    };

    // A count of blanks or X12 shows no members, the blanks before 02 are skipped, and 12 is held
    // to the three records present. The first 20 bytes of a family, like a file of FH and a
    // carriage return, show as a single drovo without headings.
    const Row rows[] = {
            {"MYFAM.TUT", family({"START", "MENU", "EXIT"}), {"START", "MENU", "EXIT"}, false},
            {"BLANK.TUT", family({"START", "END"}, "    "), {}, false},
            {"NOTNUM.TUT", family({"START"}, "X12"), {}, false},
            {"LEADING.TUT", family({"A", "B"}, "  02"), {"A", "B"}, false},
            // Only the records wholly in the file are read: three here.
            {"PASTEND.TUT",
             family({"START", "MENU", "EXIT"}, "  12"),
             {"START", "MENU", "EXIT"},
             false},
            {"LONGMEM.TUT",
             family({"ABCDEFGHIJKLMNOP", "SHORT"}),
             {"ABCDEFGHIJKLMNOP", "SHORT"},
             false},
            // No name goes into a command: every member is shown, a control byte as ?.
            {"BADNAMES.TUT",
             family({"A-B", "C,D", "E\\F", "G\x01", "H.I", "OK"}),
             {"A-B", "C,D", "E\\F", "G?", "H.I", "OK"},
             false},
            {"TINY.TUT", family({"START"}).substr(0, 20), {}, true},
            {"SINGLE.TUT", "FH\r", {}, true},
    };
    std::vector<std::string> names;
    for (const Row& row : rows) {
        drovos[row.file] = row.bytes;
        names.emplace_back(row.file);
    }
    list(names);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        std::vector<Start> got = show(row.file);
        std::string full = std::string("C:\\D\\") + row.file;
        ASSERT_EQ(got.size(), 2U);
        EXPECT_EQ(got[0].program, "KPLAY.EXE");
        EXPECT_EQ(got[0].line, "TUTLOAD " + full + ",T:\\FH.TMP");
        // A single drovo's title is already on row 2 when the tutor program starts; a family's row
        // is still blank then and is filled by the time the viewer starts.
        EXPECT_EQ(got[0].row2, row.single ? row2(" Drovo file " + full) : "");
        const Start& viewer = got.back();
        EXPECT_EQ(viewer.program, "!TEXVU.EXE");
        EXPECT_EQ(viewer.line, "SHOW T:\\FH.TMP");
        EXPECT_EQ(viewer.row2, row2((row.single ? " Drovo file " : " Drovo family ") + full));
        std::string base = row.file;
        EXPECT_EQ(headings(viewer.file, base.substr(0, base.find('.'))), row.members);
        EXPECT_FALSE(exists("TMP/FH.TMP"));
    }
}

// Esc or Ctrl-C between the members of a long family stops the loading and
// shows what was made so far; any other key goes on to the viewer.
TEST_F(DrovoDisplayTest, EscOrCtrlCBetweenMembersShowsTheMembersMadeSoFar)
{
    install_kplay(false);
    // The family must be longer than STOP_STEPS_MIN - 1, the number of members made before the
    // keys are looked at: `made` is cut from this list by that count, and a shorter family would
    // be finished before a key could stop it.
    std::vector<std::string> members;
    for (int i = 1; i <= 40; ++i) {
        members.push_back("M" + std::to_string(i));
    }
    drovos["LONG.TUT"] = family(members);
    list({"LONG.TUT"});
    // A key script is looked at once, at the step where long work first looks.
    std::vector<std::string> made(members.begin(), members.begin() + STOP_STEPS_MIN - 1);
    const std::string stopped = "\r\n\r\n Stopped: " + std::to_string(made.size()) +
                                " of the 40 members are shown.\r\n";

    struct Row {
        const char* keys;
        const std::vector<std::string>& members;
        bool stopped;
    };

    const Row rows[] = {
            {"<ESC>xx", made, true},
            {"<C-C>xx", made, true},
            {"axx", members, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys);
        std::vector<Start> got = show("LONG.TUT", row.keys);
        ASSERT_EQ(got.size(), 2U);
        const std::string& text = got.back().file;
        EXPECT_EQ(headings(text, "LONG"), row.members);
        EXPECT_EQ(text.ends_with(stopped), row.stopped) << text.substr(text.size() - 80);
        EXPECT_EQ(got.back().row2, row2(" Drovo family C:\\D\\LONG.TUT"));
    }
}

TEST_F(DrovoDisplayTest, TheShownTextIsTheFamilysThenEachMemberUnderItsHeading)
{
    const std::string myfam = family({"START", "MENU", "EXIT"});
    const std::string family_list = "Drovo family C:\\D\\MYFAM.TUT: 3 members\r\n"
                                    "  START             6 bytes\r\n"
                                    "  MENU              5 bytes\r\n"
                                    "  EXIT              5 bytes\r\n";
    const std::string none = " KPLAY.EXE gave no text for this drovo.\r\n";
    auto heading = [](const char* member) {
        return std::string("\r\n\r\nMYFAM-") + member + ": \r\n\r\n\r\n";
    };

    struct Row {
        const char* name;
        bool kplay; // installed
        std::string bytes;
        std::string text;
    };

    // Cutting 3 bytes off the end leaves EX, 2 of EXIT's 5 bytes. The list tells it, the tutor
    // program reports it for the family, and the member's own part says it after the keys that are
    // left. Without KPLAY.EXE a message replaces the list alone; the members still show, so they
    // do not depend on the tutor program.
    const Row rows[] = {
            {"the tutor program's texts", true, myfam,
             family_list + heading("START") + "START\r\n" + heading("MENU") + "MENU\r\n" +
                     heading("EXIT") + "EXIT\r\n"},
            {"a member the tutor program fails on says so under its heading", true,
             myfam.substr(0, myfam.size() - 3),
             "Drovo family C:\\D\\MYFAM.TUT: 3 members\r\n  START             6 bytes\r\n"
             "  MENU              5 bytes\r\n  EXIT              5 bytes, 2 of them in the file\r\n"
             "KPLAY: C:\\D\\MYFAM.TUT is cut short: a member's keys end past its end\r\n" +
                     heading("START") + "START\r\n" + heading("MENU") + "MENU\r\n" +
                     heading("EXIT") +
                     "EX\r\nKPLAY: member EXIT is cut short: 2 of its 5 bytes "
                     "are in the file\r\n"},
            {"a member whose name is no DOS name", true, family({"A-B", "OK"}),
             "Drovo family C:\\D\\MYFAM.TUT: 2 members\r\n  A-B               4 bytes\r\n"
             "  OK                3 bytes\r\n" +
                     heading("A-B") + "A-B\r\n" + heading("OK") + "OK\r\n"},
            {"no tutor program", false, myfam,
             none + heading("START") + "START\r\n" + heading("MENU") + "MENU\r\n" +
                     heading("EXIT") + "EXIT\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removes the link of the row before, which would make install_kplay fail and would give
        // the last row a tutor program it must not have.
        unlink((program_dir + "/KPLAY.EXE").c_str());
        if (row.kplay) {
            install_kplay(true);
        }
        drovos["MYFAM.TUT"] = row.bytes;
        // What earlier runs left is never shown as this run's text, and a
        // link at a temporary file's name is never written through.
        ASSERT_EQ(system(("cd " + temp_dir +
                          "/TMP && rm -f FH.TMP FH0.TMP && echo stale > FH.TMP && "
                          "ln -s ../ELSEWHERE FH0.TMP")
                                 .c_str()),
                  0);
        list({"MYFAM.TUT"});
        std::vector<Start> got = show("MYFAM.TUT");
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().file, row.text);
        EXPECT_FALSE(exists("ELSEWHERE"));
    }
}

// A family past the size any drovo file has is not read into memory: the
// tutor program and the module say so, and no member is shown.
TEST_F(DrovoDisplayTest, AFamilyTooLargeToReadSaysSo)
{
    install_kplay(true);
    drovos["HUGE.TUT"] = family({"START"});
    list({"HUGE.TUT"});
    // The file is grown after list() has made it, to 64 MiB and one byte, 67108865. truncate()
    // extends it with zeros, so no large buffer is needed here.
    ASSERT_EQ(truncate((temp_dir + "/D/HUGE.TUT").c_str(), (64L << 20) + 1), 0);
    std::vector<Start> got = show("HUGE.TUT");
    ASSERT_EQ(got.size(), 1U) << "the viewer alone: KPLAY.EXE is no probe here";
    EXPECT_EQ(got[0].file, "KPLAY: C:\\D\\HUGE.TUT: larger than any drovo file\r\n"
                           " C:\\D\\HUGE.TUT could not be read: larger than any drovo file.\r\n");
}

TEST_F(DrovoDisplayTest, AFamilyFoundByWhereIsReadFromItsOwnDirectory)
{
    install_kplay(false);
    mkdir((temp_dir + "/OLD").c_str(), 0755);
    std::ofstream(temp_dir + "/OLD/MYFAM.TUT") << family({"START"});
    set_keys("C:MYFAM.TUT<ENTER>");
    ASSERT_EQ(find_files(), FIND_RESULTS_READY);
    ASSERT_EQ(entry_count, 1);
    // page_index is pointed by hand at one slot for each window row, all leading to the single
    // entry found. `slots` must stay unchanged while page_index points into it.
    slots.assign(static_cast<size_t>(window_rows), &file_table[0]);
    page_index = slots.data();
    std::vector<Start> got = show("MYFAM.TUT");
    ASSERT_EQ(got.size(), 2U);
    EXPECT_EQ(got[0].line, "TUTLOAD C:\\OLD\\MYFAM.TUT,T:\\FH.TMP");
    EXPECT_NE(got[1].file.find("MYFAM-START: \r\n\r\n\r\nSTART\r\n"), std::string::npos);
}

TEST_F(DrovoDisplayTest, AFileThatBecameAFifoShowsNothingAndNeverWaits)
{
    install_kplay(false);
    // The entry is listed while PIPE.TUT is a regular file, and only then is the file swapped.
    // Opening a FIFO for reading normally blocks until a writer comes, so a reader that did not
    // look first would hang the test. With the probe as KPLAY.EXE, an empty result means that
    // neither program was started.
    list({"PIPE.TUT"});
    std::string path = temp_dir + "/D/PIPE.TUT";
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    EXPECT_TRUE(show("PIPE.TUT").empty());
}

// ---- Through tavik: the tutor program's date decides how .TUT files show.

TEST(DrovoRunTest, AnOlderTutorProgramLeavesTutFilesToTheTextViewer)
{
    std::string dir = make_temp_dir("fhdrovo");
    ASSERT_FALSE(dir.empty());
    std::string prog = dir + "/PROG";
    for (const std::string& d : {prog, dir + "/C", dir + "/state"}) {
        mkdir(d.c_str(), 0755);
    }
    // The programs are copied because touch follows a link and would change the date of the built
    // kplay itself.
    ASSERT_EQ(system(("cp " FH_BIN_DIR "/tavik " FH_BIN_DIR "/fh " FH_BIN_DIR "/command " + prog +
                      " && cp " FH_BIN_DIR "/kplay " + prog + "/KPLAY.EXE")
                             .c_str()),
              0);
    ASSERT_EQ(symlink("command", (prog + "/COMMAND.COM").c_str()), 0);
    ASSERT_EQ(symlink(SIBLING_PROBE, (prog + "/!TEXVU.EXE").c_str()), 0);
    std::ofstream(dir + "/C/MYFAM.TUT") << family({"START"});

    struct Row {
        const char* date; // of KPLAY.EXE
        const char* line; // that the viewer read
    };

    // Midnight of 1 June 1995 is new enough and one hour earlier is not, which pins the limit from
    // both sides. On the new side the viewer reads the prepared T:\FH.TMP, on the old side the
    // .TUT file itself.
    const Row rows[] = {
            {"1995-06-01", "SHOW T:\\FH.TMP"},
            {"1995-05-31 23:00", "SHOW C:\\MYFAM.TUT"},
            {"1994-01-01", "SHOW C:\\MYFAM.TUT"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.date);
        ASSERT_EQ(
                system(("touch -d '" + std::string(row.date) + "' " + prog + "/KPLAY.EXE").c_str()),
                0);
        unlink((dir + "/record.txt").c_str());
        std::string command = "cd " + dir + " && FH_PROBE_RECORD=" + dir +
                              "/record.txt PROG/tavik --state-dir " + dir +
                              "/state --drive C=" + dir +
                              "/C --cwd 'C:\\' --keys 'x<ENTER><F8>' FH 2>stderr.txt";
        int status = system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status));
        std::ifstream in(dir + "/record.txt");
        std::stringstream record;
        record << in.rdbuf();
        // The newline in front ties line= to the start of a line; program= stands before it in a
        // block, so there is one. The real KPLAY.EXE leaves no record, so the match is the
        // viewer's line.
        EXPECT_NE(record.str().find(std::string("\nline=") + row.line + "\n"), std::string::npos)
                << record.str();
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace fh
