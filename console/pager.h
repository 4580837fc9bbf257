// The text pager: lines shown below the activated line, kept in the remarks
// file TAVIK.REM in temp_path, and loadable into the empty sheet lines.
#pragma once

namespace fh {

// Prepares the area below the activated line and opens the remarks file.
void pager_begin();
// Shows one line and keeps it in the remarks file.
void pager_line(const char* text);
// Asks what to do with the lines shown: Enter ends the module, '+' loads
// them into the sheet, any other key neither.
void pager_end();

} // namespace fh
