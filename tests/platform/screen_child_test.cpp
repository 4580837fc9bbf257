#include "platform/screen_child.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/arena.h"
#include "platform/bios.h"
#include "platform/console_input.h"
#include "platform/session.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

// Keys a person types while a program runs: they come once the screen has
// shown the program's own picture and then the module's again, as a person
// types the next key once the screen is back.
struct LiveKeys {
    std::string keys;
    size_t next = 0;
    bool program_shown = false;
};

LiveKeys live;

bool module_screen_back()
{
    // The first four cells, each its letter and attribute 7 (grey on black).
    std::string first(reinterpret_cast<const char*>(video_cells()), 8);
    live.program_shown = live.program_shown || first == "F\aU\aL\aL\a";
    return live.program_shown && first == "k\ae\ae\ap\a";
}

bool live_waiting(int idle_ms)
{
    if (live.next < live.keys.size() && module_screen_back()) {
        return true;
    }
    usleep(static_cast<useconds_t>(idle_ms) * 1000);
    return false;
}

int live_read()
{
    return live.next < live.keys.size() ? static_cast<unsigned char>(live.keys[live.next++]) : -1;
}

class ScreenChildTest : public ArenaTest {
  protected:
    static int run(std::initializer_list<const char*> args)
    {
        std::vector<char*> argv;
        for (const char* a : args) {
            argv.push_back(const_cast<char*>(a));
        }
        argv.push_back(nullptr);
        return screen_run(argv.data());
    }

    static int sh(const char* script)
    {
        return run({"/bin/sh", "-c", script});
    }

    static void put_text(int row, const char* text)
    {
        uint8_t* cell = video_cells() + static_cast<size_t>(row - 1) * VIDEO_COLUMNS * 2;
        for (const char* p = text; *p != '\0'; ++p, cell += 2) {
            cell[0] = static_cast<uint8_t>(*p);
            cell[1] = 0x07;
        }
    }

    // Keys typed live, not from a script, for the rest of the test.
    static void type_live(const char* keys)
    {
        live = {keys};
        session_state()->script_fd = -1;
        console_use({live_waiting, live_read, true});
    }

    static std::pair<int, int> cursor()
    {
        int row = 0, column = 0;
        bios_get_cursor(row, column);
        return {row, column};
    }
};

TEST_F(ScreenChildTest, OutputStartsAtTheCursorAndLeavesTheRestOfTheScreen)
{
    put_text(1, "keep");
    bios_set_cursor(3, 0);
    EXPECT_EQ(sh("printf 'hello\\nworld'"), 0);
    EXPECT_EQ(row_text(1), "keep");
    EXPECT_EQ(row_text(4), "hello");
    EXPECT_EQ(row_text(5), "world");
    EXPECT_EQ(cursor(), std::make_pair(4, 5));
}

TEST_F(ScreenChildTest, OutputStartsAtTheCursorColumn)
{
    bios_set_cursor(1, 4);
    EXPECT_EQ(sh("printf ab"), 0);
    EXPECT_EQ(row_text(2), "    ab");
}

TEST_F(ScreenChildTest, OutputOnTheLastRowScrollsWhatWasOnTheScreen)
{
    // Every byte and every attribute, which must come back unchanged.
    uint8_t* cells = video_cells();
    for (int b = 0; b < 256; ++b) {
        uint8_t* cell = cells + static_cast<size_t>(VIDEO_COLUMNS + b) * 2; // from row 2
        cell[0] = static_cast<uint8_t>(b);
        cell[1] = static_cast<uint8_t>(b);
    }
    bios_set_cursor(video_rows() - 1, 0);
    EXPECT_EQ(sh("printf '\\n'"), 0);
    for (int b = 0; b < 256; ++b) {
        const uint8_t* cell = cells + static_cast<size_t>(b) * 2; // one row up
        EXPECT_EQ(cell[0], b == 0 ? ' ' : b) << "byte " << b;
        EXPECT_EQ(cell[1], b) << "attribute of byte " << b;
    }
    EXPECT_EQ(row_text(video_rows()), "");
    EXPECT_EQ(cursor(), std::make_pair(video_rows() - 1, 0));
}

TEST_F(ScreenChildTest, TypedLineReachesTheProgram)
{
    set_keys("abc<ENTER>");
    bios_set_cursor(0, 0);
    EXPECT_EQ(sh("read x; echo got $x"), 0);
    EXPECT_EQ(row_text(1), "abc");
    EXPECT_EQ(row_text(2), "got abc");
}

