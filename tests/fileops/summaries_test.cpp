/*
 * Checks make_summary, which turns a file into one line of text inside a blank 256-character
 * buffer, and squeeze_blanks, which tidies such text. Free functions build the bytes of each kind
 * of file, a marked header first and its records after it. The fixture writes them to temp_dir,
 * runs make_summary over a FileEntry and hands back the trimmed text together with the entry's
 * type. The type counts as much as the text: a file refused as data, matrix or graphics comes back
 * as FT_TEXT. Many rows share one file name, so each row has to be written before it is
 * summarised.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "fileops/summaries.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

// Cuts as well as fills: resize drops what goes beyond `size`, so the result has exactly `size`
// bytes. saved_sheet relies on this to keep a line within its N - 1 bytes.
std::string padded(std::string text, size_t size, char fill = ' ')
{
    text.resize(size, fill);
    return text;
}

// Low byte first: 640 is 0x0280 and becomes 80 02. Bits above the sixteenth are dropped, so a
// 32-bit value has to be passed as two words, the low one first, as data_header does.
std::string word_bytes(std::initializer_list<unsigned> words)
{
    std::string bytes;
    for (unsigned w : words) {
        bytes += static_cast<char>(w & 0xFF);
        bytes += static_cast<char>(w >> 8 & 0xFF);
    }
    return bytes;
}

// "TAVIK61ED <number>" in the 14 header bytes, then `line` from byte
// `line_at`, blank-filled to at least `size` bytes.
std::string sheet_bytes(const std::string& number, size_t line_at, const std::string& line,
                        size_t size)
{
    // When `line_at` is past 14 the blanks run on up to it, so `line` lands exactly there. A
    // number too long for that space would be cut.
    std::string bytes = padded("TAVIK61ED " + number, std::max<size_t>(14, line_at));
    return padded(bytes + line, std::max(size, line_at + line.size()));
}

// A saved sheet of `n`-byte lines whose first line is `line`.
std::string saved_sheet(const std::string& line, int n = 101)
{
    // For N = 101 the line starts at byte 102 and holds 100 bytes, so the file ends right behind
    // it, at 202 = 2N bytes. A row that wants something after the line appends it itself.
    return sheet_bytes(std::to_string(n), n + 1, padded(line, n - 1), 2 * static_cast<size_t>(n));
}

// A data file header: `records` field records of `length` bytes from `first`.
std::string data_header(int records, int length, uint32_t first, size_t size = 255)
{
    // What is neither the mark nor one of the four words stays NUL. The words take bytes 30 to 37:
    // count, length, then the low and the high half of the first record's offset.
    std::string bytes = padded("TAVIK 61B DATA", size, '\0');
    // Masking stores a negative count or length as its 16-bit pattern: -3 is written as 0xFFFD.
    std::string fields = word_bytes({static_cast<unsigned>(records) & 0xFFFF,
                                     static_cast<unsigned>(length) & 0xFFFF, first & 0xFFFF,
                                     first >> 16});
    return bytes.replace(30, fields.size(), fields);
}

// A data file whose field records of `length` bytes hold `names`, blank-padded.
std::string data_file(const std::vector<std::string>& names, int length = 16)
{
    // The header takes 255 bytes and the padding adds one more, so that the records begin at byte
    // 256, the offset given to the header.
    std::string bytes = padded(data_header(static_cast<int>(names.size()), length, 256), 256);
    for (const std::string& name : names) {
        bytes += padded(name, static_cast<size_t>(length));
    }
    return bytes;
}

// A matrix file: the header's words, then one 128-byte record per text.
std::string matrix_bytes(const std::string& header, const std::vector<std::string>& texts)
{
    // Header and records are all 128 bytes, so record k, counted from 1, starts at byte 128 * k. A
    // longer text would be cut.
    std::string bytes = padded(header, 128);
    for (const std::string& text : texts) {
        bytes += padded(text, 128);
    }
    return bytes;
}

// The third number of the header is the record count, here the true one. Rows that need a count at
// odds with the file call matrix_bytes instead.
std::string matrix_file(const std::vector<std::string>& texts)
{
    return matrix_bytes("MATRIX61D 2 2 " + std::to_string(texts.size()) + " 8 8 0", texts);
}

std::string joined(const std::vector<std::string>& texts, const std::string& separator)
{
    std::string all;
    for (const std::string& text : texts) {
        // While the result is empty no separator is added, so leading empty texts leave no trace:
        // "" and "A" give "A".
        all += (all.empty() ? "" : separator) + text;
    }
    return all;
}

// Read calls this process has made so far, as the kernel counts them; -1
// where the kernel does not tell.
long read_calls()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0;
    // The file lists a name and a number on each line, so they are taken in pairs. Reading it
    // costs read calls too, and these become part of the difference between two results.
    while (io >> key >> value) {
        if (key == "syscr:") {
            return value;
        }
    }
    return -1;
}

// Runs make_summary over files in temp_dir: summarise takes one entry, and check_rows repeats it
// for rows that share a file name and an incoming type.
class SummariesTest : public ArenaTest {
protected:
    struct Result {
        std::string text; // trailing blanks removed, as the file table keeps it
        int file_type;
    };
    struct Row {
        const char* name;
        std::string bytes;
        std::string summary;
        int file_type; // after the summary
    };

    void write_file(const std::string& name, const std::string& bytes)
    {
        std::ofstream(temp_dir + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
    }

    // Sets name, type and directory in a zeroed entry and returns the type read back from it,
    // because make_summary changes the entry in place. A null `directory` is passed on as null,
    // not as an empty string.
    Result summarise(const char* name, int file_type, int width = 80,
                     const char* directory = nullptr)
    {
        FileEntry entry{};
        snprintf(entry.name, sizeof entry.name, "%s", name);
        entry.file_type = static_cast<uint8_t>(file_type);
        std::string dir = directory != nullptr ? directory : "";
        // Points into `dir`, which therefore has to live until make_summary has returned.
        entry.directory = directory != nullptr ? dir.data() : nullptr;
        // On the heap and of the exact size, so that the sanitizer sees any
        // write past it.
        std::vector<char> buffer(257, ' ');
        // Leaves 256 blanks and a terminator. The check after the call shows that this last byte
        // is still NUL, whatever the width.
        buffer[256] = '\0';
        make_summary(entry, buffer.data(), width);
        EXPECT_EQ(buffer[256], '\0');
        std::string text(buffer.data());
        // Measured before trimming, so blanks left beyond the width fail as well. A width of 0 or
        // less allows no character at all.
        EXPECT_LE(text.size(), static_cast<size_t>(std::max(width, 0)));
        // For a text of blanks alone find_last_not_of returns npos, and npos + 1 wraps to 0, so
        // the whole text is erased.
        return {text.erase(text.find_last_not_of(' ') + 1), entry.file_type};
    }

    // Writes each row's bytes as `name` and checks its summary and file_type.
    void check_rows(const char* name, int file_type, const std::vector<Row>& rows,
                    int width = 256)
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            // Truncates the file of the row before, so that no bytes of a longer one remain behind
            // a shorter one.
            write_file(name, row.bytes);
            Result got = summarise(name, file_type, width);
            EXPECT_EQ(got.text, row.summary);
            EXPECT_EQ(got.file_type, row.file_type);
        }
    }
};

TEST(SqueezeBlanks, DropsOuterBlanksAndKeepsOneOfEachInnerRun)
{
    struct Row {
        const char* name;
        const char* source;
        const char* squeezed;
    };
    const Row rows[] = {
        {"empty", "", ""},
        {"only blanks", "    ", ""},
        {"one word", "AGE", "AGE"},
        {"outer blanks", "  AGE  ", "AGE"},
        {"inner run", "MONTHLY    INCOME", "MONTHLY INCOME"},
        {"everything at once", "   A  B   C ", "A B C"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        char out[64];
        // Filled with x, so that a missing terminator shows up in the comparison.
        memset(out, 'x', sizeof out);
        squeeze_blanks(out, row.source);
        EXPECT_STREQ(out, row.squeezed);
        char in_place[64];
        snprintf(in_place, sizeof in_place, "%s", row.source);
        // Source and target are the same buffer here, which requires that writing never overtakes
        // reading.
        squeeze_blanks(in_place, in_place);
        EXPECT_STREQ(in_place, row.squeezed);
    }
}

// The title starts two bytes after the slash, the byte between them being skipped, which is why
// the title with two blanks keeps one. With N = 20 the line has bytes 0 to 18: a slash at byte 14
// is found and gives the XYZ at 16 to 18, while one at byte 15 is not. The QQQ behind that line
// must not reach the title.
TEST_F(SummariesTest, SavedSheetsShowTheTitleAfterTheSlashOfTheirSaveLine)
{
    // Refused or not, each row keeps FT_TEXT, the type it came with. Cutting the file to 130 bytes
    // leaves 28 of the line's 100 bytes; the slash and the title are among them, yet an incomplete
    // line gives no title.
    check_rows("X.EDT", FT_TEXT, {
        {"a text that is no saved sheet", "Just some text\r\n", "", FT_TEXT},
        {"SAVE in lower case, title in the case stored",
         saved_sheet("save SALES / Figures for May"), "Figures for May", FT_TEXT},
        {"SAVE in capitals", saved_sheet("SAVE SALES / SALES 1995"), "SALES 1995", FT_TEXT},
        {"mixed case SAVE", saved_sheet("Save X /  two blanks"), " two blanks", FT_TEXT},
        {"SAVE without a slash", saved_sheet("SAVE SALES Figures for May"), "", FT_TEXT},
        {"SAVE without its blank", saved_sheet("SAVEX / Title"), "", FT_TEXT},
        {"another command", saved_sheet("LOAD SALES / Title"), "", FT_TEXT},
        {"slash at the last place searched; the line ends at N - 2",
         saved_sheet("SAVE AAAAAAAAA/ XYZ", 20) + "QQQ", "XYZ", FT_TEXT},
        {"slash one place too far", saved_sheet("SAVE AAAAAAAAAA/ YZ", 20), "", FT_TEXT},
        {"slash at the first place searched", saved_sheet("SAVE / Title"), "Title", FT_TEXT},
        {"line cut short by the end of the file",
         saved_sheet("SAVE SALES / Figures").substr(0, 130), "", FT_TEXT},
        {"header shorter than 14 bytes", "TAVIK61ED 10", "", FT_TEXT},
        {"header without a number", sheet_bytes("", 102, "SAVE A / T", 300), "", FT_TEXT},
        {"number that is not one", sheet_bytes("X", 102, "SAVE A / T", 300), "", FT_TEXT},
    });
}

// A line is N - 1 bytes long, so the largest N accepted, 255, reads 254 bytes and shows its title
// T. With N = 256 the same command gives nothing.
TEST_F(SummariesTest, SheetLineLengthsOutsideTheLineBufferGiveABlankSummary)
{
    // Each file holds a SAVE line where the header points and is long enough
    // for the read it asks for, so only the length check stands between the
    // read and the line buffer.
    check_rows("X.EDT", FT_TEXT, {
        {"N of 0 reads -1 bytes", sheet_bytes("0", 14, "SAVE A / T", 4096), "", FT_TEXT},
        {"negative N", sheet_bytes("-5", 14, "SAVE A / T", 4096), "", FT_TEXT},
        {"N of 256", sheet_bytes("256", 257, padded("SAVE A / T", 255), 600), "", FT_TEXT},
        {"N of 300", sheet_bytes("300", 301, padded("SAVE A / T", 299, 'x'), 700), "", FT_TEXT},
        {"N of 9999", sheet_bytes("9999", 10000, padded("SAVE A / T", 9998, 'x'), 20000), "",
         FT_TEXT},
        {"N of 255 is the longest line", sheet_bytes("255", 256, padded("SAVE A / T", 254), 600),
         "T", FT_TEXT},
    });
}

TEST_F(SummariesTest, DataFilesListTheirFieldNamesSeparatedBySemicolons)
{
    std::vector<std::string> many;
    many.reserve(40);
    for (int i = 0; i < 40; ++i) {
        // Each name has 10 characters and takes 11 with its separator, so 23 names fill 253
        // characters and just "FIE" of the next one still fits into 256.
        many.push_back("FIELD" + std::to_string(100 + i) + "XX");
    }
    // FT_DATA survives even where no name is listed: a count of zero or below means a data file
    // without fields. The count is an upper limit, and reading also ends at a record the file
    // cannot fill, such as the 3 bytes "INC" after two records of 16.
    check_rows("X.QDA", FT_DATA, {
        {"three names padded with blanks", data_file({"AGE", "SEX", "INCOME"}), "AGE;SEX;INCOME",
         FT_DATA},
        {"runs of blanks squeezed", data_file({"  MONTHLY    INCOME  ", "TAX"}, 24),
         "MONTHLY INCOME;TAX", FT_DATA},
        {"a name ends at its first NUL", data_file({std::string("AGE\0XYZ", 7), "SEX"}),
         "AGE;SEX", FT_DATA},
        {"an empty first name leaves a blank in front", data_file({"", "SEX"}), " SEX", FT_DATA},
        {"an empty name in the middle keeps its separator", data_file({"AGE", "", "SEX"}),
         "AGE;;SEX", FT_DATA},
        {"names fill 256 characters and the rest is dropped", data_file(many),
         joined(many, ";").substr(0, 256), FT_DATA},
        {"no field records", data_file({}), "", FT_DATA},
        {"a negative count", data_header(-3, 16, 256) + padded("AGE", 16), "", FT_DATA},
        {"a count beyond the records the file holds",
         data_header(32767, 16, 256) + '\0' + padded("AGE", 16) + padded("SEX", 16) + "INC",
         "AGE;SEX", FT_DATA},
        {"255 bytes are enough", data_header(0, 16, 256), "", FT_DATA},
    });
}

// Unlike a bad count, a bad record length or offset makes the file no data file at all, so its
// type becomes FT_TEXT. The offset matters where there are records to read: the header of 255
// bytes with a count of 0, in the test before, also points past its end at 256 and is accepted.
TEST_F(SummariesTest, DataFileHeadersPointingOutsideTheFileOrBufferDescribeNoDataFile)
{
    // The records hold non-NUL bytes far beyond the line buffer, so that a
    // read of the header's length would run past it.
    const std::string filler(40000, 'A');
    check_rows("X.QDA", FT_DATA, {
        {"negative record length", data_header(3, -1, 256) + '\0' + filler, "", FT_TEXT},
        {"record length 256", data_header(3, 256, 256) + '\0' + filler, "", FT_TEXT},
        {"record length 32767", data_header(3, 32767, 256) + '\0' + filler, "", FT_TEXT},
        {"first record past the end", data_header(3, 16, 100000) + '\0' + filler.substr(0, 64),
         "", FT_TEXT},
        {"first record at the last 32-bit offset", data_header(3, 16, 0xFFFFFFFF), "", FT_TEXT},
        {"record length 255 is the longest", data_header(1, 255, 256) + '\0' + filler,
         filler.substr(0, 255), FT_DATA},
    });
}

// A marked header without a usable count still leaves FT_MATRIX, with a blank summary. Cutting the
// two-record file from 384 to 300 bytes leaves 44 bytes of the second record, and a partial record
// adds nothing.
TEST_F(SummariesTest, MatrixFilesJoinTheirTextRecordsWithBlanksLeftOut)
{
    std::vector<std::string> twenty(20, "ABCDEFGHIJKLMNOPQRST");
    // Leading blank records add neither text nor separator, so LATE stands alone if it is reached.
    // It is record 32767 in this list and 32768 in the next, on either side of the largest signed
    // 16-bit number.
    std::vector<std::string> blank_then_late(32766, "");
    blank_then_late.push_back("LATE");
    std::vector<std::string> blank_then_too_late(32767, "");
    blank_then_too_late.push_back("LATE");
    // With its separator each of the twenty texts takes 22 characters, so eleven fill 242 and the
    // twelfth gives its first 14. In the row that reaches 254, as 126 + 2 + 126, another separator
    // would use up the last two places, so XY follows directly and makes 256.
    check_rows("X.MAT", FT_MATRIX, {
        {"two records", matrix_file({"SALES BY REGION", "1995"}), "SALESBYREGION; 1995",
         FT_MATRIX},
        {"a blank record still gets its separator", matrix_file({"A", "", "B"}), "A; ; B",
         FT_MATRIX},
        {"a leading blank record adds nothing", matrix_file({"", "A"}), "A", FT_MATRIX},
        {"the 128th byte is not text", matrix_file({"X" + std::string(126, ' ') + "Z"}), "X",
         FT_MATRIX},
        {"a record's text ends at its first NUL", matrix_file({std::string("AB\0CD", 5)}), "AB",
         FT_MATRIX},
        {"header words separated by commas", matrix_bytes("MATRIX61D,2,2,1,8,8,0", {"HEAD"}),
         "HEAD", FT_MATRIX},
        {"only the records the header counts", matrix_bytes("MATRIX61D 2 2 1 8 8 0", {"A", "B"}),
         "A", FT_MATRIX},
        {"records fill 256 characters", matrix_file(twenty), joined(twenty, "; ").substr(0, 256),
         FT_MATRIX},
        {"a summary of 254 characters takes no further separator",
         matrix_file({std::string(126, 'A'), std::string(126, 'B'), "XY"}),
         std::string(126, 'A') + "; " + std::string(126, 'B') + "XY", FT_MATRIX},
        {"a header without a third number", matrix_bytes("MATRIX61D 2 2", {"A"}), "", FT_MATRIX},
        {"no text records", matrix_bytes("MATRIX61D 2 2 0 8 8 0", {"A"}), "", FT_MATRIX},
        {"a negative count", matrix_bytes("MATRIX61D 2 2 -4 8 8 0", {"A"}), "", FT_MATRIX},
        {"millions of records counted, two in the file",
         matrix_bytes("MATRIX61D 2 2 5000000 8 8 0", {"A", "B"}), "A; B", FT_MATRIX},
        {"record 32767 is the last that a 16-bit count reaches",
         matrix_bytes("MATRIX61D 2 2 5000000 8 8 0", blank_then_late), "LATE", FT_MATRIX},
        {"record 32768 is past any count",
         matrix_bytes("MATRIX61D 2 2 5000000 8 8 0", blank_then_too_late), "", FT_MATRIX},
        {"a last record cut short is not gathered", matrix_file({"A", "B"}).substr(0, 300), "A",
         FT_MATRIX},
    });
}

TEST_F(SummariesTest, GraphicsFilesNameTheirScreenModeAndPictureSize)
{
    // A first word of 0x82A5 is followed by mode, width and height, so 8 bytes are needed then.
    // Without it the first word is the mode itself and the words after it are ignored. FT_GRAPHICS
    // stays only for a named mode: mode 19 behind the mark still shows its size, but the type
    // becomes FT_TEXT. The single byte 0x12 is the low half of mode 18 and too short for a word.
    check_rows("X.SPX", FT_GRAPHICS, {
        {"mode 13", word_bytes({13, 0}), "MODE=CGA", FT_GRAPHICS},
        {"mode 16", word_bytes({16}), "MODE=EGA", FT_GRAPHICS},
        {"mode 18", word_bytes({18, 1, 2, 3}), "MODE=VGA", FT_GRAPHICS},
        {"mark, mode 18, 640 by 480", word_bytes({0x82A5, 18, 640, 480}), "MODE=VGA (640x480)",
         FT_GRAPHICS},
        {"mark and a mode not named", word_bytes({0x82A5, 19, 640, 480}), " (640x480)", FT_TEXT},
        {"a mode not named", word_bytes({19}), "", FT_TEXT},
        {"sizes are unsigned words", word_bytes({0x82A5, 13, 65535, 1}), "MODE=CGA (65535x1)",
         FT_GRAPHICS},
        {"empty file", "", "", FT_TEXT},
        {"one byte", "\x12", "", FT_TEXT},
        {"mark with the mode only", word_bytes({0x82A5, 18}), "", FT_TEXT},
        {"mark with mode and width only", word_bytes({0x82A5, 18, 640}), "", FT_TEXT},
    });
}

TEST_F(SummariesTest, FilesNotOfTheirKindAreShownAsText)
{
    // Opening a FIFO for reading normally blocks until a writer comes. None does here, so a reader
    // that waited would hang the test instead of failing it.
    ASSERT_EQ(mkfifo((temp_dir + "/PIPE.QDA").c_str(), 0644), 0);
    struct Case {
        const char* name;
        const char* file;
        std::string bytes; // empty: no such file written
        int file_type;     // before; FT_TEXT after in every case
    };
    // The two short files carry the right mark but are one byte below the size of their header,
    // 255 for data and 128 for a matrix, so the length alone refuses them. The next in each group
    // is long enough and differs in the mark: "date" for "DATA", MATRIX61 for MATRIX61D.
    const Case cases[] = {
        {"data file missing", "NONE.QDA", "", FT_DATA},
        {"data file of 254 bytes", "SHORT.QDA", padded("TAVIK 61B DATA", 254, '\0'), FT_DATA},
        {"data file without its mark", "OTHER.QDA", padded("TAVIK 61B date", 255, '\0'), FT_DATA},
        {"data file that is a FIFO, not waited for", "PIPE.QDA", "", FT_DATA},
        {"matrix missing", "NONE.MAT", "", FT_MATRIX},
        {"matrix of 127 bytes", "SHORT.MAT", padded("MATRIX61D 2 2 1 8 8 0", 127), FT_MATRIX},
        {"matrix in the older layout", "OLD.M", padded("MATRIX61 2 2 1 8 8 0", 256), FT_MATRIX},
        {"graphics missing", "NONE.SPX", "", FT_GRAPHICS},
        {"sheet missing, whose type is text already", "NONE.EDT", "", FT_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The FIFO's row has no bytes either, which keeps write_file from opening the pipe and
        // waiting for a reader.
        if (!c.bytes.empty()) {
            write_file(c.file, c.bytes);
        }
        Result got = summarise(c.file, c.file_type);
        EXPECT_EQ(got.text, "");
        EXPECT_EQ(got.file_type, FT_TEXT);
    }
}

TEST_F(SummariesTest, TheKindIsChosenByNameAlone)
{
    // The same bytes go under each name and the incoming type is FT_TEXT throughout, so the name
    // alone makes the difference. The extensions MAT and M are read as a matrix; near misses such
    // as MA and names without a dot give nothing.
    const std::string matrix = matrix_file({"HEADING"});
    struct Case {
        const char* name;
        const char* summary;
    };
    const Case cases[] = {
        {"DATA.MAT", "HEADING"}, {"DATA.M", "HEADING"},  {"M.M", "HEADING"},
        {"DATA.MX", ""},         {"DATA.MA", ""},        {"DATA.TXT", ""},
        {"M", ""},               {"DATAM", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(c.name, matrix);
        EXPECT_EQ(summarise(c.name, FT_TEXT).text, c.summary);
    }
    // Holds a proper SAVE line with a title, which would be shown under the extension EDT.
    write_file("SHEET.TXT", saved_sheet("SAVE A / Title"));
    EXPECT_EQ(summarise("SHEET.TXT", FT_TEXT).text, "");
}

TEST_F(SummariesTest, TheSummaryEndsAtTheWidth)
{
    // Two different halves show where the cut fell: 42 characters are all A, while 80 are fifty
    // A's and thirty B's.
    const std::string hundred = std::string(50, 'A') + std::string(50, 'B');
    write_file("LONG.QDA", data_file({hundred}, 120));
    // Reading this file refuses it and turns its type to FT_TEXT. A type still at FT_DATA after
    // width 0 or -5 is therefore the sign that it was not read.
    write_file("BAD.QDA", "not a data file");
    struct Case {
        const char* name;
        const char* file;
        std::string summary;
        int width;
        int file_type;
    };
    const Case cases[] = {
        {"width 42 keeps the first 42 characters", "LONG.QDA", hundred.substr(0, 42), 42, FT_DATA},
        {"width 80", "LONG.QDA", hundred.substr(0, 80), 80, FT_DATA},
        {"a width past the buffer shows all of it", "LONG.QDA", hundred, 300, FT_DATA},
        {"width 0 reads nothing", "BAD.QDA", "", 0, FT_DATA},
        {"a negative width reads nothing", "BAD.QDA", "", -5, FT_DATA},
        {"width 1 reads the file", "BAD.QDA", "", 1, FT_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result got = summarise(c.file, FT_DATA, c.width);
        EXPECT_EQ(got.text, c.summary);
        EXPECT_EQ(got.file_type, c.file_type);
    }
}

TEST_F(SummariesTest, AWhereResultIsReadFromItsOwnDirectory)
{
    ASSERT_EQ(mkdir((temp_dir + "/SUB").c_str(), 0755), 0);
    // Both directories hold an X.QDA, with different field names, so the text tells which file was
    // opened. The root of C: has to resolve to temp_dir for this.
    std::ofstream(temp_dir + "/SUB/X.QDA", std::ios::binary) << data_file({"FOUND"});
    write_file("X.QDA", data_file({"HERE"}));
    EXPECT_EQ(summarise("X.QDA", FT_DATA, 80, "C:\\SUB\\").text, "FOUND");
    EXPECT_EQ(summarise("X.QDA", FT_DATA).text, "HERE");
    // The directory has 3 + 70 + 1 = 74 characters before the name is added. It is not created, so
    // the entry has to end up as text.
    const std::string too_long = "C:\\" + std::string(70, 'D') + "\\";
    EXPECT_EQ(summarise("X.QDA", FT_DATA, 80, too_long.c_str()).file_type, FT_TEXT);
}

TEST_F(SummariesTest, HugeRecordCountsStopReadingWhenTheFileEndsOrTheSummaryIsFull)
{
    if (read_calls() < 0) {
        GTEST_SKIP() << "the kernel does not count read calls here";
    }
    // Far more records than the reads allowed below, so a reader taking them one by one to the end
    // would exceed the limit by thousands.
    std::vector<std::string> texts(5000, "ABCDEFGHIJKLMNOPQRST");
    std::string many_matrix_records = matrix_bytes("MATRIX61D 2 2 5000000 8 8 0", texts);
    std::string many_data_records = data_header(32767, 20, 256) + '\0';
    for (const std::string& text : texts) {
        many_data_records += text;
    }
    // Every read call counts: the header, each record and the one that finds
    // the end, plus one or two for reading the count itself.
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        int file_type;
        long most_reads;
    };
    // Each row is shown at the default width of 80. With separators three matrix texts come to 64
    // characters and four to 86, so the fourth is the last one needed. The data row may read more
    // because names are gathered up to 256 characters before the width applies: twelve take 252
    // and the thirteenth fills the rest.
    const Case cases[] = {
        {"matrix counting millions, holding two", "X.MAT",
         matrix_bytes("MATRIX61D 2 2 5000000 8 8 0", {"A", "B"}), FT_MATRIX, 8},
        // Four records of twenty characters fill the 80 that are shown.
        {"matrix counting millions, holding thousands", "X.MAT", many_matrix_records, FT_MATRIX,
         8},
        // Thirteen records of twenty characters and a ";" fill 256.
        {"data file counting 32767, holding thousands", "X.QDA", many_data_records, FT_DATA, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(c.file, c.bytes);
        // Taken after the file is written, so that the difference covers just the summary and the
        // reading of the counter.
        long before = read_calls();
        Result got = summarise(c.file, c.file_type);
        long reads = read_calls() - before;
        // A low number of reads could also come from a file that was refused early, so text and
        // type have to show that it was really read.
        EXPECT_FALSE(got.text.empty());
        EXPECT_EQ(got.file_type, c.file_type);
        EXPECT_LE(reads, c.most_reads);
    }
}

} // namespace
} // namespace fh
