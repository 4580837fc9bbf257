// The list screen: totals line, list lines, status lines, and the clearing
// routines the commands use around their prompts.
#pragma once
#include <cstdint>

namespace fh {

// Column widths: the first three fixed at start-up, the others per list.
extern int date_width, time_width, base_width, size_column, summary_width;
// Sum of the live entries' sizes, set by the browse loop.
extern int64_t total_bytes;
// The answer text prompts start from, emptied by clear_prompt_line.
extern char prompt_answer[65];

// The four status lines (1-3 cycle with the keys, 4 after PREFIX).
const char* status_line(int number);
// date_width, time_width and base_width from the date and time formats.
void set_column_widths();
// size_column and summary_width for a new list.
void compute_list_widths();
// The 80-character line of `entry` into `line` (at least 81 bytes).
void format_list_line(const struct FileEntry& entry, char* line);
// Paints the entry of page slot `slot` on `screen_row`.
void paint_list_row(int slot, int screen_row);
void paint_totals();
void clear_list_area();
void clear_prompt_line();

} // namespace fh