TEST_F(ScreenChildTest, ScriptedKeysWaitForThePrompt)
{
    set_keys("abc<ENTER>");
    bios_set_cursor(0, 0);
    EXPECT_EQ(sh("printf 'Name? '; read x; echo got $x"), 0);
    EXPECT_EQ(row_text(1), "Name? abc");
}

TEST_F(ScreenChildTest, BackspaceErasesTheLastLetter)
{
    set_keys("ab<BS>c<ENTER>");
    bios_set_cursor(0, 0);
    // The length tells an erased letter from one overprinted by a bare BS.
    EXPECT_EQ(sh("read x; echo got $x ${#x}"), 0);
    EXPECT_EQ(row_text(2), "got ac 2");
}

TEST_F(ScreenChildTest, ExtendedKeysArriveAsTerminalSequences)
{
    set_keys("<UP><F1><DEL><BTAB><HOME><F10>");
    bios_set_cursor(0, 0);
    EXPECT_EQ(sh("stty raw -echo; head -c 21 | od -An -tx1"), 0);
    std::string shown = row_text(1) + row_text(2);
    EXPECT_NE(shown.find("1b 5b 41 1b 4f 50 1b 5b 33 7e 1b 5b 5a 1b 5b 48"), std::string::npos)
            << shown;
    EXPECT_NE(shown.find("1b 5b 32 31 7e"), std::string::npos) << shown;
}

TEST_F(ScreenChildTest, ArrowsFollowTheProgramsCursorKeyMode)
{
    set_keys("<UP>");
    bios_set_cursor(0, 0);
    EXPECT_EQ(sh("printf '\\033[?1h'; stty raw -echo; head -c 3 | od -An -tx1"), 0);
    EXPECT_NE(row_text(1).find("1b 4f 41"), std::string::npos) << row_text(1);
}

TEST_F(ScreenChildTest, ProgramThatAsksWhereTheCursorIsGetsAnAnswer)
{
    bios_set_cursor(2, 4);
    EXPECT_EQ(sh("stty raw -echo; printf '\\033[6n'; head -c 6 | od -An -tx1"), 0);
    EXPECT_NE(row_text(3).find("1b 5b 33 3b 35 52"), std::string::npos) << row_text(3);
}

TEST_F(ScreenChildTest, ColoursBecomeCgaAttributes)
{
    bios_set_cursor(0, 0);
    EXPECT_EQ(sh("printf '\\033[31mr\\033[0m.\\033[1;34mb\\033[0m\\033[7mv\\033[0m"
                 "\\033[42mg\\033[0m\\033[93my\\033[44;33mo'"),
              0);
    EXPECT_EQ(row_text(1), "r.bvgyo");
    EXPECT_EQ(cell_attr(1, 1), 0x04); // red on the default black
    EXPECT_EQ(cell_attr(1, 2), 0x07); // default colours
    EXPECT_EQ(cell_attr(1, 3), 0x09); // bold blue: light blue
    EXPECT_EQ(cell_attr(1, 4), 0x70); // reverse of the default
    EXPECT_EQ(cell_attr(1, 5), 0x27); // green background
    EXPECT_EQ(cell_attr(1, 6), 0x0E); // bright yellow
    EXPECT_EQ(cell_attr(1, 7), 0x16); // yellow (CGA brown) on blue
}

TEST_F(ScreenChildTest, FullScreenRedrawAddressesCells)
{
    put_text(1, "old");
    bios_set_cursor(2, 0);
    EXPECT_EQ(sh("printf '\\033[2J\\033[5;10HX'"), 0);
    EXPECT_EQ(row_text(1), "");
    EXPECT_EQ(row_text(5), "         X");
    EXPECT_EQ(cursor(), std::make_pair(4, 10));
}

TEST_F(ScreenChildTest, ProgramOnTheAlternateScreenGivesTheScreenBack)
{
    put_text(1, "keep");
    bios_set_cursor(1, 0);
    EXPECT_EQ(sh("printf '\\033[?1049h\\033[2J\\033[HFULL\\033[?1049l'"), 0);
    EXPECT_EQ(row_text(1), "keep");
    EXPECT_EQ(row_text(2), "");
}

