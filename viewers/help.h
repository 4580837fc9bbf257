// The module's own help: the usage line and the key help.
#pragma once

namespace fh {

// "Usage: FH <filespec>" and "Press any key!", then one key.
void show_usage();
// The key help through the text pager below the activated line.
void show_help();

} // namespace fh
