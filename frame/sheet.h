// Line access to the host's sheet, the activated line's command words, the
// host's system parameters and the upper-casing of typed names.
#pragma once

namespace fh {

constexpr int SHEET_MAX_WORDS = 24;
// Longest parameter value find_system_parameter copies (a 256-byte buffer).
constexpr int SHEET_PARAMETER_MAX = 255;

// Written by split_command_words at take-over.
extern char activated_line_text[256];
extern char* command_words[SHEET_MAX_WORDS];
extern int command_word_count;

// Copies line `line` (control column first) into `buffer`, NUL-padded from a
// NUL in the line, with a NUL at position line_length.
void read_sheet_line(char* buffer, int line);
// Writes `text` into line `line` from `column` on, never past the line's end;
// a line outside the sheet is reported and nothing is written.
void write_sheet_line(const char* text, int line, int column);
// Splits `text` in place at blanks and commas; returns the number of words.
int split_words(char* text, char** words, int max_words);
// Splits activated_line_text into command_words (after a byte 254 if any).
void split_command_words();
// 1 and the value in `value` when parameter `name` exists, else 0.
int find_system_parameter(const char* name, char* value);
// Upper-cases `text` in place in code page 437; returns 1.
int upcase_name(char* text);

} // namespace fh