// What is typed once a full-screen program has given back the screen is
// the module's when the program ends, and the program's when it goes on.
TEST_F(ScreenChildTest, KeysTypedOnceTheScreenIsBackWaitForTheProgramToEnd)
{
    constexpr const char* FULL_SCREEN =
            "printf '\\033[?1049h\\033[2J\\033[HFULL'; sleep 0.2; printf '\\033[?1049l'; ";
    put_text(1, "keep");
    bios_set_cursor(1, 0);
    type_live("x");
    EXPECT_EQ(sh((std::string(FULL_SCREEN) + "sleep 0.1").c_str()), 0);
    ASSERT_TRUE(console_key_waiting_within(0)) << "the key went to the program";
    EXPECT_EQ(console_read_byte(), 'x');

    type_live("x\r");
    EXPECT_EQ(sh((std::string(FULL_SCREEN) + "read k; printf 'got %s' \"$k\"").c_str()), 0);
    EXPECT_EQ(row_text(1), "keep");
    EXPECT_EQ(row_text(3), "got x");
}

// A program of the run draws in the video memory itself, ahead of what its
// terminal shows; output of its that lags behind must not take a cell back.
TEST_F(ScreenChildTest, CellsAProgramDrawsItselfStayItsOwn)
{
    // Its own screen, cleared; then "OWN" drawn straight into row 1 of the
    // video memory, as a viewer's write_at does; then `then`.
    auto draws_own_then = [](const char* then) {
        return "printf '\\033[?1049h\\033[2J'; sleep 0.2; printf 'O\\007W\\007N\\007' | dd of=/proc/self/fd/$" +
               std::string(ARENA_FD_ENV) + " bs=1 seek=" + std::to_string(ARENA_VIDEO) +
               " conv=notrunc 2>/dev/null; " + then;
    };
    put_text(1, "keep");
    bios_set_cursor(1, 0);
    // Its terminal output blanks row 1, as output it sent before drawing would.
    EXPECT_EQ(sh(draws_own_then("printf '\\033[H\\033[2K'; sleep 0.2").c_str()), 0);
    EXPECT_EQ(row_text(1), "OWN");

    // The screen it gives back is the one it found, its own cells and all.
    put_text(1, "keep");
    EXPECT_EQ(sh(draws_own_then("printf '\\033[H\\033[2K'; sleep 0.2; printf '\\033[?1049l'")
                         .c_str()),
              0);
    EXPECT_EQ(row_text(1), "keep");
}

// The PC has one screen: a program's switch to its own screen leaves the
// cells it does not draw as it found them.
TEST_F(ScreenChildTest, ASwitchToTheProgramsOwnScreenBlanksNoCell)
{
    // Its output before the switch, the switch and what it draws then come
    // in one burst, or apart.
    for (const char* script : {"printf 'kept\\033[?1049h\\033[3;1Hhi'",
                               "printf kept; sleep 0.1; printf '\\033[?1049h'; sleep 0.1; "
                               "printf '\\033[3;1Hhi'"}) {
        SCOPED_TRACE(script);
        put_text(1, "    ");
        put_text(2, "keep");
        put_text(3, "  !!");
        bios_set_cursor(0, 0);
        EXPECT_EQ(sh(script), 0);
        EXPECT_EQ(row_text(1), "kept");
        EXPECT_EQ(row_text(2), "keep");
        EXPECT_EQ(row_text(3), "hi!!");
    }
}

TEST_F(ScreenChildTest, TextBecomesCodePage437)
{
    bios_set_cursor(0, 0);
    // é, a box line, and the euro sign, which the PC lacks.
    EXPECT_EQ(sh("printf '\\303\\251\\342\\224\\200\\342\\202\\254'"), 0);
    EXPECT_EQ(row_text(1), "\x82\xC4?");
}

TEST_F(ScreenChildTest, ExitStatusIsReturned)
{
    EXPECT_EQ(sh("exit 7"), 7);
    EXPECT_EQ(sh("kill -9 $$"), 128 + 9);
}

TEST_F(ScreenChildTest, ProgramThatCannotStartGivesMinusOneAndDrawsNothing)
{
    put_text(1, "keep");
    bios_set_cursor(0, 4);
    EXPECT_EQ(run({"/nonexistent/program"}), -1);
    EXPECT_EQ(row_text(1), "keep");
    EXPECT_EQ(cursor(), std::make_pair(0, 4));
}

TEST_F(ScreenChildTest, UsedUpScriptEndsTheRunOnceTheProgramWaitsAgain)
{
    set_keys("abc<ENTER>");
    bios_set_cursor(0, 0);
    EXPECT_EXIT(
            {
                show_screen_at_exit();
                sh("read x; sleep 0.05; echo got $x; cat");
            },
            ::testing::ExitedWithCode(3), "got abc +\n");
}

} // namespace
} // namespace fh
