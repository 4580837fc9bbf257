/*
 * Checks the keyboard and the header that is kept up while waiting for keys: key codes, claimed
 * key bytes, the header's text and colours, the alarm, timed waits and late keys. Most tests
 * script the input with set_keys and some set the clock, then compare returned codes or screen
 * rows. The last one replaces the console's input functions with its own to control how long each
 * wait seems to take.
 */
#include <gtest/gtest.h>

#include <bitset>
#include <cstring>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "frame/host_link.h"
#include "platform/clock.h"
#include "platform/console_input.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

TEST(KeyCodes, ConsoleBytesMapToTheHostsCodes)
{
    struct Row {
        const char* name;
        int byte, scan, code;
    };
    // A row gives either a byte or, with byte 0, a scan code. Several keys share one code: F9 acts
    // as Ins, F10 as Del, and Alt-F8, Ctrl-F1 and F11 all give KEY_SPACE.
    const Row rows[] = {
        {"Backspace", 8, 0, KEY_LEFT},       {"Left", 0, 75, KEY_LEFT},
        {"Ins", 0, 82, KEY_INSERT},          {"F9", 0, 67, KEY_INSERT},
        {"Del", 0, 83, KEY_DELETE},          {"F10", 0, 68, KEY_DELETE},
        {"typed 127", 127, 0, KEY_DELETE},   {"Ctrl-A", 1, 0, KEY_PREFIX},
        {"F2", 0, 60, KEY_PREFIX},           {"Esc", 27, 0, KEY_ESC},
        {"Enter", 13, 0, KEY_ENTER},         {"Tab", 9, 0, KEY_TAB},
        {"Shift-Tab", 0, 15, KEY_BACK_TAB},  {"Alt-F3", 0, 106, KEY_ALT_F3},
        {"Alt-F8", 0, 111, KEY_SPACE},       {"Ctrl-F1", 0, 94, KEY_SPACE},
        {"F11", 0, 133, KEY_SPACE},          {"Alt-F10", 0, 113, KEY_ALT_F10},
        {"Ctrl-End", 0, 117, KEY_ERASE_END}, {"End", 0, 79, KEY_END},
        {"a letter", 'a', 0, 'a'},           {"a PC character", 0x84, 0, 0x84},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(key_code_of(row.byte, row.scan), row.code);
    }
}

TEST(KeyCodes, TheBytesOfEveryKeyAreClaimedAndNoOtherLetter)
{
    const std::bitset<256> saved = console_key_bytes();
    claim_key_bytes();
    std::bitset<256> expected;
    for (int byte : {1, 2, 5, 6, 8, 9, 11, 12, 13, 14, 18, 23, 26, 27, 28, 29, 30, 31, 127, 128,
                     144, 176, 177, 178, 179, 180, 181, 182, 183, 185, 186, 220}) {
        expected.set(static_cast<size_t>(byte));
    }
    const std::bitset<256> claimed = console_key_bytes();
    // The claimed set belongs to the whole process, so it is copied and the old one put back
    // before anything is compared.
    console_set_key_bytes(saved);
    for (int byte = 0; byte < 256; ++byte) {
        EXPECT_EQ(claimed.test(static_cast<size_t>(byte)), expected.test(static_cast<size_t>(byte)))
            << "byte " << byte;
    }
}

class KeyboardTest : public ArenaTest {
protected:
    int bottom()
    {
        return window_rows + 2;
    }
};

TEST_F(KeyboardTest, ReadKeyTakesExtendedKeysFromTheScript)
{
    // A name in angle brackets stands for one key, other characters for themselves.
    set_keys("<F7>x<ESC>");
    EXPECT_EQ(read_key(""), KEY_F7);
    EXPECT_EQ(read_key(""), 'x');
    EXPECT_EQ(read_key(""), KEY_ESC);
}

TEST_F(KeyboardTest, HeaderShowsPositionTitleClockPathAndSize)
{
    set_clock("2026-12-23 09:08:13");
    // An odd colour beforehand shows that show_header itself leaves 32 behind.
    current_colour = 99;
    show_header("");
    std::string row = row_text(1);
    EXPECT_EQ(row.substr(0, 20), "     1  1 TAVIK 61B ");
    EXPECT_EQ(row.substr(20, 17), "Wed Dec 23 09:08:"); // the seconds run on
    EXPECT_EQ(row.substr(44), std::string(16, ' ') + "C:\\ 200 254");
    EXPECT_EQ(cell_attr(1, 1), colour_table[52]);
    EXPECT_EQ(row_text(bottom()), "");
    EXPECT_EQ(current_colour, 32);
}

