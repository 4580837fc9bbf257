/*
 * Reads the files named by options and turns their bytes into values for HostOptions.
 * option_file_read fetches a whole file up to a size limit, and the parse functions then work on
 * the bytes alone, without touching the file system. They return false with a message in `error`
 * that does not name the file; those that go line by line through each_line begin it with the line
 * number. printable makes arbitrary text fit to show on a terminal.
 */
#include "host/option_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/host_arena.h"
#include "platform/cp437.h"

namespace fh {
namespace {

// The most asked for in one read, so the buffer grows with what arrives instead of being sized by
// the limit at once.
constexpr size_t READ_CHUNK = 64u << 10;

// Closes the descriptor however the read ends.
struct Descriptor {
    // Negative when the open failed; the destructor then has nothing to close.
    int fd;

    ~Descriptor()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// The length of the printable UTF-8 character at the start of `text`, or 0
// when it starts with a control character or with bytes that are not one.
size_t printable_length(std::string_view text)
{
    // `text` must not be empty: the first byte is read without a check.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x20 || lead == 0x7f) {
        return 0;
    }
    if (lead < 0x80) {
        return 1;
    }
    // The lead byte tells the length. A continuation byte, 0x80 to 0xBF, cannot start a character
    // and gives 0.
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length) {
        return 0;
    }
    // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    char32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (byte(i) & 0x3F);
    }
    // Indexed by length: the smallest code that needs that many bytes. C0 AF decodes to 0x2F,
    // below 0x80, and is refused as overlong.
    constexpr char32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    bool overlong = code < SMALLEST[length];
    bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    bool c1_control = code < 0xA0; // a terminal takes U+009B for CSI
    return overlong || surrogate || c1_control || code > 0x10FFFF ? 0 : length;
}

// The text lines of `bytes` as std::getline gives them: split at line
// feeds, a last line without one counted when it is not empty.
template <typename Each> bool each_line(std::string_view bytes, Each each)
{
    size_t start = 0;
    for (int n = 1; start < bytes.size(); ++n) {
        // Without a further line feed find returns npos, and the minimum makes the line end with
        // the bytes.
        size_t end = std::min(bytes.find('\n', start), bytes.size());
        if (!each(bytes.substr(start, end - start), n)) {
            return false;
        }
        // Steps over the line feed. "a\n" therefore gives one line and "a\n\nb" three, the second
        // one empty.
        start = end + 1;
    }
    return true;
}

std::string_view trimmed(std::string_view line)
{
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last + 1 - first);
}

} // namespace

bool option_file_read(const std::string& path, size_t limit, std::string& bytes, std::string& error)
{
    // Told by its name before it is opened: opening a device can block or
    // act (a tape, a serial line, a watchdog).
    struct stat st {};

    if (stat(path.c_str(), &st) != 0) {
        error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = path + " is a directory, not a file";
        return false;
    }
    // Pipes are let through beside regular files, so a shell's process substitution can serve as
    // an option file.
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        error = path + " is a device, not a file";
        return false;
    }
    Descriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};

    struct stat opened {};

    if (file.fd < 0 || fstat(file.fd, &opened) != 0) {
        error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    // Same device and inode means the checks made on the name also hold for the file that is now
    // open.
    if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        error = path + " was replaced while it was opened";
        return false;
    }
    std::string too_large = path + " holds more than " + std::to_string(limit) + " bytes";
    // An early refusal for regular files only. A pipe has no size to go by and a file can still
    // grow, so the loop below counts as well.
    if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > limit) {
        error = too_large;
        return false;
    }
    bytes.clear();
    for (;;) {
        // With a limit of 10 the first read asks for 11 bytes. If 11 arrive, the next turn refuses
        // them; if 10 arrive, the next turn asks for one more and finds the end. At least one byte
        // is always asked for, so a result of 0 can only mean the end.
        size_t had = bytes.size();
        if (had > limit) {
            error = too_large;
            return false;
        }
        // One byte past the limit tells a file of the limit from a larger one.
        bytes.resize(had + std::min(READ_CHUNK, limit + 1 - had));
        ssize_t n = read(file.fd, bytes.data() + had, bytes.size() - had);
        if (n < 0 && errno != EINTR) {
            error = "cannot read " + path + ": " + strerror(errno);
            return false;
        }
        // Cuts the buffer back to what was read. An interrupted read counts as 0 bytes here and is
        // repeated, as only n == 0 ends the loop.
        bytes.resize(had + static_cast<size_t>(std::max<ssize_t>(n, 0)));
        if (n == 0) {
            return true;
        }
    }
}

