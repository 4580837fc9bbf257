// F4's numbered list of earlier selections, and the system command.
#pragma once

namespace fh {

// 1 when nothing changed, 0 when current_filespec holds the chosen
// selection, -1 when memory ran out.
int choose_selection();

// Asks for a command line and runs it on a cleared screen, then waits for
// a key.
void run_system_command();

} // namespace fh