TEST_F(KeyboardTest, HeaderCutsALongPathToEighteenCharacters)
{
    strcpy(data_path, "C:\\ABCDEFGHIJKLMNOPQRSTUVWXYZ\\");
    show_header("");
    EXPECT_NE(row_text(1).find(" C:\\ABCDEFGHIJKLMNO 200"), std::string::npos);
}

TEST_F(KeyboardTest, StatusTextGoesToTheBottomLine)
{
    // The highlight changes the header's own colour from entry 52 to 56, while the status text
    // keeps 55.
    header_highlight = 1;
    show_header("keys: F7 F8");
    EXPECT_EQ(row_text(bottom()), "keys: F7 F8");
    EXPECT_EQ(cell_attr(bottom(), 1), colour_table[55]);
    EXPECT_EQ(cell_attr(1, 1), colour_table[56]);
}

TEST_F(KeyboardTest, AlarmRingsOnceItsTimeHasComeUntilHashIsTyped)
{
    struct Row {
        const char* alarm;
        bool rings;
    };
    // The clock stands at 12:00:05, so an alarm for 12:00 or 11:59:59 is due, and one for 12:00:06
    // is still a second away.
    const Row rows[] = {{"12:00", true}, {"11:59:59", true}, {"12:00:06", false}, {"24:00", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.alarm);
        HostOptions o;
        o.params = {{"alarm", row.alarm}};
        start(o);
        set_clock("2026-12-23 12:00:05");
        // The alarm passes over x and ends at #, which leaves y for the read at the end of the
        // loop.
        set_keys("x#y");
        // The row the alarm stands on holds the browser's totals line.
        const char* totals = "  12 files       34,567 bytes in C:\\DATA\\";
        write_at(totals, static_cast<int>(strlen(totals)), 55, 2, 1);
        show_header("status");
        EXPECT_EQ(alarm_count, row.rings ? 1 : 0);
        EXPECT_EQ(row_text(2), totals); // whole again once the alarm is gone
        EXPECT_EQ(cell_attr(2, 1), colour_table[55]);
        if (!row.rings) {
            continue;
        }
        show_header("status"); // counted: no second alarm, the keys are left
        EXPECT_EQ(read_key(""), 'y');
    }
}

TEST_F(KeyboardTest, WaitReturnsAtOnceForNoTimeOrAWaitingKey)
{
    EXPECT_EQ(wait_ms(0, nullptr, 1), 0);
    EXPECT_EQ(wait_ms(-5, nullptr, 0), 0);
    set_keys("k");
    // The waiting key ends the wait at once but is not taken: the read after it still gets k.
    EXPECT_EQ(wait_ms(10'000, nullptr, 1), 1);
    EXPECT_EQ(read_key(""), 'k');
}

// The operation takes no arguments, so its count is kept in a global, set to 0 by the test.
int seconds_seen = 0;
void count_second()
{
    ++seconds_seen;
}

TEST_F(KeyboardTest, WaitCallsTheOperationAsSecondsPass)
{
    seconds_seen = 0;
    EXPECT_EQ(wait_ms(1100, count_second, 0), 0);
    // Any 1100 ms cross at least one full second, but may cross two, so the count has only a lower
    // bound.
    EXPECT_GE(seconds_seen, 1);
}

// Keys that come only after the wait's time has run out (a slow repaint
// before the wait, a loaded machine): the next waits still have an end, and
// the header its refresh.
struct LateKeys {
    std::vector<int> asked; // the time each wait was given
    int late = 2;           // keys still to come late
};
LateKeys late_keys;

bool late_waiting(int ms)
{
    late_keys.asked.push_back(ms);
    if (late_keys.late > 0) {
        // Lets 500 ms more than the allowed time pass before reporting a key, so the wait's
        // deadline is already over when the key is read.
        clock_idle_ms(ms + 500);
        return true;
    }
    clock_idle_ms(ms);
    // Once the late keys are used up, waits run out without a key until the twelfth, which gives
    // the header time to be painted again.
    return late_keys.asked.size() >= 12; // a key in time, to end the test
}

int late_read()
{
    --late_keys.late;
    return 'a';
}

TEST_F(KeyboardTest, AKeyThatComesLateLeavesTheHeaderItsRefresh)
{
    HostOptions o;
    o.stepped_clock = true;
    start(o);
    late_keys = {};
    console_use({late_waiting, late_read});
    EXPECT_EQ(read_keyboard(""), 'a');
    EXPECT_EQ(read_keyboard(""), 'a');
    // The header row is emptied before the third read, so the text found afterwards must have been
    // painted during that read.
    clear_row(1);
    EXPECT_EQ(read_keyboard(""), 'a');
    for (int ms : late_keys.asked) {
        EXPECT_GE(ms, 0) << "a wait without an end";
    }
    EXPECT_EQ(row_text(1).substr(0, 19), "     1  1 TAVIK 61B");
}

} // namespace
} // namespace fh
