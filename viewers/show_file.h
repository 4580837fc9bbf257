// Showing the entry under the cursor: entering a directory, or handing a
// file to the viewer that fits it.
#pragma once

namespace fh {

// Full name of the entry being shown, and the command for a sibling module.
extern char full_name[80];
extern char command_text[128];

// -1 when memory ran out entering a directory; else the file type shown
// (0 after entering a directory: the browse loop leaves for it).
int show_current_file();

} // namespace fh
