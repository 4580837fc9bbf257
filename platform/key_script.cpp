/*
 * Turns key scripts into console bytes, where an extended key is a zero byte followed by its scan
 * code. key_script_decode copies content that is already raw and passes the rest to
 * key_script_parse. The parser walks the text once, sending bracketed names to named_bytes and
 * runs of other text through the CP437 conversion. Nothing is kept between calls.
 */
#include "platform/key_script.h"

#include <algorithm>
#include <cstdlib>

#include "platform/cp437.h"

namespace fh {
namespace {

struct NamedKey {
    const char* name;
    int scan; // extended key scan code, or -1
    int byte; // plain byte when scan is -1
};

constexpr NamedKey NAMED_KEYS[] = {
        {"UP", 72, 0},   {"DOWN", 80, 0},   {"LEFT", 75, 0},   {"RIGHT", 77, 0},
        {"HOME", 71, 0}, {"END", 79, 0},    {"PGUP", 73, 0},   {"PGDN", 81, 0},
        {"INS", 82, 0},  {"DEL", 83, 0},    {"C-END", 117, 0}, {"BTAB", 15, 0},
        {"ESC", -1, 27}, {"ENTER", -1, 13}, {"TAB", -1, 9},    {"BS", -1, 8},
};

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Number of an F-key name such as "F7" (1-10) after `prefix`, else 0.
int function_number(std::string_view name, std::string_view prefix)
{
    if (name.substr(0, prefix.size()) != prefix) {
        return 0;
    }
    std::string_view digits = name.substr(prefix.size());
    // At most two digits reach atoi, so the number cannot overflow; "F" alone or "F1x" gives 0.
    if (digits.empty() || digits.size() > 2 ||
        !std::all_of(digits.begin(), digits.end(), is_digit)) {
        return 0;
    }
    int n = atoi(std::string(digits).c_str());
    return n >= 1 && n <= 10 ? n : 0;
}

// Appends to bytes only when the name matches, so a false return leaves them as they were.
// Matching is case-sensitive.
bool named_bytes(std::string_view name, std::string& bytes)
{
    for (const NamedKey& k : NAMED_KEYS) {
        if (name == k.name) {
            if (k.scan >= 0) {
                bytes += '\0';
                bytes += static_cast<char>(k.scan);
            } else {
                bytes += static_cast<char>(k.byte);
            }
            return true;
        }
    }
    if (int n = function_number(name, "F"); n > 0) {
        bytes += '\0';
        // F1 gives scan code 59 and F10 gives 68.
        bytes += static_cast<char>(58 + n);
        return true;
    }
    // A-F3 gives 106 and A-F10 gives 113; A-F1 and A-F2 match nothing here and end as unknown
    // names.
    if (int n = function_number(name, "A-F"); n >= 3) {
        bytes += '\0';
        bytes += static_cast<char>(103 + n);
        return true;
    }
    if (name.size() == 3 && name.substr(0, 2) == "C-" && name[2] >= 'A' && name[2] <= 'Z') {
        bytes += static_cast<char>(name[2] - 'A' + 1);
        return true;
    }
    // One to three digits: <#65> gives one byte, 65, while <#256> falls through to false.
    if (name.size() >= 2 && name.size() <= 4 && name[0] == '#' &&
        std::all_of(name.begin() + 1, name.end(), is_digit)) {
        int n = atoi(std::string(name.substr(1)).c_str());
        if (n <= 255) {
            bytes += static_cast<char>(n);
            return true;
        }
    }
    return false;
}

// A literal tab also makes the content raw, so a script has to write <TAB>. The unsigned cast
// keeps UTF-8 bytes above 127 from comparing as negative where char is signed.
bool is_raw(std::string_view content)
{
    return std::any_of(content.begin(), content.end(), [](char c) {
        auto b = static_cast<unsigned char>(c);
        return b < 32 && b != '\n' && b != '\r';
    });
}

} // namespace

// On failure, bytes keeps what was converted before the bad spot; on success, error is left
// untouched.
bool key_script_parse(std::string_view text, std::string& bytes, std::string& error)
{
    bytes.clear();
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\n') {
            ++i;
        } else if (c == '<' && i + 1 < text.size() && text[i + 1] == '<') {
            // This test has to come before the name branch, which would take the second '<' as
            // part of a name.
            bytes += '<';
            i += 2;
        } else if (c == '<') {
            size_t close = text.find('>', i);
            if (close == std::string_view::npos) {
                error = "unclosed key name at \"" + std::string(text.substr(i, 12)) + "\"";
                return false;
            }
            std::string_view name = text.substr(i + 1, close - i - 1);
            if (!named_bytes(name, bytes)) {
                error = "unknown key name <" + std::string(name) + ">";
                return false;
            }
            i = close + 1;
        } else {
            size_t end = text.find_first_of("<\n", i);
            std::string_view literal =
                    text.substr(i, end == std::string_view::npos ? end : end - i);
            std::string converted;
            if (!utf8_to_cp437(literal, converted)) {
                error = "a character of \"" + std::string(literal) + "\" has no PC character";
                return false;
            }
            bytes += converted;
            // Advances by the UTF-8 length, not the converted one: an é takes two bytes of text
            // but gives one CP437 byte.
            i += literal.size();
        }
    }
    return true;
}

bool key_script_decode(std::string_view content, std::string& bytes, std::string& error)
{
    if (is_raw(content)) {
        bytes = content;
        return true;
    }
    return key_script_parse(content, bytes, error);
}

} // namespace fh
