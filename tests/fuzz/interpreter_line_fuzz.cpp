// The interpreter takes its lines from the module and from the user's system
// command line. Any line must come apart without harm; and a COPY line the
// module builds from DOS paths must always stay the built-in COPY with those
// two paths, never reaching a shell, whatever the names hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/interpreter.h"

namespace {

bool has_any(const std::string& text, const char* chars)
{
    return text.find_first_of(chars) != std::string::npos;
}

void check_any_line(const std::string& line)
{
    fh::InterpreterLine parsed;
    if (!fh::interpreter_parse(line.c_str(), parsed)) {
        return;
    }
    for (const std::string* file : {&parsed.input, &parsed.output}) {
        if (has_any(*file, " \t<>")) {
            abort(); // a redirection's file ends at a blank or the next sign
        }
    }
    using Kind = fh::InterpreterLine::Kind;
    if ((parsed.kind == Kind::BUILTIN && parsed.name.empty()) ||
        (parsed.kind == Kind::REFUSED && parsed.refusal.empty()) ||
        (parsed.kind == Kind::HOST && parsed.rest.empty())) {
        abort();
    }
    for (const std::string& word : parsed.words) {
        if (word.empty() || has_any(word, " \t")) {
            abort();
        }
    }
}

// The characters of a DOS path: a name's own, and the separators and
// wildcards a destination may hold.
char path_char(uint8_t byte)
{
    static const std::string_view chars =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()-@^_`{}~\\:.*?";
    return byte >= 0x80 ? static_cast<char>(byte) : chars[byte % chars.size()];
}

void check_copy_line(const uint8_t* data, size_t size)
{
    std::string names[2];
    size_t at = 0;
    for (std::string& name : names) {
        size_t length = at < size ? 1 + data[at++] % 40 : 1;
        for (size_t i = 0; i < length; ++i) {
            name += path_char(at < size ? data[at++] : 'A');
        }
    }
    std::string line = "COPY " + names[0] + " " + names[1] + " > NUL";
    fh::InterpreterLine parsed;
    if (!fh::interpreter_parse(line.c_str(), parsed) || parsed.kind != fh::InterpreterLine::Kind::BUILTIN ||
        parsed.name != "COPY" || parsed.words.size() != 2 || parsed.words[0] != names[0] ||
        parsed.words[1] != names[1] || parsed.output != "NUL" || !parsed.input.empty() || parsed.append) {
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Lines arrive as C strings: a NUL ends one.
    const char* text = reinterpret_cast<const char*>(data);
    check_any_line(std::string(text, strnlen(text, size)));
    check_copy_line(data, size);
    return 0;
}
