/*
 * Runs the show and activation commands with scripted keys and checks what they leave behind: the
 * probe's record of a start, the activated line of the sheet and the text on the screen. The
 * fixture lays out the program directory and starts the host on it; a test then lists files, puts
 * the cursor on one, queues keys and calls the command. Cursor, file table, sheet and keys are
 * shared globals, so tests with several cases reset what they compare. Where a message waits for a
 * key, a death test with no keys queued captures the screen, and a second run with keys checks the
 * return.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "browser/browse_screen.h"
#include "browser/command_loop.h"
#include "console/screen.h"
#include "filelist/file_table.h"
#include "fileops/find_files.h"
#include "frame/host_link.h"
#include "platform/dos_files.h"
#include "viewers/help.h"
#include "viewers/show_file.h"
#include "tests/support/list_fixture.h"

namespace fh {
namespace {

// A program directory (S:) whose siblings are the probe, the built command
// interpreter, and archivers in S:\ARC that PATH_DOS names; every start of
// a sibling is recorded in C:\RECORD.TXT.
class ShowFileTest : public ListTest {
protected:
    void SetUp() override
    {
        // Comes first because temp_dir is used from the next line on. The host itself is started
        // further down, once the directories named in its options exist.
        ArenaTest::SetUp();
        program_dir = temp_dir + "/PROG";
        // Order matters: mkdir creates a single level, so the program directory has to come before
        // its subdirectories.
        for (const char* d : {"", "/DF", "/D", "/ARC"}) {
            mkdir((program_dir + d).c_str(), 0755);
        }
        ASSERT_EQ(symlink(FH_BIN_DIR "/COMMAND.COM", (program_dir + "/COMMAND.COM").c_str()), 0);
        for (const char* sibling : {"/!TEXVU.EXE", "/DF/DATVU.EXE", "/D/PICVU.EXE"}) {
            install_sibling(sibling);
        }
        HostOptions o;
        o.program_dir = program_dir;
        o.temp_dir = temp_dir + "/TMP";
        mkdir(o.temp_dir.c_str(), 0755);
        start(o);
        link_text = arena.link_text;
        setenv("FH_PROBE_RECORD", (temp_dir + "/RECORD.TXT").c_str(), 1);
        setenv("PATH_DOS", "S:\\ARC", 1);
    }
    void TearDown() override
    {
        // The environment belongs to the process, not to the fixture object, so values left set
        // would reach later tests run in the same process.
        unsetenv("FH_PROBE_RECORD");
        unsetenv("PATH_DOS");
        where_mode = false;
    }
    // `name` begins with a slash because it is appended directly to program_dir. symlink fails on
    // a name already taken, so a test has to unlink an old sibling first. A failed ASSERT here
    // returns from this helper alone; its caller goes on.
    void install_sibling(const std::string& name)
    {
        ASSERT_EQ(symlink(SIBLING_PROBE, (program_dir + name).c_str()), 0);
    }
    // A host script as the archiver NAME of the directory `dir`.
    void write_archiver(const std::string& dir, const std::string& name, const std::string& body)
    {
        std::string path = dir + "/" + name;
        // The stream is a temporary that is flushed and closed at the end of this statement, so
        // the script is complete before it gets its execute permission and can be started.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
    }
    std::string record() const
    {
        // The tests read an empty result as "nothing was started", which holds only if no record
        // is left from an earlier start.
        return content("RECORD.TXT");
    }
    // Puts the cursor on the entry called `name` of C:\D, of the type its
    // name gives (what its content would make of it is not the point here).
    void point_at(const std::string& name)
    {
        // A name not in the table leaves the cursor where it was and reports nothing, so a
        // misspelt case would run on the previous entry. The index k serves as cursor row too.
        for (int k = 0; k < entry_count; ++k) {
            if (name == file_table[k].name) {
                cursor_row = k;
                file_table[k].file_type = static_cast<uint8_t>(file_type_of(name.c_str()));
            }
        }
    }
    // Shows that entry, with two keys left for whatever waits.
    int show(const std::string& name)
    {
        point_at(name);
        set_keys("xx");
        return show_current_file();
    }
    std::string program_dir;
};

// The probe's record of one start: by `program` with link_text alone, the
// activated line holding `line`, row 2 showing `row2`, and `rest` after.
std::string started(const std::string& program, const std::string& line, const std::string& row2,
                    const std::string& rest = "")
{
    // `rest` gets no line end of its own. A file holding just NOTES therefore gives
    // "file=NOTESend", while an archive listing that ends in a newline leaves "end" on its own
    // line.
    return "program=" + program + "\nargs=1\narg=" + link_text + "\nline=" + line +
           "\nrow2=" + row2 + "\n" + rest + "end\n";
}

TEST_F(ShowFileTest, EachKindOfFileStartsItsSiblingOnItsCommand)
{
    struct Case {
        const char* file;
        const char* program; // empty: nothing started
        const char* line;
        const char* row2; // from column 7
    };
    const Case cases[] = {
            {"SALES.EDT", "!TEXVU.EXE", "SHOW C:\\D\\SALES.EDT", " File C:\\D\\SALES.EDT"},
            {"NOTES", "!TEXVU.EXE", "SHOW C:\\D\\NOTES", " File C:\\D\\NOTES"},
            {"B.QDA", "DATVU.EXE", "FILE SHOW C:\\D\\B.QDA",
             " loading FILE SHOW for C:\\D\\B.QDA..."},
            {"C.SPX", "PICVU.EXE", "DIAGR FILE C:\\D\\C.SPX / ", ""},
            {"G.MAT", "", "", ""},
            {"H.M", "", "", ""},
    };
    // Being longer than the commands posted below, it would leave a visible tail if the line were
    // not blanked first. For G.MAT and H.M it must still be there unchanged.
    const std::string before = "FH D:\\A LONGER COMMAND THAN ANY THAT IS POSTED, BLANKED OUT";
    std::vector<std::string> names;
    for (const Case& c : cases) {
        names.emplace_back(c.file);
    }
    list(names);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Without this, a case that starts nothing would read the record of the case before it.
        unlink((temp_dir + "/RECORD.TXT").c_str());
        put_sheet(first_line, before);
        EXPECT_EQ(show(c.file), file_type_of(c.file));
        std::string line = c.line, shown;
        // The picture command carries the entry's summary after the slash, with trailing blanks
        // dropped for the comparison. A blank summary thus leaves "DIAGR FILE C:\D\C.SPX /".
        if (std::string(c.file) == "C.SPX") {
            line += current_entry->summary;
            line.erase(line.find_last_not_of(' ') + 1);
        } else if (line.starts_with("SHOW ")) {
            shown = "host=" + temp_dir + "/D/" + c.file + "\nfile=" + c.file;
        }
        std::string row2 = *c.row2 == '\0' ? "" : std::string(6, ' ') + c.row2;
        EXPECT_EQ(record(), *c.program == '\0' ? "" : started(c.program, line, row2, shown));
        EXPECT_EQ(sheet_text(first_line), *c.program == '\0' ? before : line);
        EXPECT_EQ(sheet[(first_line - 1) * line_length], ' '); // the control column is left
        EXPECT_EQ(row_text(2), ""); // the list area is cleared for the repaint
    }
}

// Drops the file type that show_current_file returns, so that it fits the void function pointers
// of the case table.
void show_entry()
{
    show_current_file();
}

TEST_F(ShowFileTest, AMissingSiblingIsSaidByItsNameAndTheListComesBack)
{
    struct Case {
        void (*run)();
        const char* file;
        const char* program; // not in S:
        const char* line;    // posted all the same
        // Matched as a regular expression, so dots and backslashes are escaped: four backslashes
        // in the source become two in the pattern and match one on the screen.
        const char* said;    // a pattern of the screen while the message waits
    };
    const Case cases[] = {
            {show_entry, "SALES.EDT", "!TEXVU.EXE", "SHOW C:\\D\\SALES.EDT",
             "!TEXVU\\.EXE program could not be found! Press any key!"},
            {show_entry, "B.QDA", "DF/DATVU.EXE", "FILE SHOW C:\\D\\B.QDA",
             "DF\\\\DATVU\\.EXE program could not be found! Press any key!"},
            {show_entry, "C.SPX", "D/PICVU.EXE", "DIAGR FILE C:\\D\\C.SPX /",
             "D\\\\PICVU\\.EXE program could not be found! Press any key!"},
            {show_key_codes, "SALES.EDT", "!FH.EXE", "FH ??",
             "!FH\\.EXE program could not be found! Press any key!"},
            {activate_data_file, "B.QDA", "DF/VARON.EXE", "FILE ACTIVATE C:\\D\\B.QDA",
             "DF\\\\VARON\\.EXE program could not be found! Press any key!"},
    };
    list({"SALES.EDT", "B.QDA", "C.SPX"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // Fails harmlessly for !FH.EXE and DF/VARON.EXE, which SetUp does not install; the result
        // is ignored.
        unlink((program_dir + "/" + c.program).c_str());
        // The block runs in a child process, so its changes to cursor, sheet and keys never reach
        // this one and the steps are repeated below. With no key queued, the wait ends the child
        // with code 3 while the message is still up.
        EXPECT_EXIT(
                {
                    show_screen_at_exit();
                    point_at(c.file);
                    set_keys("");
                    c.run();
                },
                testing::ExitedWithCode(3), c.said);
        clear_list_area();
        std::string status = row_text(bottom_row());
        point_at(c.file);
        set_keys("x");
        c.run();
        EXPECT_EQ(record(), "");
        EXPECT_EQ(sheet_text(first_line), c.line);
        EXPECT_EQ(row_text(bottom_row()), status) << "the message is gone after its key";
        install_sibling(std::string("/") + c.program);
    }
}

TEST_F(ShowFileTest, AnArchiveListingIsShownWhateverTheArchiverEndedWith)
{
    struct Case {
        const char* file;
        const char* label;
        const char* archiver;
        const char* body;
        const char* listing;
    };
    // The echo scripts report their argument count, so "listed 2 -vb C:\D\T.ZIP" proves the switch
    // and the path arrived as two arguments. The last case shows that error output joins the
    // listing in order and that exit status 3 does not stop the viewer.
    const Case cases[] = {
            {"T.ZIP", "Zip", "PKUNZIP.BAT", "echo \"listed $# $1 $2\"",
             "listed 2 -vb C:\\D\\T.ZIP\n"},
            {"T.LZH", "Lzh", "LHA.EXE", "echo \"listed $# $1 $2\"", "listed 2 l C:\\D\\T.LZH\n"},
            {"T.ZIP", "Zip", "PKUNZIP.BAT", "echo half; echo broken >&2; exit 3", "half\nbroken\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        unlink((temp_dir + "/RECORD.TXT").c_str());
        write_archiver(program_dir + "/ARC", c.archiver, c.body);
        list({c.file});
        EXPECT_EQ(show(c.file), file_type_of(c.file));
        std::string row2 = std::string(6, ' ') + " " + c.label + " file C:\\D\\" + c.file;
        // The record includes the listing's content, so the file existed while the viewer ran,
        // although it must be gone by the next check.
        EXPECT_EQ(record(), started("!TEXVU.EXE", "SHOW T:\\FH.TMP", row2,
                                    "host=" + temp_dir + "/TMP/FH.TMP\nfile=" + c.listing));
        EXPECT_FALSE(exists("TMP/FH.TMP")); // deleted after the viewer
        unlink((program_dir + "/ARC/" + c.archiver).c_str());
    }
}

TEST_F(ShowFileTest, AnArchiverPlantedInTheBrowsedDirectoryIsNeverRun)
{
    list({"T.ZIP"});
    // No archiver is put in S:\ARC here, so PKUNZIP could be found only by a search that takes in
    // the current directory, and running it would leave the PLANTED file.
    write_archiver(temp_dir + "/D", "PKUNZIP.BAT", "touch " + temp_dir + "/PLANTED");
    ASSERT_EQ(dos_change_dir("C:\\D"), DOS_OK);
    set_keys("x");
    EXPECT_EQ(show("T.ZIP"), FT_ZIP);
    EXPECT_FALSE(exists("PLANTED"));
    EXPECT_EQ(record(), "");
}

TEST_F(ShowFileTest, AMissingArchiverIsSaidAndNothingIsShown)
{
    list({"T.ZIP", "T.LZH"});
    for (const char* file : {"T.ZIP", "T.LZH"}) {
        SCOPED_TRACE(file);
        EXPECT_EXIT(
                {
                    show_screen_at_exit();
                    point_at(file);
                    set_keys("");
                    show_current_file();
                },
                testing::ExitedWithCode(3),
                std::string(file) == "T.ZIP" ? "PKUNZIP program could not be found! Press any key!"
                                             : "LHA program could not be found! Press any key!");
    }
    // Here keys are queued, so the message is dismissed and the call returns the entry's type
    // although nothing was shown.
    EXPECT_EQ(show("T.ZIP"), FT_ZIP);
    EXPECT_EQ(record(), "");
    EXPECT_FALSE(exists("TMP/FH.TMP"));
}

TEST_F(ShowFileTest, NoArchiverRunsWithoutItsListingFile)
{
    write_archiver(program_dir + "/ARC", "PKUNZIP.BAT", "touch " + temp_dir + "/RAN");
    list({"T.ZIP"});
    struct Case {
        const char* name;
        std::string in_the_way; // a shell command that makes FH.TMP unmakeable
    };
    // The cases depend on their order: the second removes the directory that the first made before
    // it puts the link there.
    const Case cases[] = {
            {"a directory at its name", "mkdir " + temp_dir + "/TMP/FH.TMP"},
            {"a dangling link at its name",
             "rmdir " + temp_dir + "/TMP/FH.TMP; ln -s " + temp_dir + "/ELSEWHERE " + temp_dir +
                     "/TMP/FH.TMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(system(c.in_the_way.c_str()), 0);
        EXPECT_EXIT(
                {
                    show_screen_at_exit();
                    point_at("T.ZIP");
                    set_keys("");
                    show_current_file();
                },
                testing::ExitedWithCode(3), "Could not open temporary file T:\\\\FH.TMP!");
        // Files outlast the child process, so they can be checked here. RAN would mean the
        // archiver was started, ELSEWHERE that the file was created through the link.
        EXPECT_FALSE(exists("RAN"));
        EXPECT_FALSE(exists("ELSEWHERE"));
    }
}

TEST_F(ShowFileTest, AFileFoundByWhereIsShownFromItsOwnDirectory)
{
    mkdir((temp_dir + "/OLD").c_str(), 0755);
    std::ofstream(temp_dir + "/OLD/SALES.EDT") << "old";
    set_keys("C:SALES.EDT<ENTER>");
    ASSERT_EQ(find_files(), FIND_RESULTS_READY);
    ASSERT_EQ(entry_count, 1);
    // The page is set up by hand after the search: each window row points at the single entry
    // found. page_index points into slots, so slots must not be resized while it is in use.
    slots.assign(static_cast<size_t>(window_rows), &file_table[0]);
    page_index = slots.data();
    cursor_row = 0;
    set_keys("xx");
    EXPECT_EQ(show_current_file(), FT_TEXT);
    EXPECT_EQ(record(), started("!TEXVU.EXE", "SHOW C:\\OLD\\SALES.EDT",
                                "       File C:\\OLD\\SALES.EDT",
                                "host=" + temp_dir + "/OLD/SALES.EDT\nfile=old"));
}

TEST_F(ShowFileTest, ACommandTooLongForTheLineIsRefusedAndNothingStarts)
{
    list({"SALES.EDT"});
    put_sheet(first_line, "FH");
    // One of the 12 bytes is the control column, which leaves 11. "SHOW C:\D\SALES.EDT" needs 5 +
    // 5 + 9 = 19, the two numbers in the message.
    line_length = 12; // a host whose lines hold 11 characters; line 1 stays where it is
    EXPECT_EXIT(
            {
                show_screen_at_exit();
                point_at("SALES.EDT");
                set_keys("");
                show_current_file();
            },
            testing::ExitedWithCode(3),
            "Command too long for the sheet line \\(19 > 11 characters\\)!");
    EXPECT_EQ(show("SALES.EDT"), FT_TEXT);
    EXPECT_EQ(record(), "");
    EXPECT_EQ(sheet_text(first_line), "FH");
}

TEST_F(ShowFileTest, F1AndAltF6StartTheirProgramsOnTheirCommands)
{
    struct Case {
        const char* what;
        void (*run)();
        const char* file;     // under the cursor
        const char* sibling;  // installed for the case, "" none
        const char* program;  // recorded as started, "" none
        const char* line;     // the activated line after
        const char* row2;     // as the program saw it
        const char* activated; // activate_buffer after
    };
    const Case cases[] = {
            {"F1", show_key_codes, "SALES.EDT", "/!FH.EXE", "!FH.EXE", "FH ??",
             " Key codes in Folderhop (FH):", "KEEP"},
            {"F1 without the module's copy", show_key_codes, "SALES.EDT", "", "", "FH ??", "",
             "KEEP"},
            {"alt-F6 on a data file", activate_data_file, "B.QDA", "/DF/VARON.EXE", "VARON.EXE",
             "FILE ACTIVATE C:\\D\\B.QDA", "      loading FILE ACTIVATE for C:\\D\\B.QDA...",
             "C:\\D\\B.QDA"},
            {"alt-F6 without its program", activate_data_file, "B.QDA", "", "",
             "FILE ACTIVATE C:\\D\\B.QDA", "", "C:\\D\\B.QDA"},
            {"alt-F6 on a sheet", activate_data_file, "SALES.EDT", "/DF/VARON.EXE", "", "FH",
             "", "KEEP"},
    };
    list({"SALES.EDT", "B.QDA"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink((temp_dir + "/RECORD.TXT").c_str());
        // Both programs are removed so that a case sees just the one it installs; the cases
        // without a sibling rely on this.
        unlink((program_dir + "/!FH.EXE").c_str());
        unlink((program_dir + "/DF/VARON.EXE").c_str());
        if (*c.sibling != '\0') {
            install_sibling(c.sibling);
        }
        put_sheet(first_line, "FH");
        // A marker that shows whether the command wrote the buffer: activating a data file
        // replaces it even when the program is missing, while F1 and a sheet leave it alone.
        snprintf(activate_buffer, LINK_BUFFER_SIZE, "KEEP");
        point_at(c.file);
        // Leaves text on the bottom row that the command has to clear, even where it starts
        // nothing.
        write_at("question", 8, COLOUR_HINT, bottom_row(), 1);
        set_keys("xx");
        c.run();
        EXPECT_EQ(record(), *c.program == '\0' ? "" : started(c.program, c.line, c.row2));
        EXPECT_EQ(sheet_text(first_line), c.line);
        EXPECT_STREQ(activate_buffer, c.activated);
        EXPECT_EQ(row_text(bottom_row()).find("question"), std::string::npos);
    }
}

TEST_F(ShowFileTest, AFileTheActivationProgramSavedAnewIsTheEntryAfter)
{
    list({"B.QDA"});
    // The copy is moved over B.QDA, so the same name now belongs to a different file. The entry
    // must still be locatable at its old path afterwards.
    write_archiver(program_dir + "/DF", "VARON.EXE",
                   "cp " + temp_dir + "/D/B.QDA " + temp_dir + "/D/NEW && mv " + temp_dir +
                           "/D/NEW " + temp_dir + "/D/B.QDA");
    point_at("B.QDA");
    set_keys("");
    activate_data_file();
    std::string path;
    EXPECT_TRUE(locate_entry(*current_entry, path)) << row_text(bottom_row());
    EXPECT_EQ(path, "C:\\D\\B.QDA");
}

} // namespace
} // namespace fh
