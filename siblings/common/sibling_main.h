// The start of a sibling program of the host: it is started with the link
// text alone, reads its command from the activated line and works on the
// file the command names.
#pragma once
#include <cstdint>
#include <string>

namespace fh {

constexpr int SIBLING_EXIT_USAGE = 2;

// Attaches the arena, checks and opens the host link (the one argument);
// a program that `draws` also starts the session (the run's screen and
// keys) and claims the key bytes. Anything wrong with them: a message on
// error output beginning with `program`, and exit status 2, with nothing
// touched.
void sibling_start(const char* program, int argc, char** argv, bool draws = true);
// The text after the command words `words` ("SHOW", "FILE SHOW") in the
// activated line, which may stand in any case with any blanks between
// them; blanks around the text removed. "" when the line holds another
// command or nothing after it.
std::string activated_argument(const char* words);
// The path after the command words `words`, as activated_argument gives
// it; when there is none, " The activated line holds no WORDS command with
// a path!" and a key end the program with status 1.
std::string activated_path(const char* words);
// Puts the cursor at the start of the bottom row while a viewer waits for a
// key: a terminal smaller than the screen shows the part of it around the
// cursor, and there the text is read from its first column.
void park_cursor();
// Opens the existing regular file of a DOS path for reading: the handle,
// with its size in `size`; or -1 after a message on the bottom row and a
// key, saying why it cannot be read. Never blocks on a FIFO or a device.
int open_shown_file(const char* dos_path, int64_t& size);

} // namespace fh
