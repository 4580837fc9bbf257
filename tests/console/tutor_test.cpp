// Playback and recording of tutor files, on a clock that moves only by the
// waits of the run: the waits are measured, never slept.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/tutor.h"
#include "frame/host_link.h"
#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/console_input.h"
#include "platform/key_script.h"
#include "platform/render.h"
#include "tests/support/arena_fixture.h"
#include "tests/support/temp_dir.h"

namespace fh {
namespace {

// Rings counted through count_bell, which open() installs as the last of the four screen
// callbacks. It starts again from 0 at each open(), so a count belongs to one run.
int bells = 0;
void count_bell()
{
    ++bells;
}
void no_op() {}

// The bottom row as each wait flushes the screen to the terminal; the keys
// of `typed_when_shown` are typed once the screen shows something new (a
// played key, a message), as a user answers what they see.
std::vector<std::string> flushed_rows;
// Holds raw key bytes, already parsed from the script, not the script text. It is emptied once
// typed, so the keys come a single time per open().
std::string typed_when_shown;
// The screen as open() left it. It is not moved on afterwards, so "new" means different from the
// start of the run, not from the previous flush.
std::string screen_before;

// Each cell is two bytes and the character is the first, so a change of colour alone does not
// count as something new on the screen.
std::string screen_text()
{
    std::string text;
    for (int cell = 0; cell < video_rows() * 80; ++cell) {
        text += static_cast<char>(video_cells()[cell * 2]);
    }
    return text;
}

void watch_screen(bool)
{
    std::string screen = screen_text();
    // bottom_row() counts from 1 while the string counts from 0, hence the minus one.
    std::string row = screen.substr(static_cast<size_t>(bottom_row() - 1) * 80, 80);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased and an empty string is kept.
    flushed_rows.push_back(row.erase(row.find_last_not_of(' ') + 1));
    if (!typed_when_shown.empty() && screen != screen_before) {
        // The bytes go in last to first, so that the first one typed is the first one read again.
        // This also keeps the bytes of a multi-byte key in their order.
        for (auto byte = typed_when_shown.rbegin(); byte != typed_when_shown.rend(); ++byte) {
            console_push_back(static_cast<unsigned char>(*byte));
        }
        typed_when_shown.clear();
    }
}

struct Played {
    std::vector<int> keys;
    long waited_ms = 0;
};

class TutorTest : public ArenaTest {
protected:
    // Runs also when a failed ASSERT has left the test body early. Tests that close the tutor
    // themselves reach a second close here, so closing twice has to work.
    void TearDown() override
    {
        tutor_close();
    }
    // Opens `bytes` as the tutor file of a run in `mode`, with the keys
    // `typed` at the keyboard.
    void open(int mode, const std::string& bytes, const std::string& typed, int delay = 0,
              int display = 0, int32_t position = 0)
    {
        // The stream is a temporary and closes at the end of this statement, so the bytes are on
        // disk before tutor_open() looks for them.
        std::ofstream(temp_dir + "/T.TUT", std::ios::binary) << bytes;
        HostOptions o;
        o.stepped_clock = true;
        o.tutor_mode = mode;
        // tutor_path, when a test has set it, names another file than the one just written, such
        // as one that is not there.
        o.tutor_file = tutor_path.empty() ? temp_dir + "/T.TUT" : tutor_path;
        o.tutor_delay = delay;
        o.tutor_display = display;
        o.tutor_position = position;
        start(o);
        tutor_open();
        // Keys after a ~ are typed when a played key is shown.
        size_t later = typed.find('~');
        // Without a ~ `later` is npos and the whole string is typed at once. With "a~b", a waits
        // at the keyboard from the start and b is held back for watch_screen.
        set_keys(typed.substr(0, later));
        typed_when_shown.clear();
        if (later != std::string::npos) {
            std::string error;
            // A failed ASSERT returns from open() only. The calling test would go on without the
            // screen callbacks set below.
            ASSERT_TRUE(key_script_parse(typed.substr(later + 1), typed_when_shown, error));
        }
        show_header(""); // refreshed by playback: the same until its clock moves
        screen_before = screen_text();
        // Installed after the header is drawn and the reference screen is taken, so neither can
        // release the held keys. The counters are cleared last and hold only what the run itself
        // does.
        render_use({watch_screen, no_op, no_op, count_bell});
        bells = 0;
        flushed_rows.clear();
    }
    // Plays to the end: the keys given, and the time the waits took.
    Played play(const std::string& bytes, const std::string& typed, int delay = 0, int display = 0,
                int32_t position = 0)
    {
        // Mode 2 plays the file; mode 1, used by the recording tests, writes it.
        open(2, bytes, typed, delay, display, position);
        Played played;
        long start_ms = clock_elapsed_ms();
        // The bound ends the loop if playback never reports its end with a 0. The checks on keys
        // and mode then have a chance to fail instead of the test hanging.
        for (int step = 0; step < 100000; ++step) {
            int key = tutor_next_key();
            if (key == 0) {
                break;
            }
            // 255 stands for a step that gave no key, so the loop goes on without listing it.
            if (key != 255) {
                played.keys.push_back(key);
            }
        }
        // The clock is stepped, so the difference is the exact sum of the waits and can be
        // compared for equality.
        played.waited_ms = clock_elapsed_ms() - start_ms;
        return played;
    }
    // Reads the file back from disk, so it shows what another program would find at that moment,
    // even while the recording is still open.
    std::string recorded() const
    {
        std::ifstream in(temp_dir + "/T.TUT", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string tutor_path;
};

// Builds a string from codes, including 0, at which a string made from a plain literal would end,
// and codes above 127.
std::string bytes(std::initializer_list<int> codes)
{
    std::string s;
    for (int c : codes) {
        s += static_cast<char>(c);
    }
    return s;
}

TEST_F(TutorTest, BytesPlayAsTheirKeysAndCommandsAtTheirPace)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* typed;
        int delay, display;
        std::vector<int> keys;
        long waited_ms;
        int delay_after, display_after;
    };
    // The @ stands behind 120 letters, more than a parameter may hold. Its case expects B alone:
    // neither the letters nor the late @ may come out as keys.
    const std::string long_comment = "\1TM" + std::string(120, 'x') + "@B";
    // A pace is 10 ms per unit of delay, and a command such as W10@ costs two paces. With delay 2,
    // W10@A waits 20 + 20, then 10 * 2 * 50 = 1000, then 20 for A: 1060 ms. Display 1 adds a hold
    // of 40 ms per unit: at delay 3, A takes 30 + 120. A delay of 0 or below waits for nothing.
    const Case cases[] = {
            {"252 is skipped", bytes({252, 252, 65}), "", 0, 0, {65}, 0, 0, 0},
            {"a 0 byte is skipped", bytes({0, 65}), "", 0, 0, {65}, 0, 0, 0},
            {"1 without T is F2", bytes({1, 66}), "", 0, 0, {1, 66}, 0, 0, 0},
            {"D sets the display; the command's bytes keep the pace",
             "\1TD1@A", "", 3, 0, {'A'}, 30 + 30 + 30 + 3 * 40, 3, 1},
            {"display 3 shows and steps, and still keeps the pace", "A", "~A", 2, 3, {'A'}, 20, 2, 3},
            {"display 2 steps without the pace", "A", "~A", 2, 2, {'A'}, 0, 2, 2},
            {"a step with no key goes on after 10 seconds", "A", "", 2, 2, {'A'}, 10'000, 2, 2},
            {"a wrong key in a step rings and waits on", "A", "~b", 2, 2, {'A'}, 10'000, 2, 2},
            {"Left takes a step", "A", "~<LEFT>", 2, 2, {'A'}, 0, 2, 2},
            {"F1 in a step leaves step mode", "AB", "~<F1>", 2, 2, {'A', 'B'}, 20, 2, 0},
            {"a step below delay 2 does not wait", "A", "", 1, 2, {'A'}, 0, 1, 2},
            {"display 1 holds each key", "AB", "", 2, 1, {'A', 'B'}, 2 * (20 + 80), 2, 1},
            {"+ is faster, down to 1", "A", "+", 1, 0, {'A'}, 10, 1, 0},
            {"+ makes 0 into 1", "A", "+", 0, 0, {'A'}, 10, 1, 0},
            {"- is slower, up to 20", "A", "-", 20, 0, {'A'}, 200, 20, 0},
            {"a negative delay stays", "A", "+-", -3, 0, {'A'}, 0, -3, 0},
            {"F1 during playback steps", "A", "<F1>A", 0, 0, {'A'}, 0, 2, 2},
            {"any other key pauses until the next", "AB", "pq", 0, 0, {'A', 'B'}, 0, 0, 0},
            {"the full stop ends playback", "AB", ".", 0, 0, {}, 0, 0, 0},
            {"242 turns the display off", bytes({242, 65}), "", 0, 1, {65}, 0, 0, 0},
            {"M is a comment", "\1TMdelete it@A", "", 0, 0, {'A'}, 0, 0, 0},
            {"W waits its number times the delay times 50 ms", "\1TW10@A", "", 2, 0, {'A'},
             20 + 20 + 1000 + 20, 2, 0},
            {"W in step mode only refreshes", "\1TW10@A", "~A", 2, 2, {'A'}, 0, 2, 2},
            {"W below delay 2 does not wait", "\1TW10@A", "", 1, 0, {'A'}, 10 + 10 + 10, 1, 0},
            {"s sets the delay", "\1Ts5@", "", 2, 0, {}, 40, 5, 0},
            {"s takes only a delay + and - allow", "\1Ts50@", "", 2, 0, {}, 40, 2, 0},
            {"s needs a delay above 1", "\1Ts5@", "", 1, 0, {}, 20, 1, 0},
            {"t 1 makes the delay negative", "\1Tt1@", "", 3, 0, {}, 60, -3, 0},
            {"t 0 makes it positive again", "\1Tt0@", "", -3, 0, {}, 0, 3, 0},
            {"code 255 does nothing", bytes({1, 'T', 255, 'A'}), "", 0, 0, {'A'}, 0, 0, 0},
            {"242 as the letter turns the display off and is then nothing",
             bytes({1, 'T', 242, 'A'}), "~k", 0, 1, {'A'}, 0, 0, 0},
            {"an unknown letter is said and waits for a key", "\1TZA", "~k", 0, 0, {'A'}, 0, 0, 0},
            {"a comment without its @ is no key", long_comment, "~k", 0, 0, {'B'}, 0, 0, 0},
            {"a command cut by the end is dropped", "\1T", "", 0, 0, {}, 0, 0, 0},
            {"a parameter cut by the end is dropped", "\1TD1", "", 0, 0, {}, 0, 0, 0},
            {"a command's letter is never a command itself", "\1T\1TD1@", "~k", 0, 0, {'T', 'D', '1', '@'}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Played played = play(c.bytes, c.typed, c.delay, c.display);
        EXPECT_EQ(played.keys, c.keys);
        EXPECT_EQ(played.waited_ms, c.waited_ms);
        // Checked before tutor_close(), while the globals still hold what the commands and keys of
        // this run made of them.
        EXPECT_EQ(tutor_delay, c.delay_after);
        EXPECT_EQ(tutor_display, c.display_after);
        EXPECT_EQ(tutor_mode, 0);
        // The expected ring is taken from the case's name: the word "rings" in it means one bell,
        // otherwise none. Renaming a case can therefore change what is checked.
        EXPECT_EQ(bells, std::string(c.name).find("rings") != std::string::npos ? 1 : 0);
        tutor_close();
    }
}

TEST_F(TutorTest, TheUnknownLetterAndTheMissingAtAreSaid)
{
    play("\1TZ", "~k");
    // 90 is the character code of Z, the letter that no command has. The message is still on the
    // screen after the run has ended.
    EXPECT_NE(screen_text().find("TUT CODE: 90 "), std::string::npos);
    play("\1TM" + std::string(120, 'x') + "@", "~k");
    EXPECT_NE(screen_text().find("Error in tutor! (missing @)"), std::string::npos);
    EXPECT_NE(screen_text().find("Press any key!"), std::string::npos);
}

TEST_F(TutorTest, AShownKeyStandsInItsFifteenCellsNearTheRowsEndAndGoes)
{
    struct Case {
        int columns, display;
        std::string bytes;
        const char* shown; // from column `columns` - 10 on, in the 15 cells the screen holds
    };

    const Case cases[] = {
            {72, 1, "A", "       A"},
            {72, 1, bytes({KEY_ENTER}), "       Enter"},
            {72, 3, bytes({KEY_BACK_TAB}), " Press Shift-Ta"},
            {80, 1, bytes({24}), "       Ctrl"},
            {80, 3, bytes({KEY_BACK_TAB}), " Press Shif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        open(2, c.bytes, "", 2, c.display);
        // Set after open(), which starts the host afresh, and before the key is played, since the
        // place of the display follows from the window's width.
        window_columns = c.columns;
        // Past the display's cells, a question's end star and more.
        size_t at = static_cast<size_t>(c.columns - 11), cells = std::min<size_t>(15, 80 - at);
        // With 72 columns the display begins at index 61 and has all 15 cells, so the star stands
        // at 76 and the text fills the row exactly. With 80 columns it begins at 69, only 11 cells
        // are left, and the resize below cuts the star away.
        std::string row = std::string(at + cells, ' ') + "*...";
        row.resize(80);
        write_at(row.c_str(), 80, COLOUR_NORMAL, bottom_row(), 1);
        // The cast keeps a code above 127 from turning negative where char is signed.
        EXPECT_EQ(tutor_next_key(), static_cast<unsigned char>(c.bytes[0]));
        std::string shown = row;
        // The expected text is padded with blanks and cut to the cells there are: of " Press
        // Shift-Tab" only " Press Shif" fits in 11.
        shown.replace(at, cells, (c.shown + std::string(15, ' ')).substr(0, cells));
        // The display is gone again when the call returns, so it is looked for among the rows
        // flushed during the waits. Both sides have their trailing blanks removed.
        EXPECT_NE(std::find(flushed_rows.begin(), flushed_rows.end(),
                            shown.erase(shown.find_last_not_of(' ') + 1)),
                  flushed_rows.end());
        EXPECT_EQ(row_text(bottom_row()), row.erase(row.find_last_not_of(' ') + 1))
                << "the display's cells are blanked, no more";
        // Index 7 is where the key's name begins in each expected text, after seven blanks or
        // after " Press ". The name of A itself begins with a blank.
        EXPECT_EQ(key_name(c.bytes[0] & 0xFF)[0], c.bytes[0] == 'A' ? ' ' : c.shown[7])
                << "the host's names are left as they are";
        tutor_close();
    }
}

TEST_F(TutorTest, ThePlayedEndGivesTheKeyboardBackAndKeepsThePosition)
{
    open(2, "AB", "");
    EXPECT_EQ(read_key(""), 'A');
    EXPECT_EQ(read_key(""), 'B');
    set_keys("k"); // typed once the file is played
    EXPECT_EQ(read_key(""), 'k');
    EXPECT_EQ(tutor_mode, 0);
    tutor_position = 7;
    tutor_close();
    // Closing after a playback must not write a position; only a recording moves it, to its own
    // end.
    EXPECT_EQ(tutor_position, 7);

    struct Case {
        int32_t position;
        std::vector<int> keys;
    };
    // A negative position plays from the start, 1 leaves out A, and both the exact end and a place
    // beyond it play nothing.
    for (const Case& c : {Case{-5, {'A', 'B'}}, Case{1, {'B'}}, Case{2, {}}, Case{99, {}}}) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(play("AB", "", 0, 0, c.position).keys, c.keys);
    }
}

TEST_F(TutorTest, ARecordingHoldsWhatPlaysAndEndsWhereItEnded)
{
    struct Case {
        const char* name;
        std::string before;
        int32_t position;
        const char* typed;
        int keys; // read
        std::string after;
        int32_t position_after;
        int bells;
    };
    // In the second case 252, which playback skips, is put between F2 and T, because 1 followed by
    // T would play as a command. F2 before x needs none, so four keys make five bytes. In the
    // third, the three refused codes ring and are not returned, so two reads use up all five typed
    // keys.
    const Case cases[] = {
            {"keys as they are read", "", 0, "ab<ENTER>", 3, "ab\r", 3, 0},
            {"F2 then T is kept apart from a command", "", 0, "<F2>T<F2>x", 4,
             bytes({1, 252, 'T', 1, 'x'}), 5, 0},
            {"the codes playback reads as its own ring and stay out", "", 0, "a<#242><#252><#255>b",
             2, "ab", 2, 3},
            {"from the position on, the old tail cut", "0123456789", 4, "ab", 2, "0123ab", 6, 0},
            {"a position past the end continues at the end", "01", 10, "ab", 2, "01ab", 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(1, c.before, c.typed, 0, 0, c.position);
        for (int n = 0; n < c.keys; ++n) {
            read_key("");
        }
        // The close comes before the checks, as tutor_position is compared with the place where
        // the finished recording ended.
        tutor_close();
        EXPECT_EQ(recorded(), c.after);
        EXPECT_EQ(tutor_position, c.position_after);
        EXPECT_EQ(bells, c.bells);
    }
}

TEST_F(TutorTest, ARecordingCutsTheOldTailAtOnceNotOnlyAtItsEnd)
{
    // A run killed or ended by its used-up keys never closes the file.
    open(1, "0123456789", "", 0, 0, 4);
    // Read while the recording is still open and before any key: the four bytes ahead of the
    // position must already be all there is.
    EXPECT_EQ(recorded(), "0123");
}

TEST_F(TutorTest, PlaybackPaintsTheHeaderAndStatusBeforePacedKeysAndEveryTwentieth)
{
    struct Case {
        int delay;
        int painted; // of 40 played keys
    };
    for (const Case& c : {Case{0, 2}, Case{1, 40}}) {
        SCOPED_TRACE(c.delay);
        open(2, std::string(40, 'A'), "", c.delay);
        int painted = 0;
        for (int key = 0; key < 40; ++key) {
            // Both rows are blanked before each key, so whatever stands there afterwards was
            // painted by this one read.
            write_at(blank_line, 80, COLOUR_NORMAL, 1, 1);
            write_at(blank_line, 80, COLOUR_NORMAL, bottom_row(), 1);
            EXPECT_EQ(read_key(" status"), 'A');
            bool status = row_text(bottom_row()) == " status";
            // The header and the status go together: a read paints both or neither.
            EXPECT_EQ(row_text(1).find("TAVIK 61B") != std::string::npos, status);
            painted += status ? 1 : 0;
        }
        EXPECT_EQ(painted, c.painted);
        tutor_close();
    }
}

TEST_F(TutorTest, AFileThatCannotBeUsedIsSaidOnceAndTheRunGoesOn)
{
    // Playback of a file that is not there: the keyboard.
    tutor_path = temp_dir + "/GONE.TUT";
    open(2, "", "ab");
    EXPECT_EQ(tutor_mode, 0);
    EXPECT_EQ(read_key(""), 'a');
    EXPECT_EQ(row_text(bottom_row()), " The tutor file could not be opened: not found!");
    // Blanking the row shows whether the next read says the message a second time.
    write_at(blank_line, 80, COLOUR_NORMAL, bottom_row(), 1);
    EXPECT_EQ(read_key(""), 'b');
    EXPECT_EQ(row_text(bottom_row()), "");

    // A recording onto a full disk (no byte more may be written to any
    // file): said once, the keys still come.
    tutor_path.clear();
    open(1, "", "ab");
    ASSERT_EQ(tutor_mode, 1);

    struct rlimit limit {};

    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    struct rlimit full = limit;
    // Only the soft limit is lowered. The hard one stays, so the process may raise it again
    // afterwards.
    full.rlim_cur = 0;
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that the recorder can report.
    sighandler_t handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    int first = read_key("");
    // The results are kept and compared only after the limit is back, since it holds for the whole
    // process and would also stop the test's own output to a file.
    std::string said = row_text(bottom_row());
    write_at(blank_line, 80, COLOUR_NORMAL, bottom_row(), 1);
    int second = read_key("");
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, handler);
    EXPECT_EQ(first, 'a');
    EXPECT_EQ(said, " The keys could not be recorded: disk full!");
    EXPECT_EQ(second, 'b');
    EXPECT_EQ(row_text(bottom_row()), "");
}

// The tutor file is the regular file its own name gives on a drive: a FIFO
// would hang the run (in the open, or once its buffer is full), and a link
// would have a recording cut and write whatever it leads to.
TEST_F(TutorTest, OnlyTheRegularFileOfTheNameGivenOnADriveIsOpened)
{
    std::string outside = make_temp_dir("fhout");
    ASSERT_FALSE(outside.empty());
    std::ofstream(outside + "/VICTIM.TXT") << "keep";
    std::ofstream(temp_dir + "/INSIDE.TXT") << "keep";
    mkfifo((temp_dir + "/FIFO.TUT").c_str(), 0644);
    // Held open at its other end: an open that took the FIFO would then not
    // wait, and the test would say so rather than hang.
    int fifo_end = ::open((temp_dir + "/FIFO.TUT").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fifo_end, 0);
    // One link stays on the drive and one leaves it. Both must be refused, so being a link is what
    // counts, not where it leads.
    symlink((temp_dir + "/INSIDE.TXT").c_str(), (temp_dir + "/IN.TUT").c_str());
    symlink((outside + "/VICTIM.TXT").c_str(), (temp_dir + "/OUT.TUT").c_str());
    // Here the link is a directory in the middle of the path, while the last name is a regular
    // file. A check of the last name alone would let it pass.
    symlink(outside.c_str(), (temp_dir + "/AWAY").c_str());
    std::filesystem::create_directory(temp_dir + "/DIR.TUT");

    struct Case {
        const char* name;
        const char* file;
        int mode;
        const char* reason;
    };

    const Case cases[] = {
            {"a FIFO to play", "C:\\FIFO.TUT", 2, "not a regular file"},
            {"a FIFO to record into", "C:\\FIFO.TUT", 1, "not a regular file"},
            {"a directory", "C:\\DIR.TUT", 1, "access denied"},
            {"a link to a file of the drive", "C:\\IN.TUT", 1, "reached through a link"},
            {"a link out of the drives", "C:\\OUT.TUT", 1, "reached through a link"},
            {"a link to play", "C:\\OUT.TUT", 2, "reached through a link"},
            {"a file that a directory's link leads out of the drives", "C:\\AWAY\\VICTIM.TXT", 1,
             "reached through a link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostOptions o;
        o.tutor_mode = c.mode;
        // The host starts with an ordinary name. The case's name is put in place afterwards, but
        // before tutor_open(), which reads it.
        o.tutor_file = temp_dir + "/T.TUT";
        start(o);
        // Named as the host may have been given it, whatever it checked.
        snprintf(tutor_file_name, 256, "%s", c.file);
        tutor_open();
        EXPECT_EQ(tutor_mode, 0);
        set_keys("a");
        // The keyboard must work at once, and this first read is also what brings the message to
        // the bottom row.
        EXPECT_EQ(read_key(""), 'a');
        EXPECT_EQ(row_text(bottom_row()),
                  std::string(" The tutor file could not be opened: ") + c.reason + "!");
        tutor_close();
    }
    std::ifstream inside(temp_dir + "/INSIDE.TXT"), victim(outside + "/VICTIM.TXT");
    std::stringstream inside_text, victim_text;
    inside_text << inside.rdbuf();
    victim_text << victim.rdbuf();
    // A recording that had followed a link would have cut or overwritten these files, so their
    // unchanged content shows that none was opened for writing.
    EXPECT_EQ(inside_text.str(), "keep");
    EXPECT_EQ(victim_text.str(), "keep");
    close(fifo_end);
    // This directory lies outside temp_dir, so the test removes it itself.
    std::filesystem::remove_all(outside);
}

} // namespace
} // namespace fh
