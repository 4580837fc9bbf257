// The bytes of a tutor file as playback reads them, for playback itself and
// for the programs that show a tutor file as text: one reading of each.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fh {

constexpr int TUTOR_CODE_SKIPPED = 252;     // read past, never a key
constexpr int TUTOR_CODE_DISPLAY_OFF = 242; // the display and flag off, no key
constexpr int TUTOR_CODE_NOTHING = 255;     // a command letter that does nothing
// 1 then T begins a control command; these letters take a parameter ended by @.
constexpr char TUTOR_COMMAND_ESCAPE = 'T';
constexpr const char* TUTOR_PARAMETER_LETTERS = "DMWst";
// A parameter keeps this many characters; when no @ comes within one more
// byte, the reader looks this far for it, never taking its bytes as keys.
constexpr size_t TUTOR_PARAMETER_MAX = 99;
constexpr int TUTOR_PARAMETER_SEARCH_MAX = 4096;

// A byte playback reads past: 252, and 0, so that 0 always means the end.
inline bool tutor_byte_skipped(int c)
{
    return c == TUTOR_CODE_SKIPPED || c == 0;
}

// The number a parameter begins with, as playback takes it: blanks, a sign
// and digits; 0 without digits. One too large either way stands at the end
// of the range, never wrapped round.
inline int32_t tutor_number(const char* text)
{
    long long number = strtoll(text, nullptr, 10); // saturates where it overflows
    return static_cast<int32_t>(std::clamp<long long>(number, INT32_MIN, INT32_MAX));
}

enum class TutorParameter { WHOLE, MISSING_AT, ENDED };

// Reads a parameter through `next_byte` (a byte, or -1 at the end) into
// `text`, terminated whatever the result: WHOLE up to its @, MISSING_AT
// when no @ came in time (the bytes up to the next @ within reach were read
// past), ENDED when the file ended first.
template <class NextByte>
TutorParameter read_tutor_parameter(NextByte next_byte, char (&text)[TUTOR_PARAMETER_MAX + 1])
{
    size_t length = 0;
    text[0] = '\0';
    for (;;) {
        int c = next_byte();
        if (c < 0) {
            return TutorParameter::ENDED;
        }
        if (c == '@') {
            return TutorParameter::WHOLE;
        }
        if (length < TUTOR_PARAMETER_MAX) {
            text[length++] = static_cast<char>(c);
            text[length] = '\0'; // what was read stands even when the file ends next
            continue;
        }
        for (int read = 0; read < TUTOR_PARAMETER_SEARCH_MAX && c != '@'; ++read) {
            if ((c = next_byte()) < 0) {
                return TutorParameter::ENDED;
            }
        }
        return TutorParameter::MISSING_AT;
    }
}

} // namespace fh
