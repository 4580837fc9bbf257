// The host link: the table of far pointers through which the host editor
// hands the module its sheet, geometry, paths, colours and tutor state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace fh {

// Filled by host_link_read; the module reads them everywhere and writes some
// of them (the Back slots go to the host at each write-back).
extern char* sheet;
extern int line_length, sheet_lines, sheet_row, first_line, line_count, window_rows;

// The screen row of the bottom line, below the window's rows and the header.
inline int bottom_row()
{
    return window_rows + 2;
}

extern int sheet_column, first_column, column_count, window_columns;
extern char* data_path;
extern int tutor_mode, tutor_delay, tutor_display, tutor_flag;
extern char* tutor_file_name;
extern int32_t tutor_position;
extern uint8_t* shadow_index;
extern int extra_lines, spec_text_size, spec_limit, format_setting, screen_write_mode;
extern char* system_parameters;
extern uint8_t* key_names;
// At least LINK_BUFFER_SIZE bytes, as the link check makes sure.
extern char* activate_buffer;
extern char* tutstack_buffer;
extern uint8_t* screen_memory;
extern uint8_t* colour_table;
extern int current_colour, scroll_top, interruptible, header_highlight;
extern char* temp_path;
extern char* system_path;
extern int screen_off, alarm_count;
extern char* header_title;
extern uint8_t* cursor_shapes;
// The size the module may rely on for activate_buffer and tutstack_buffer.
constexpr size_t LINK_BUFFER_SIZE = 80;
// The link text, kept for every sibling module the module starts.
extern std::string link_text;

// The link text as a far address: blanks and tabs, a sign, digits up to the
// first other character, taken as an unsigned 32-bit segment:offset.
uint32_t link_address(const char* text);
// True when the text names a table whose every used entry, and what it
// points to, lies inside the arena with values within the host's contract;
// otherwise false with `error` saying what is wrong. Reads only.
bool host_link_check(const char* text, std::string& error);
// Fills every module variable of the table named by `text`.
void host_link_read(const char* text);
// The start-up take-over: read the table, build the blank line, copy the
// activated line and split it into command words.
void host_link_open(const char* text);
// Stores the module's values of the Back slots into the host.
void host_link_write_back(const char* text);

// Value of entry `index` of the shadow index (line number of a shadow, 0 none).
int shadow_line_of(int line);
// Display name of key code `code`, or "" when the host gives none.
const char* key_name(int code);
// Value `index` (0-3) of the host's cursor shapes.
int cursor_shape(int index);

} // namespace fh
