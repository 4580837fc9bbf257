/*
 * Moves text between C strings and the host's sheet, a flat block in which line n, counted from 1,
 * starts at (n - 1) * line_length. The remaining functions cut the activated line into words, look
 * up system parameters and upper-case names, working in place or in buffers the caller supplies.
 */
#include "frame/sheet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/keyboard.h"
#include "console/printing.h"
#include "frame/host_link.h"

namespace fh {

char activated_line_text[256];
char* command_words[SHEET_MAX_WORDS];
int command_word_count = 0;

namespace {

constexpr unsigned char WORDS_MARK = 254;

bool is_separator(char c)
{
    return c == ' ' || c == ',';
}

} // namespace

void read_sheet_line(char* buffer, int line)
{
    const char* from = sheet + static_cast<long>(line - 1) * line_length;
    int i = 0;
    for (; i < line_length && from[i] != '\0'; ++i) {
        buffer[i] = from[i];
    }
    // Clears from the stop to position line_length inclusive: with length 80 and a NUL at 30, that
    // is 51 bytes.
    memset(buffer + i, 0, static_cast<size_t>(line_length - i + 1));
}

void write_sheet_line(const char* text, int line, int column)
{
    if (line < 1 || line > sheet_lines + extra_lines) {
        snprintf(message_buffer, sizeof message_buffer, "\nLine number error! (%u)",
                 static_cast<unsigned>(line));
        print_text(message_buffer);
        print_text("\nPress any key!");
        read_key("");
        return;
    }
    // Column must not exceed line_length, or the difference turns into a huge size. No NUL is
    // written, so the sheet keeps its old characters behind a short text.
    size_t n = strnlen(text, static_cast<size_t>(line_length - column));
    memcpy(sheet + static_cast<long>(line - 1) * line_length + column, text, n);
}

int split_words(char* text, char** words, int max_words)
{
    int count = 0;
    bool in_word = false;
    for (char* p = text; *p != '\0'; ++p) {
        if (!is_separator(*p)) {
            if (!in_word) {
                words[count] = p;
                in_word = true;
            }
        } else if (in_word) {
            *p = '\0';
            in_word = false;
            // The words beyond the limit stay unsplit in the text.
            if (++count == max_words) {
                return count;
            }
        }
    }
    return count + (in_word ? 1 : 0);
}

void split_command_words()
{
    char* mark = strchr(activated_line_text, static_cast<char>(WORDS_MARK));
    // Without the mark, the split starts behind the control column.
    char* start = mark != nullptr ? mark + 1 : activated_line_text + 1;
    int words = split_words(start, command_words, SHEET_MAX_WORDS);
    command_word_count = words;
    for (int i = 0; i < words; ++i) {
        // Only a "/" standing alone ends the command words; "/X" counts as one.
        if (strcmp(command_words[i], "/") == 0) {
            command_word_count = i;
            break;
        }
    }
}

int find_system_parameter(const char* name, char* value)
{
    char key[32];
    // The "=" in the key keeps a name from matching a longer one that begins with it.
    snprintf(key, sizeof key, "%.22s=", name);
    const char* at = strstr(system_parameters, key);
    if (at == nullptr) {
        return 0;
    }
    at += strlen(key);
    size_t n = std::min<size_t>(strcspn(at, "\n"), SHEET_PARAMETER_MAX);
    memcpy(value, at, n);
    value[n] = '\0';
    return 1;
}

int upcase_name(char* text)
{
    // Unsigned, because codes above 127 would be negative in a signed char and match none of the
    // cases.
    for (auto* p = reinterpret_cast<unsigned char*>(text); *p != 0; ++p) {
        switch (*p) {
        case 134: *p = 143; break; // å
        case 132: *p = 142; break; // ä
        case 148: *p = 153; break; // ö
        default:
            if (*p >= 'a' && *p <= 'z') {
                *p = static_cast<unsigned char>(*p - 'a' + 'A');
            }
        }
    }
    return 1;
}

} // namespace fh
