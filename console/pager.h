// The text pager: lines shown below the activated line, kept in the remarks
// file TAVIK.REM in temp_path, and loadable into the empty sheet lines.
#pragma once
#include <functional>
#include <string>

namespace fh {

// Prepares the area below the activated line and opens the remarks file.
void pager_begin();
// Shows one line and keeps it in the remarks file.
void pager_line(const char* text);
// Asks what to do with the lines shown: Enter ends the module, '+' loads
// them into the sheet, any other key neither.
void pager_end();
// Writes the lines `next` gives (false when there are no more) into the
// sheet lines from `first` on at column 1, each cut at the line's end.
// A line with no empty sheet line left for it says "Not enough empty
// lines!" and, after a key, ends the program with status 0.
void load_lines_into_sheet(int first, const std::function<bool(std::string&)>& next);

} // namespace fh
