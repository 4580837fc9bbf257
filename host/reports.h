// What the host reports after a run, read from the arena through the link.
#pragma once
#include <string>

namespace fh {

// Screen row `row` (from 1) as UTF-8, 80 columns.
std::string report_screen_row(int row);
// The attribute bytes of screen row `row`, two hexadecimal digits a cell.
std::string report_attribute_row(int row);
// Rows of the emulated screen.
int report_screen_rows();
// Text part of each sheet line as UTF-8, trailing blanks removed, one a line.
std::string report_sheet(const std::string& link_text);
// Every written-back value and the host's text buffers as NAME=VALUE lines.
std::string report_state(const std::string& link_text);
// data_path as the module left it (CP437 bytes).
std::string report_data_path(const std::string& link_text);

} // namespace fh
