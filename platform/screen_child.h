// A host program run the way a DOS program runs on the PC screen: in a
// pseudo-terminal whose picture is the emulated screen, its output starting
// at the cursor, the keyboard feeding its input.
#pragma once
#include <string>
#include <vector>

namespace fh {

// Runs argv[0] (a host path, never through a shell) with argv as its
// arguments and waits for it. The screen it sees is video_rows() x 80 and
// holds what the video memory held; what it draws lands in the video memory
// and the BIOS cursor follows its cursor. Console keys reach it as a Linux
// terminal sends them. Returns its exit status, 128 + the signal that ended
// it, or -1 when it could not be started (nothing is drawn then).
//
// With a key script, a key goes in only once the screen has been still for
// a moment, as a person waits before typing; when the script is used up the
// run ends (status 3) once the program has gone quiet, so the screen at
// that point shows everything it wrote.
int screen_run(char* const argv[]);

// Runs the program of the DOS path `program` (found as written, no search)
// with `arguments` after its own path on the emulated screen, as
// screen_run does; its exit status, or -1 when it cannot be started.
int dos_exec_on_screen(const char* program, const std::vector<std::string>& arguments);

// Runs one line through the command interpreter (COMSPEC /C) on the
// emulated screen, as a system command runs on a DOS screen; its exit
// status, or -1 when the interpreter cannot be started.
int dos_run_command_on_screen(const char* command_line);

} // namespace fh
