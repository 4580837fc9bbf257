// tavik's option files (--sheet, --colour-table, --drives-file, --keys-file)
// hold whatever the user's files hold. Each parser must take any bytes: what
// it accepts must be what tavik can build an arena from, what it refuses it
// must say why, and nothing of it, shown back in a message, may reach the
// terminal as a control byte or as bytes that are not UTF-8.
//
// Input: the bytes of one file, given to every parser in turn.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_arena.h"
#include "host/option_files.h"
#include "platform/key_script.h"

namespace {

// A message as tavik prints it must be UTF-8 without a control character:
// checked by the C library's own decoder, not by the code under test.
void check_printable(std::string_view message)
{
    std::string shown = fh::printable(message);
    std::mbstate_t state{};
    const char* at = shown.data();
    const char* end = at + shown.size();
    while (at < end) {
        wchar_t c = 0;
        size_t n = std::mbrtowc(&c, at, static_cast<size_t>(end - at), &state);
        if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || c < 0x20 ||
            (c >= 0x7f && c < 0xa0)) {
            abort();
        }
        at += n;
    }
    // Printable text stays as it was.
    if (shown.find('\\') == std::string::npos && shown != message) {
        abort();
    }
}

void check_refusal(bool accepted, const std::string& error)
{
    if (!accepted && error.empty()) {
        abort(); // tavik would refuse the file without saying why
    }
    check_printable(error);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setlocale(LC_CTYPE, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_printable(bytes);

    std::vector<std::string> lines;
    std::vector<int> unmapped;
    std::string error;
    bool sheet = fh::parse_sheet(bytes, lines, unmapped, error);
    check_refusal(sheet, error);
    if (sheet) {
        if (lines.size() > static_cast<size_t>(fh::HOST_MAX_SHEET_LINES)) {
            abort();
        }
        for (const std::string& line : lines) {
            if (line.size() > static_cast<size_t>(fh::HOST_LINE_LENGTH - 1)) {
                abort();
            }
        }
    }

    std::vector<uint8_t> table;
    error.clear();
    bool colours = fh::parse_colour_table(bytes, table, error);
    check_refusal(colours, error);
    if (colours && table.size() != 256) {
        abort();
    }

    std::vector<std::pair<char, std::string>> drives;
    error.clear();
    bool mounted = fh::parse_drives_file(bytes, drives, error);
    check_refusal(mounted, error);
    for (const auto& [letter, dir] : drives) {
        if (letter < 'A' || letter > 'Z' || dir.empty()) {
            abort();
        }
    }

    std::string keys;
    error.clear();
    check_refusal(fh::key_script_decode(bytes, keys, error), error);
    return 0;
}