std::string printable(std::string_view text)
{
    std::string out;
    while (!text.empty()) {
        size_t length = printable_length(text);
        if (length > 0) {
            out.append(text.substr(0, length));
        } else {
            // Room for a backslash, 'x', two digits and the NUL.
            char escaped[5];
            snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(text[0]));
            out += escaped;
            // Only the offending byte is skipped, so a valid character right after it is still
            // shown as it is.
            length = 1;
        }
        text.remove_prefix(length);
    }
    return out;
}

bool parse_sheet(std::string_view bytes, std::vector<std::string>& lines,
                 std::vector<int>& unmapped, std::string& error)
{
    // 254, because the first byte of each sheet line is not text.
    constexpr size_t LONGEST = HOST_LINE_LENGTH - 1;
    lines.clear();
    unmapped.clear();
    return each_line(bytes, [&](std::string_view raw, int n) {
        if (n > HOST_MAX_SHEET_LINES) {
            error = std::to_string(n) + ": more than " + std::to_string(HOST_MAX_SHEET_LINES) +
                    " lines; a sheet holds no more";
            return false;
        }
        // One carriage return is dropped, so files with CR LF line ends read the same.
        std::string line(raw.substr(0, raw.size() - (raw.ends_with('\r') ? 1 : 0)));
        // A tab becomes a single blank; it is not widened to a tab stop.
        std::replace(line.begin(), line.end(), '\t', ' ');
        std::string text;
        if (!utf8_to_cp437(line, text)) {
            // Not an error: the line is still kept, and its number is noted for the caller.
            unmapped.push_back(n);
        }
        // Measured after the conversion, so characters count and not UTF-8 bytes: 254 times "é" is
        // 508 bytes in the file and still fits.
        if (text.size() > LONGEST) {
            error = std::to_string(n) + ": line of " + std::to_string(text.size()) +
                    " characters; a sheet line holds " + std::to_string(LONGEST);
            return false;
        }
        lines.push_back(std::move(text));
        return true;
    });
}

bool parse_colour_table(std::string_view bytes, std::vector<uint8_t>& table, std::string& error)
{
    constexpr size_t COLOURS = 256;
    auto blank = [](char c) { return isspace(static_cast<unsigned char>(c)) != 0; };
    table.clear();
    for (auto at = bytes.begin(); at != bytes.end();) {
        auto start = std::find_if_not(at, bytes.end(), blank);
        at = std::find_if(start, bytes.end(), blank);
        // True only when nothing but white space was left, so an item is never empty.
        if (start == at) {
            break;
        }
        std::string item(start, at);
        char* end = nullptr;
        // Base 16 takes "1F" and "0x1F" alike. `end` must reach the end of the item, which refuses
        // "1G", and a number too large for long comes back as LONG_MAX and fails the range check.
        long v = strtol(item.c_str(), &end, 16);
        if (*end != '\0' || v < 0 || v > 255) {
            error = "\"" + item + "\" is not a hexadecimal attribute byte";
            return false;
        }
        // Tested before the push, so the 257th item is refused and the table never grows past 256.
        if (table.size() == COLOURS) {
            error = "holds more than " + std::to_string(COLOURS) + " attributes";
            return false;
        }
        table.push_back(static_cast<uint8_t>(v));
    }
    // An empty file is refused too; only leaving the table out altogether selects the default
    // colours.
    if (table.size() != COLOURS) {
        error = "holds " + std::to_string(table.size()) + " attributes, not " +
                std::to_string(COLOURS);
        return false;
    }
    return true;
}

bool parse_drive(std::string_view text, std::pair<char, std::string>& drive)
{
    // The size is tested first, since two characters are read by index. At least one character
    // must follow the '='; whether the directory exists is not looked at.
    if (text.size() < 3 || text[1] != '=' || !isalpha(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    // "d=/data" gives 'D' and "/data".
    drive = {static_cast<char>(toupper(static_cast<unsigned char>(text[0]))),
             std::string(text.substr(2))};
    return true;
}

bool parse_drives_file(std::string_view bytes, std::vector<std::pair<char, std::string>>& drives,
                       std::string& error)
{
    drives.clear();
    return each_line(bytes, [&](std::string_view raw, int n) {
        std::string_view line = trimmed(raw);
        // Tested after trimming, so an indented '#' starts a comment as well. Skipped lines still
        // count in the line numbers.
        if (line.empty() || line[0] == '#') {
            return true;
        }
        std::pair<char, std::string> drive;
        if (!parse_drive(line, drive)) {
            error = std::to_string(n) + ": expected L=DIR, not \"" + std::string(line) + "\"";
            return false;
        }
        // Entries keep the order of the file, and a letter given twice stays in the list twice.
        drives.push_back(std::move(drive));
        return true;
    });
}

} // namespace fh
