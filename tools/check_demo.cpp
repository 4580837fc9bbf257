// Checks a demo tree made by `fhsamples demo` byte by byte against the
// layouts the module's readers expect: magic texts at their offsets, header
// numbers, record sizes, dates and permissions. The expected values are
// written out by hand from the layouts, not computed by the writer's code.
//
// Usage: fhsamples_check DIR [--zip]   (--zip: the archive must be there)
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

using namespace std::string_view_literals;

namespace {

// `found` needs a case for each kind. `expected` has three forms: raw text, a decimal for F64 and
// a whole number for the rest, so a new kind with fractions needs its own branch there too.
enum class Kind {
    TEXT,      // the bytes at `offset` equal `text`
    U16,       // a little-endian 16-bit number at `offset`
    I32,       // a little-endian 32-bit number at `offset`
    F64,       // a little-endian IEEE double at `offset`
    SIZE,      // the file's size
    YEAR,      // the local year of its modification time
    SECOND,    // the second of its modification time
    READ_ONLY, // 1 when nobody may write it
};

// `text` is a view, so the bytes behind it must outlive the check; the rows below pass string
// literals, which last for the whole run. `number` is a double so that one field can hold the
// fractions as well as the integers, which are small enough to be exact.
struct Check {
    const char* path;
    Kind kind;
    long offset;
    std::string_view text;
    double number;
};

// Text with a zero byte in it has to come as a ""sv literal. A plain literal is measured up to its
// first zero, so "\0SURVEY.QDA " would become an empty text, and an empty text matches any file
// that exists.
Check text(const char* path, long offset, std::string_view expected)
{
    return {path, Kind::TEXT, offset, expected, 0};
}

Check number(const char* path, Kind kind, long offset, double expected)
{
    return {path, kind, offset, {}, expected};
}

// The fact concerns the file as a whole, so the offset is unused and appears as "@0" in a failure
// message.
Check fact(const char* path, Kind kind, double expected)
{
    return {path, kind, 0, {}, expected};
}

// Sizes are left as sums so that the layout can be read from them. In CORR.MAT three 128-byte
// records end at 384 and three 8-byte column labels at 408. Then come the rows, a label followed
// by the lower triangle: AGE at 408 with 1 at 416, SEX at 424 with 0.12 at 432, INCOME at 448 with
// -0.45 at 456. The total is 384 + 24 + 24 + 48 = 480.
const std::vector<Check> CHECKS = {
        // Saved sheets: 101-byte header record, then one record per line with its control column.
        text("SHEETS/SALES.EDT", 0, "TAVIK61ED 101 "),
        text("SHEETS/SALES.EDT", 101, " SAVE SALES / Figures for May "),
        text("SHEETS/SALES.EDT", 202, " MONTH=MAY "),
        fact("SHEETS/SALES.EDT", Kind::SIZE, 4 * 101),
        text("SHEETS/BUDGET.EDT", 102, "save BUDGET / Budget 1995, first draft "),
        text("SHEETS/REPORT.EDT", 102, "Save REPORT / F\x94rs\x84ljning per m\x86nad"),
        text("SHEETS/NOSLASH.EDT", 102, "SAVE NOSLASH without a title "),
        text("SHEETS/X.EDT", 0, "Not a saved sheet.\r\n"),
        // Data files: header numbers at 30, 32, 34; field records of 32 bytes from 64.
        text("DATA/SURVEY.QDA", 0, "TAVIK 61B DATA"),
        number("DATA/SURVEY.QDA", Kind::I32, 26, 12),
        number("DATA/SURVEY.QDA", Kind::U16, 30, 3),
        number("DATA/SURVEY.QDA", Kind::U16, 32, 32),
        number("DATA/SURVEY.QDA", Kind::I32, 34, 64),
        text("DATA/SURVEY.QDA", 64, "AGE             \0A"sv),
        text("DATA/SURVEY.QDA", 96, "SEX             \0X"sv),
        text("DATA/SURVEY.QDA", 128, "INCOME          \0-"sv),
        number("DATA/SURVEY.QDA", Kind::F64, 160, 11),
        number("DATA/SURVEY.QDA", Kind::F64, 168, 12),
        fact("DATA/SURVEY.QDA", Kind::SIZE, 64 + 3 * 32 + 12 * 3 * 8),
        text("DATA/CENSUS.QDA", 64 + 4 * 32, "NET  MIGRATION  \0"sv),
        number("DATA/NOFIELDS.QDA", Kind::U16, 30, 0),
        fact("DATA/NOFIELDS.QDA", Kind::SIZE, 256),
        text("DATA/SHORT.QDA", 0, "TAVIK 61B DATA"),
        fact("DATA/SHORT.QDA", Kind::SIZE, 200),
        // Matrix files: 128-byte header and text records, then labels and rows unaligned.
        text("MATRICES/CORR.MAT", 0, "MATRIX61D 3 3 2 8 8 10 "),
        text("MATRICES/CORR.MAT", 127, "\0SURVEY.QDA "sv),
        text("MATRICES/CORR.MAT", 255, "\0CORRELATIONS "sv),
        text("MATRICES/CORR.MAT", 384, "AGE     SEX     INCOME  AGE     "),
        number("MATRICES/CORR.MAT", Kind::F64, 416, 1),
        text("MATRICES/CORR.MAT", 424, "SEX     "),
        number("MATRICES/CORR.MAT", Kind::F64, 432, 0.12),
        number("MATRICES/CORR.MAT", Kind::F64, 456, -0.45),
        fact("MATRICES/CORR.MAT", Kind::SIZE, 3 * 128 + 3 * 8 + 3 * 8 + 6 * 8),
        text("MATRICES/TABLE.MAT", 0, "MATRIX61D 2 2 1 8 8 0 "),
        text("MATRICES/TABLE.MAT", 256, "C1      C2      R1      "),
        number("MATRICES/TABLE.MAT", Kind::F64, 288, 20),
        number("MATRICES/TABLE.MAT", Kind::F64, 304, 300),
        text("MATRICES/DIAG.M", 0, "MATRIX61D 3 3 1 8 8 20 "),
        number("MATRICES/DIAG.M", Kind::F64, 320, 8),
        fact("MATRICES/DIAG.M", Kind::SIZE, 2 * 128 + 3 * 8 + 3 * (8 + 8)),
        fact("MATRICES/BIG.MAT", Kind::SIZE, 2 * 128 + 90 * 8 + 91 * (8 + 90 * 8)),
        text("MATRICES/TOOBIG.MAT", 0, "MATRIX61D 100 82 "),
        text("MATRICES/OLD.MAT", 0, "MATRIX61 2 2 "),
        // Graphics files: the mode alone, or the mark and mode, width, height.
        number("PICTURES/VGA.SPX", Kind::U16, 0, 18),
        number("PICTURES/CGA.SPX", Kind::U16, 0, 13),
        number("PICTURES/UNKNOWN.SPX", Kind::U16, 0, 7),
        number("PICTURES/EGA.SPX", Kind::U16, 0, 0x82A5),
        number("PICTURES/EGA.SPX", Kind::U16, 2, 16),
        number("PICTURES/EGA.SPX", Kind::U16, 4, 640),
        number("PICTURES/EGA.SPX", Kind::U16, 6, 350),
        number("PICTURES/ODD.SPX", Kind::U16, 2, 19),
        fact("PICTURES/PHOTO.SPX", Kind::SIZE, 8 + 480 * 320),
        fact("PICTURES/TINY.SPX", Kind::SIZE, 3),
        // Drovo families: 22-byte head, 18-byte member records, then the members.
        text("TUTOR/MYFAM.TUT", 0, "TAVIK 61B DROVOS@ 0003"),
        number("TUTOR/MYFAM.TUT", Kind::U16, 22, 6),
        text("TUTOR/MYFAM.TUT", 24, "START           "),
        text("TUTOR/MYFAM.TUT", 42, "MENU            "),
        text("TUTOR/MYFAM.TUT", 60, "EXIT            START\rMENU\rEXIT\r"),
        fact("TUTOR/MYFAM.TUT", Kind::SIZE, 22 + 3 * 18 + 6 + 5 + 5),
        text("TUTOR/BLANKCNT.TUT", 17, "     "),
        text("TUTOR/LONGMEM.TUT", 24, "ABCDEFGHIJKLMNOP\x06\0SHORT"sv),
        fact("TUTOR/TINY.TUT", Kind::SIZE, 20),
        text("TUTOR/SINGLE.TUT", 0, "\x01TMShow the data files@FH *.QDA\r\x01TD1@"),
        // The tree around them.
        fact("EMPTY.TXT", Kind::SIZE, 0),
        fact("DATA/RAW/BIGFILE.DAT", Kind::SIZE, 1000000),
        fact("ARCHIVE/FROZEN.TXT", Kind::READ_ONLY, 1),
        fact("SHEETS/SALES.EDT", Kind::READ_ONLY, 0),
        fact("ARCHIVE/Y1994/DOSEPOCH.TXT", Kind::YEAR, 1980),
        text("ARCHIVE/NAMES.ZIP", 0, "PK\x03\x04"),
        text("ARCHIVE/TOOLS.LZH", 2, "-lh0-"),
        fact("DATA/CENSUS.QDA", Kind::YEAR, 1999),
        fact("SHEETS/NOSLASH.EDT", Kind::YEAR, 2000),
        fact("FUTURE.TXT", Kind::YEAR, 2031),
        fact("ODDSEC.TXT", Kind::SECOND, 17),
        fact("DATA/RAW", Kind::YEAR, 1991),
        fact("ARCHIVE/Y1994", Kind::YEAR, 1994),
        fact("DATA/.hidden", Kind::READ_ONLY, 0),
        fact("Quarterly report for the board.txt", Kind::READ_ONLY, 0),
        fact("MixedCase.Txt", Kind::READ_ONLY, 0),
};

// Kept out of CHECKS because --zip decides whether this file should exist at all; `main` tests it
// on its own. The text is the signature that opens a zip local file header.
const Check ARCHIVE = text("ARCHIVE/BACKUP.ZIP", 0, "PK\x03\x04");

// Names in the tree that stand for Linux names, not DOS names.
const std::set<std::string> NOT_DOS_NAMES = {"Quarterly report for the board.txt", "MixedCase.Txt",
                                             ".hidden"};

// Returns fewer than `length` bytes when the file ends early: gcount says how many the read
// delivered, and the resize drops the rest of the zero-filled buffer. Without that, a truncated
// file would seem to hold zeros.
std::string read_bytes(const std::filesystem::path& path, long offset, size_t length)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(offset);
    std::string bytes(length, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(length));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

uint64_t little_endian(const std::string& bytes)
{
    uint64_t value = 0;
    // Starts at the last byte, the most significant one. The bytes A5 82 give 0x82 first, then
    // 0x82 << 8 | 0xA5 = 0x82A5, or 33445. The cast to uint8_t stops a byte of 0x80 or more from
    // being sign-extended over the bits already collected.
    for (size_t i = bytes.size(); i-- > 0;) {
        value = value << 8 | static_cast<uint8_t>(bytes[i]);
    }
    return value;
}

// Uses the local time zone because the expected years and seconds are local; in UTC, a date such
// as 1 January 2000 at 00:00 could fall in the year before.
std::tm local_mtime(const std::filesystem::path& path)
{
    struct stat st {};

    ::stat(path.c_str(), &st);
    std::tm tm{};
    localtime_r(&st.st_mtime, &tm);
    return tm;
}

// What the check finds, in the form of its expectation.
std::string found(const std::filesystem::path& path, const Check& c)
{
    struct stat st {};

    // Each case yields a string of the same form as `expected` builds for that kind, so the two
    // can be compared and printed without knowing the kind.
    switch (c.kind) {
    case Kind::TEXT: return read_bytes(path, c.offset, c.text.size());
    case Kind::U16: return std::to_string(little_endian(read_bytes(path, c.offset, 2)));
    case Kind::I32:
        // The cast to 32 bits restores the sign: the bytes FF FF FF FF are read as 4294967295 and
        // become -1.
        return std::to_string(static_cast<int32_t>(little_endian(read_bytes(path, c.offset, 4))));
    case Kind::F64:
        // The eight bytes are reinterpreted as a double, not converted. to_string then writes six
        // decimals, so -0.45 becomes "-0.450000" on both sides.
        return std::to_string(std::bit_cast<double>(little_endian(read_bytes(path, c.offset, 8))));
    case Kind::SIZE: return std::to_string(std::filesystem::file_size(path));
    case Kind::YEAR: return std::to_string(local_mtime(path).tm_year + 1900);
    case Kind::SECOND: return std::to_string(local_mtime(path).tm_sec);
    case Kind::READ_ONLY:
        ::stat(path.c_str(), &st);
        // 0222 covers the write bits of owner, group and others. Mode 0444 leaves none of them and
        // gives 1; mode 0644 leaves 0200 and gives 0.
        return std::to_string((st.st_mode & 0222) == 0 ? 1 : 0);
    }
    // Reached only for a value outside the enumeration, since every enumerator returns above.
    return {};
}

std::string expected(const Check& c)
{
    if (c.kind == Kind::TEXT) {
        return std::string(c.text);
    }
    if (c.kind == Kind::F64) {
        return std::to_string(c.number);
    }
    // The double must lose its fraction before it is printed: 404 has to become "404", as a file
    // size does in `found`, and not "404.000000".
    return std::to_string(static_cast<long long>(c.number));
}

// Makes code page 437 bytes and control characters visible in the messages, for example 0x94 as
// \x94. The loop variable is unsigned because isprint is undefined for negative values and %02X
// would print a negative char with leading FFs.
std::string printable(const std::string& bytes)
{
    std::string out;
    for (unsigned char ch : bytes) {
        if (std::isprint(ch)) {
            out += static_cast<char>(ch);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", ch);
            out += hex;
        }
    }
    return out;
}

bool run_check(const std::filesystem::path& root, const Check& c)
{
    std::filesystem::path path = root / c.path;
    // Existence is tested first because file_size throws for a missing file and the stat calls in
    // `found` rely on the path being there. It also makes a row such as the one for MixedCase.Txt
    // a test that the file was created.
    if (!std::filesystem::exists(path)) {
        std::cerr << c.path << ": missing\n";
        return false;
    }
    std::string want = expected(c), got = found(path, c);
    if (want != got) {
        std::cerr << c.path << " @" << c.offset << ": expected \"" << printable(want)
                  << "\", found \"" << printable(got) << "\"\n";
        return false;
    }
    return true;
}

bool is_upper_8_3(const std::string& name)
{
    size_t dot = name.find('.');
    // The split is at the first dot, so a second dot lands in the extension, where `dos_char`
    // refuses it: A.B.C gives "A" and "B.C" and fails. Without a dot, substr takes the whole name
    // and the extension stays empty, which is how directory names like Y1994 pass. A dot name has
    // an empty base and fails.
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    // Narrower than DOS itself: just capitals, digits, underscore and hyphen, the characters the
    // tree needs.
    auto dos_char = [](unsigned char ch) {
        return std::isupper(ch) || std::isdigit(ch) || ch == '_' || ch == '-';
    };
    auto all_dos = [&](const std::string& s) {
        for (unsigned char ch : s) {
            if (!dos_char(ch)) {
                return false;
            }
        }
        return true;
    };
    return !base.empty() && base.size() <= 8 && ext.size() <= 3 && all_dos(base) && all_dos(ext);
}

// Every other name is an upper-case 8.3 name; a leftover temporary file
// (a dot name) fails here too.
int check_names(const std::filesystem::path& root)
{
    int failures = 0;
    // The walk covers directories as well as files, at any depth, and compares the last part of
    // the path alone; an entry in NOT_DOS_NAMES is therefore accepted wherever it occurs.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::string name = entry.path().filename().string();
        if (!NOT_DOS_NAMES.count(name) && !is_upper_8_3(name)) {
            std::cerr << entry.path().string() << ": not an upper-case 8.3 name\n";
            ++failures;
        }
    }
    return failures;
}

} // namespace

int main(int argc, char** argv)
{
    // Exit status 2 means wrong usage, which keeps it apart from 1 for a tree that failed and 0
    // for one that passed.
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--zip") != 0)) {
        std::cerr << "usage: fhsamples_check DIR [--zip]\n";
        return 2;
    }
    std::filesystem::path root(argv[1]);
    int failures = check_names(root);
    for (const Check& c : CHECKS) {
        failures += run_check(root, c) ? 0 : 1;
    }
    // The archive is tested both ways: with --zip it must be present and start with its signature,
    // without the option its mere presence counts as a failure.
    if (argc == 3) {
        failures += run_check(root, ARCHIVE) ? 0 : 1;
    } else if (std::filesystem::exists(root / ARCHIVE.path)) {
        std::cerr << ARCHIVE.path << ": made without zip\n";
        ++failures;
    }
    // The extra one is the archive test, which runs in one of its two forms. Bad names add to the
    // failures but not to the number of checks.
    std::cout << CHECKS.size() + 1 << " checks, " << failures << " failed\n";
    return failures == 0 ? 0 : 1;
}
