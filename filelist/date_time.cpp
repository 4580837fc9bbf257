/*
 * Turns an entry's date and time into list text, in the form chosen by two codes counted from 1. A
 * setting's text becomes a code by its place in a table, and the switches and width functions
 * repeat that numbering, so a new form must be added to all of them alike.
 */
#include "filelist/date_time.h"

#include <cstdio>
#include <cstring>

#include "filelist/file_table.h"

namespace fh {

int date_format = 1;
int time_format = 2;

namespace {

constexpr const char* DATE_VALUES[] = {"DD.MM.YY", "DD/MM/YY", "DDMMYY", "YYMMDD", "MM/DD/YY"};
constexpr const char* TIME_VALUES[] = {"HH:MM:SS", "HH:MM", "HH.MM.SS", "HH.MM"};

// The match is exact, case included: "DDMMYY" stands at index 2 and gives 3.
int code_of(const char* value, const char* const* values, int count, int fallback)
{
    for (int i = 0; i < count; ++i) {
        if (strcmp(value, values[i]) == 0) {
            return i + 1;
        }
    }
    return fallback;
}

int date_text(char* out, size_t size, const FileEntry& e)
{
    switch (date_format) {
    case 1: return snprintf(out, size, "%.2d.%.2d.%.2d ", e.day, e.month, e.year);
    case 2: return snprintf(out, size, "%.2d/%.2d/%.2d ", e.day, e.month, e.year);
    case 3: return snprintf(out, size, "%.2d%.2d%.2d ", e.day, e.month, e.year);
    case 4: return snprintf(out, size, "%.2d%.2d%.2d ", e.year, e.month, e.day);
    case 5: return snprintf(out, size, "%.2d/%.2d/%.2d ", e.month, e.day, e.year);
    // The 0 lets the time text start at the front of the buffer.
    default: *out = '\0'; return 0;
    }
}

void time_text(char* out, size_t size, const FileEntry& e)
{
    switch (time_format) {
    case 1: snprintf(out, size, "%.2d:%.2d:%.2d ", e.hour, e.minute, e.second); break;
    case 2: snprintf(out, size, "%.2d:%.2d ", e.hour, e.minute); break;
    case 3: snprintf(out, size, "%.2d.%.2d.%.2d ", e.hour, e.minute, e.second); break;
    case 4: snprintf(out, size, "%.2d.%.2d ", e.hour, e.minute); break;
    default: *out = '\0';
    }
}

} // namespace

int date_format_code(const char* value)
{
    return code_of(value, DATE_VALUES, 5, 1);
}

int time_format_code(const char* value)
{
    return code_of(value, TIME_VALUES, 4, 2);
}

// The trailing blank is counted: 8 + 1 or 6 + 1. The year 2024 is stored as 124 and prints one
// column wider.
int date_text_width(int code)
{
    return code == 1 || code == 2 || code == 5 ? 9 : code == 3 || code == 4 ? 7 : 0;
}

int time_text_width(int code)
{
    return code == 1 || code == 3 ? 9 : code == 2 || code == 4 ? 6 : 0;
}

void format_date_time(char* out, const FileEntry& entry)
{
    constexpr size_t DATE_TEXT_MAX = 24;
    // `out` must have room for 24 characters, the terminator included; the time overwrites the
    // date's terminator and gets only the room left.
    int n = date_text(out, DATE_TEXT_MAX, entry);
    time_text(out + n, DATE_TEXT_MAX - static_cast<size_t>(n), entry);
}

} // namespace fh
