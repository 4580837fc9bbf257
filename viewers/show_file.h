// Showing the entry under the cursor: entering a directory, or handing a
// file to the viewer that fits it.
#pragma once

namespace fh {

// -1 when memory ran out entering a directory; else the file type shown
// (0 after entering a directory: the browse loop leaves for it).
int show_current_file();

} // namespace fh
