// The order of the list: one sort key, ascending or descending, then groups
// of extensions.
#pragma once

namespace fh {

// Written by init_settings, the S and G prompts and the history look-up.
extern char sort_spec[6];
extern char grouping_spec[32];

// DATE, TIME, GROUPING and SORT from the specifications, and the default
// filespec; once at start-up.
void init_settings();
// Sorts the live entries by sort_spec (an unknown key is reported and dropped).
void sort_file_table();
// Gives group keys by grouping_spec and orders the groups, directories first.
void group_file_table();
// Moves deleted records behind the live ones; sorts and groups again.
void compact_file_table();
// Clears FE_GROUPED on the live entries, so that grouping hands out fresh keys.
void clear_grouped();

} // namespace fh
