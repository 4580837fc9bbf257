/*
 * Paints a title and a credit line at random places on a cleared screen, in colours that follow
 * the clock. The clock also seeds the generator, whose draws depend on their order, so an added or
 * moved draw changes the whole layout. On the first pass letters run diagonally across the screen
 * until a key comes; later passes paint once and return. Both end by painting the header line
 * again.
 */
#include "browser/title_screen.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "console/keyboard.h"
#include "console/screen.h"
#include "frame/host_link.h"
#include "frame/module_main.h"
#include "platform/clock.h"
#include "platform/console_input.h"

namespace fh {
namespace {

constexpr char TITLE_TEXT[] = " Folderhop ";
constexpr char CREDIT_TEXT[] = "Folderhop: file manager for TAVIK 61B";
constexpr char HOST_TEXT[] = " Tavik 61B ";
constexpr char PRESS_ENTER[] = "       Press ENTER!       ";
// A letter step idles this long for a key: the letters still stream, but a
// waiting title screen leaves the processor nearly free.
constexpr int LETTER_STEP_MS = 4;

constexpr int TITLE_COLOURS[] = {
        39,  41,  42,  43,  44,  45,  46,  47,  52,  55,  56,  58,  59,  60,  61,  62,  63,
        64,  65,  68,  69,  73,  74,  75,  76,  77,  78,  79,  90,  91,  94,  95,  96,  106,
        107, 108, 109, 110, 111, 129, 130, 131, 132, 133, 134, 136, 137, 138, 139, 140, 141,
        142, 143, 233, 234, 235, 236, 237, 238, 239, 226, 227, 228, 229, 230,
};
static_assert(sizeof TITLE_COLOURS / sizeof TITLE_COLOURS[0] == 65);

// Our own generator, so that a run with a fixed clock paints the same screen.
struct TitleState {
    uint32_t seed = 1;
};

TitleState state;

int random_below(int n)
{
    // The seed advances even when n is zero or less and the answer is 0.
    state.seed = state.seed * 1103515245u + 12345u;
    return n > 0 ? static_cast<int>((state.seed >> 16) & 0x7FFF) % n : 0;
}

struct Place {
    int row, column;
};

void paint_title_and_credit(const Place& title, const Place& credit)
{
    tm now = clock_local(clock_now());
    // Minute and second are at most 60 apart, which stays inside the 65 colours.
    write_at(TITLE_TEXT, sizeof TITLE_TEXT - 1, TITLE_COLOURS[std::abs(now.tm_sec - now.tm_min)],
             title.row, title.column);
    write_at(CREDIT_TEXT, sizeof CREDIT_TEXT - 1, TITLE_COLOURS[now.tm_sec % 65], credit.row,
             credit.column);
}

} // namespace

void title_screen(bool first)
{
    int rows = window_rows;
    set_cursor(rows + 2, 1);
    for (int row = 2; row <= rows + 2; ++row) {
        clear_row(row, COLOUR_TITLE);
    }
    tm now = clock_local(clock_now());
    // The seed is 0 when the minute or second is 0; the first draw then gives 0 and title row 3,
    // but the added constant keeps later draws moving.
    state.seed = static_cast<uint32_t>(now.tm_min * now.tm_sec);
    Place title{random_below(rows) + 3, 0};
    Place credit{random_below(rows) + 3, 0};
    // Needs at least two rows: with one, each draw gives row 3 and the loop cannot end.
    while (credit.row == title.row) {
        credit.row = random_below(rows) + 3;
    }
    title.column = random_below(40) + 1;
    // The 37 characters of the credit end at column 76 at the latest, within the 80 columns.
    credit.column = random_below(40) + 1;
    while (credit.column == title.column) {
        credit.column = random_below(40) + 1;
    }
    // Only the rows are exchanged, so the title stands above the credit and both keep their
    // columns.
    if (credit.row < title.row) {
        std::swap(credit.row, title.row);
    }
    if (first) {
        write_at(PRESS_ENTER, sizeof PRESS_ENTER - 1, COLOUR_TITLE_PRESS, 1, 53);
    }
    int letter = 0;
    Place at{random_below(rows) + 3, random_below(78) + 1};
    int colour = TITLE_COLOURS[random_below(65)];
    for (;;) {
        paint_title_and_credit(title, credit);
        if (!first) {
            break;
        }
        write_at(HOST_TEXT + letter, 1, colour, at.row, at.column);
        // The 11 characters have indices 0 to 10; each new round of the text draws a new colour.
        if (++letter > 10) {
            letter = 0;
            colour = TITLE_COLOURS[random_below(65)];
        }
        at.row = at.row == rows + 2 ? 2 : at.row + 1;
        at.column = at.column == 80 ? 1 : at.column + 1;
        if (console_key_waiting_within(LETTER_STEP_MS)) {
            // Takes the key that ended the wait, so that it is not read later as a command.
            read_keyboard("");
            break;
        }
    }
    show_header("");
}

void hard_error_handler()
{
    hard_error = 1;
}

} // namespace fh
