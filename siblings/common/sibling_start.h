// How a sibling program of the host starts: attached to the run that
// started it through the link text, its command taken from the activated line.
#pragma once
#include <string>

namespace fh {

// Exit status of a sibling that was not started as one (no run, no link).
constexpr int SIBLING_EXIT_USAGE = 2;

// Attaches `program` (its name for messages) to the run's arena and reads
// the host link named by its one argument; `draws` picks the screen and
// keys of the run as well. A program started otherwise is told so on its
// error output and ends with SIBLING_EXIT_USAGE.
void sibling_start(int argc, char** argv, const char* program, bool draws);
// The text after the command word `word` (any case, then a blank) at the
// start of the activated line, blanks around it removed; "" when the line
// holds no such command.
std::string sibling_command(const char* word);

} // namespace fh
