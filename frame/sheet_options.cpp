#include "frame/sheet_options.h"

#include <cstring>
#include <new>

#include "console/keyboard.h"
#include "console/printing.h"
#include "frame/host_link.h"
#include "frame/sheet.h"

namespace fh {

char** spec_names = nullptr;
char** spec_values = nullptr;
char** spec_shadows = nullptr;
int spec_count = 0;

namespace {

constexpr char SECTION_SEPARATOR[] = "*..........";
constexpr char GLOBAL_MARK[] = "*GLOBAL*";

struct SpecState {
    char* text = nullptr; // the text space, spec_text_size bytes
    int used = 0;         // bytes of it taken
    bool global = false;  // scanning the first section as a global one
};

SpecState state;

// Stores `length` bytes of `from` and a NUL in the text space; null when
// they do not fit.
char* store(const char* from, int length)
{
    if (state.used + length + 2 > spec_text_size) {
        return nullptr;
    }
    char* at = state.text + state.used;
    memcpy(at, from, static_cast<size_t>(length));
    at[length] = '\0';
    state.used += length + 1;
    return at;
}

bool is_separator_line(const char* line)
{
    return strstr(line, SECTION_SEPARATOR) != nullptr;
}

int value_end(const char* line, int from)
{
    int end = from;
    while (end < line_length && line[end] != ' ' && line[end] != '\0') {
        ++end;
    }
    return end;
}

// Continues value `value` (ending in '&') from the lines after `line`.
bool continue_value(char*& value, int line)
{
    char next[256];
    // The sheet's last line has nothing below it to continue from.
    // A continuation can leave the value empty: then there is no '&' to follow.
    while (*value != '\0' && value[strlen(value) - 1] == '&' && line < sheet_lines) {
        read_sheet_line(next, ++line);
        int start = 1;
        while (start < line_length && next[start] == ' ') {
            ++start;
        }
        int length = value_end(next, start) - start;
        // The value is the last thing stored, so it grows in place.
        value[strlen(value) - 1] = '\0';
        state.used -= 1;
        if (state.used + length + 2 > spec_text_size) {
            return false;
        }
        memcpy(state.text + state.used - 1, next + start, static_cast<size_t>(length));
        state.used += length;
        state.text[state.used - 1] = '\0';
    }
    return true;
}

char* store_shadow(int line, int from, int to)
{
    int shadow = shadow_line_of(line);
    if (shadow == 0) {
        return nullptr;
    }
    char text[256];
    read_sheet_line(text, shadow);
    return store(text + from, to - from);
}

// Takes the specifications of one line; false when they do not fit.
bool take_line(int line)
{
    char text[256];
    read_sheet_line(text, line);
    int i = 1;
    while (i < line_length) {
        const char* eq = static_cast<const char*>(
                memchr(text + i, '=', static_cast<size_t>(line_length - i)));
        if (eq == nullptr) {
            return true;
        }
        if (spec_count >= spec_limit) {
            return false;
        }
        int e = static_cast<int>(eq - text);
        int start = e;
        while (start - 1 > 0 && text[start - 1] != ' ') {
            --start;
        }
        char* name = store(text + start, e - start);
        int end = value_end(text, e + 1);
        char* value = name == nullptr ? nullptr : store(text + e + 1, end - e - 1);
        if (value == nullptr) {
            return false;
        }
        spec_names[spec_count] = name;
        spec_values[spec_count] = value;
        spec_shadows[spec_count] = nullptr;
        ++spec_count;
        if (*value != '\0' && value[strlen(value) - 1] == '&' && !continue_value(value, line)) {
            return false;
        }
        if (shadow_line_of(line) != 0) {
            spec_shadows[spec_count - 1] = store_shadow(line, e + 1, end);
            if (spec_shadows[spec_count - 1] == nullptr) {
                return false;
            }
        }
        i = e + 1;
    }
    return true;
}

// Line number of the separator above `line`, 0 when there is none.
int section_start(int line)
{
    char text[256];
    for (int n = line - 1; n >= 1; --n) {
        read_sheet_line(text, n);
        if (is_separator_line(text)) {
            return n;
        }
    }
    return 0;
}

bool take_section(int first)
{
    char text[256];
    for (int n = first + 1; n <= sheet_lines; ++n) {
        read_sheet_line(text, n);
        if (is_separator_line(text)) {
            return true;
        }
        if (!take_line(n)) {
            return false;
        }
    }
    return true;
}

bool take_global_section()
{
    char text[256];
    for (int n = 1; n <= sheet_lines; ++n) {
        read_sheet_line(text, n);
        if (state.global && strstr(text + 1, GLOBAL_MARK) != nullptr) {
            state.global = false;
        }
        if (is_separator_line(text)) {
            return true;
        }
        if (!take_line(n)) {
            return false;
        }
    }
    return true;
}

// Reports a failed collection. Its result is negative even when nothing was
// stored yet, so a limit of 0 ends the module like any other overflow.
int fail_with(const char* message, int result)
{
    print_text(message);
    print_text("\nPress any key!");
    read_key("");
    return result < 0 ? result : -1;
}

bool reserve()
{
    delete[] state.text;
    delete[] spec_names;
    delete[] spec_values;
    delete[] spec_shadows;
    state = {};
    size_t limit = spec_limit > 0 ? static_cast<size_t>(spec_limit) : 1;
    state.text = new (std::nothrow) char[spec_text_size > 0 ? spec_text_size : 1];
    spec_names = new (std::nothrow) char*[limit];
    spec_values = new (std::nothrow) char*[limit];
    spec_shadows = new (std::nothrow) char*[limit];
    return state.text != nullptr && spec_names != nullptr && spec_values != nullptr &&
           spec_shadows != nullptr;
}

} // namespace

int collect_specifications(int line)
{
    if (!reserve()) {
        return fail_with("\nNot enough memory for specifications!", -1);
    }
    spec_count = 0;
    if (!take_line(line)) {
        return fail_with("\nToo many specifications!", -spec_count);
    }
    int first = section_start(line);
    if (!take_section(first)) {
        return fail_with("\nToo many specifications!", -spec_count);
    }
    if (first == 0) {
        return spec_count;
    }
    int before_global = spec_count;
    state.global = true;
    if (!take_global_section()) {
        return fail_with("\nToo many specifications!", -spec_count);
    }
    if (state.global) {
        spec_count = before_global;
    }
    return spec_count;
}

void upcase_specifications(int count)
{
    for (int i = 0; i < count; ++i) {
        upcase_name(spec_names[i]);
        upcase_name(spec_values[i]);
    }
}

int find_specification(const char* name)
{
    for (int i = 0; i < spec_count; ++i) {
        if (strcmp(spec_names[i], name) != 0) {
            continue;
        }
        if (spec_values[i][0] != '*') {
            return i;
        }
        for (int j = 0; j < spec_count; ++j) {
            if (strcmp(spec_names[j], spec_values[i]) == 0) {
                return j;
            }
        }
        return i;
    }
    return -1;
}

} // namespace fh
