// The files tavik takes its options from, and the words it shows back in
// its messages. Each file is read whole within a size limit of its own and
// then parsed from its bytes alone, so that the parsers can be fuzzed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fh {

// The most bytes each option file may hold (README and tavik --help). A
// sheet of the most lines, each of the most characters, three bytes a
// character in UTF-8, fits with room to spare.
constexpr size_t SHEET_FILE_MAX = 2u << 20;
constexpr size_t COLOUR_TABLE_FILE_MAX = 64u << 10;
constexpr size_t DRIVES_FILE_MAX = 64u << 10;
constexpr size_t KEYS_FILE_MAX = 1u << 20;

// Reads the file at `path` whole: a regular file or a pipe of at most
// `limit` bytes, never holding more than that. False with `error` set for
// a file that cannot be read, a directory, a device, or one that is larger.
bool option_file_read(const std::string& path, size_t limit, std::string& bytes,
                      std::string& error);

// `text` as it may be shown on a terminal: printable UTF-8 as itself, every
// control character (C0, DEL, C1) and every byte that is not part of a
// UTF-8 character as \xNN.
std::string printable(std::string_view text);

// A sheet file: one sheet line per text line, UTF-8, a CR before the line
// feed dropped, tabs as spaces. `lines` gets each line in CP437;
// `unmapped` the numbers (from 1) of those with characters the code page
// lacks, read as '?'. False with `error` set ("N: ..." for line N) for a
// line longer than a sheet line or more lines than a sheet holds.
bool parse_sheet(std::string_view bytes, std::vector<std::string>& lines,
                 std::vector<int>& unmapped, std::string& error);
// A colour table: exactly 256 hexadecimal attribute bytes separated by
// white space.
bool parse_colour_table(std::string_view bytes, std::vector<uint8_t>& table, std::string& error);
// One drive, L=DIR: the letter upper-cased and the directory; false when
// `text` is not one.
bool parse_drive(std::string_view text, std::pair<char, std::string>& drive);
// A drives file: lines L=DIR, blank lines and lines starting with '#'
// skipped, blanks around a line ignored; an error names its line as above.
bool parse_drives_file(std::string_view bytes, std::vector<std::pair<char, std::string>>& drives,
                       std::string& error);

} // namespace fh
