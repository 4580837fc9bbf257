// The one-line answer field of every question on the bottom line.
#pragma once
#include <cstddef>
#include <string>

namespace fh {

// What a field does with the keys that are not characters (Esc, the
// function keys, Tab, PgUp, the arrows up and down, PREFIX ...).
enum class Field {
    // A name, a path, a pattern, attribute letters, a number or a Yes/No
    // answer: Esc gives the question up with the empty answer, the other
    // keys ring the bell and change nothing, so no key code ever becomes
    // part of a name.
    TEXT,
    // A setting whose own check judges the answer (SORT=, GROUPING=): every
    // key is stored as its code, Esc as the byte 128.
    KEY_CODES,
};

// Prints `question`, a field of `width` cells holding `answer`, a star and,
// after a blank, `hint` in the hint colour, all on the cursor's row: a
// question too long for the row is fitted to what the field and the hint
// leave. Lets the user edit in overwrite mode until Enter and leaves the
// text, trailing blanks removed, in `answer` (at least width + 1 bytes).
// False when Esc gave a Field::TEXT question up (the answer is then empty).
bool prompt_line(const char* question, char* answer, int width, Field field, const char* hint = "");

// `question` in at most `room` characters: its longest path loses the
// levels in its middle ("C:\DATA\...\LAST\NAME.TXT"), and what still does
// not fit is cut from the end.
std::string fit_question(const std::string& question, size_t room);

} // namespace fh
