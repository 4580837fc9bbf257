// The one-line answer field of every question on the bottom line.
#pragma once

namespace fh {

// Prints `prompt`, a field of `width` cells holding `answer` and a star,
// lets the user edit in overwrite mode until Enter, and leaves the text,
// trailing blanks removed, in `answer` (at least width + 1 bytes).
void prompt_line(const char* prompt, char* answer, int width);

} // namespace fh
