// The date and time columns of a list line, in the forms DATE and TIME ask for.
#pragma once

namespace fh {

struct FileEntry;

// Written by init_settings at start-up.
extern int date_format, time_format;

// Code of a DATE value (1-5; anything else 1).
int date_format_code(const char* value);
// Code of a TIME value (1-4; anything else 2).
int time_format_code(const char* value);
// Width the date text of `code` takes for a year below 2000 (0 for none).
int date_text_width(int code);
int time_text_width(int code);
// The entry's date text followed by its time text, each ending in a blank.
void format_date_time(char* out, const FileEntry& entry);

} // namespace fh
