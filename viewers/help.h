// The module's own help (the usage line, the key help, F1) and alt-F6.
#pragma once

namespace fh {

// "Usage: FH <filespec>" and "Press any key!", then one key.
void show_usage();
// The key help through the text pager below the activated line.
void show_help();
// F1: the key help through a second copy of the module, "!FH.EXE".
void show_key_codes();
// Alt-F6: the data file under the cursor to the host's activation program,
// its name into the host's activate_buffer afterwards.
void activate_data_file();

} // namespace fh
