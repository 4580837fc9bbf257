#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "filelist/file_table.h"
#include "frame/host_link.h"
#include "tests/support/arena_fixture.h"
#include "tools/sample_formats.h"
#include "console/screen.h"
#include "platform/dos_files.h"
#include "viewers/matrix_display.h"

namespace fh {
namespace {

using Lines = std::vector<std::string>;
constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr double INF_VALUE = std::numeric_limits<double>::infinity();

// C: and T: are the test's directory; S: holds the real COMMAND.COM and a
// text viewer that keeps a copy of the listing it is asked to show, and
// its arguments, before the module deletes the listing.
class MatrixDisplayTest : public ArenaTest {
protected:
    void SetUp() override
    {
        ArenaTest::SetUp();
        std::string programs = temp_dir + "/S";
        mkdir(programs.c_str(), 0755);
        ASSERT_EQ(symlink(FH_BIN_DIR "/COMMAND.COM", (programs + "/COMMAND.COM").c_str()), 0);
        std::string viewer = programs + "/!TEXVU.EXE";
        // The script copies FH.TMP to SEEN, since the listing is deleted once the viewer returns,
        // and writes the number of its arguments and the first one to ARGS. It can be started only
        // after chmod makes it executable.
        std::ofstream(viewer) << "#!/bin/sh\ncp '" << temp_dir << "/FH.TMP' '" << temp_dir
                              << "/SEEN'\necho \"$#:$1\" > '" << temp_dir << "/ARGS'\n";
        chmod(viewer.c_str(), 0755);
        HostOptions o;
        o.program_dir = programs;
        start(o);
        format_setting = 6;
        window_columns = 80;
    }
    void write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(temp_dir + "/" + name, std::ios::binary) << bytes;
    }
    // Takes the sample by value, so completing it leaves the caller's case as it was.
    // complete_matrix() supplies what a case leaves out, such as the labels R1 and C1 and the
    // values when none are given.
    void write(const std::string& name, fhsamples::MatrixSample m)
    {
        fhsamples::complete_matrix(m);
        write(name, fhsamples::encode_matrix(m));
    }
    // Shows the matrix `name`; the lines of the listing the viewer was given.
    Lines show(const char* name)
    {
        // Without this, a refused file would seem to be shown, with the listing of an earlier
        // call.
        unlink((temp_dir + "/SEEN").c_str());
        FileEntry entry{};
        snprintf(entry.name, sizeof entry.name, "%s", name);
        entry.file_type = FT_MATRIX;
        // The file the entry was read as, as a directory read gives it.
        DosFound found{};
        if (dos_find_one((std::string(data_path) + name).c_str(), DOS_SEARCH_ALL, found) == DOS_OK) {
            entry.id = found.id;
        }
        // The entry is a local, so the global pointer must be cleared again before this method
        // returns. Its id comes from a search for the file; when there is none it stays zeroed,
        // which is how a vanished file is tried.
        current_entry = &entry;
        show_matrix_file();
        current_entry = nullptr;
        return read_lines(temp_dir + "/SEEN");
    }
    static Lines read_lines(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        Lines lines;
        for (std::string line; std::getline(in, line);) {
            EXPECT_TRUE(!line.empty() && line.back() == '\r') << "a DOS line end: " << line;
            // A blank line arrives as a lone carriage return: nothing else is found, npos + 1 is
            // 0, and the whole line is erased to "". A missing file gives no lines at all.
            lines.push_back(line.erase(line.find_last_not_of('\r') + 1));
        }
        return lines;
    }
    bool exists(const std::string& name) const
    {
        struct stat st {};
        // lstat() looks at the name itself, so a link counts as present even when its target is
        // gone.
        return lstat((temp_dir + "/" + name).c_str(), &st) == 0;
    }
};

// Values go in row by row, and only those that the type stores: all cells for type 0, the lower
// triangle for 10 (11, 21, 22, 31, 32, 33 for three rows), the diagonal alone for 20.
fhsamples::MatrixSample matrix(int type, int rows, int columns, std::vector<double> values)
{
    fhsamples::MatrixSample m;
    m.type = type;
    m.rows = rows;
    m.columns = columns;
    m.heading = "HEAD";
    m.values = std::move(values);
    return m;
}

// The same with labels of no width.
fhsamples::MatrixSample unlabelled(fhsamples::MatrixSample m)
{
    m.row_label_width = m.column_label_width = 0;
    m.row_labels.assign(static_cast<size_t>(m.rows), "");
    m.column_labels.assign(static_cast<size_t>(m.columns), "");
    return m;
}

struct ListingCase {
    const char* what;
    fhsamples::MatrixSample matrix;
    int format_setting;
    Lines listing;
};

TEST_F(MatrixDisplayTest, ListingsHoldTheHeadingTheLabelsAndEveryCellInItsColumn)
{
    // A cell is the mask's width after one blank, behind labels of 8: the 1 of the first case ends
    // in column 8 + 1 + 6 = 15. For 1.5 and -20.25 a width of 6 goes to two digits, a sign, the
    // point and two decimals. -1234 needs five places in a mask of four, hence the dash. An
    // exponent column is as wide as its widest text, but at least one more than the first
    // element's magnitude: 1e11 takes 12 and the column 13. Every block ends with an empty line.
    const ListingCase cases[] = {
        {"integers in a mask of the minimum width", matrix(0, 2, 2, {1, 20, 300, 4}), 6,
         {"HEAD", "             C1     C2", "R1            1     20", "R2          300      4", ""}},
        {"decimals after the digits of the largest, a place for the sign", matrix(0, 1, 2, {1.5, -20.25}), 6,
         {"HEAD", "             C1     C2", "R1         1.50 -20.25", ""}},
        {"a value wider than its mask shows as a dash", matrix(0, 1, 2, {-1234, 100}), 4,
         {"HEAD", "           C1   C2", "R1          -  100", ""}},
        {"above 1e10 every element in exponent form, a blank before the first's magnitude",
         matrix(0, 1, 2, {1e11, 2}), 6,
         {"HEAD", "                    C1            C2", "R1        1.000000e+11  2.000000e+00", ""}},
        {"a negative first element takes its magnitude and the blank", matrix(0, 1, 2, {-1e11, 2}), 6,
         {"HEAD", "                    C1            C2", "R1       -1.000000e+11  2.000000e+00", ""}},
        {"an exponent column as wide as its widest element", matrix(0, 1, 2, {1, -1e100}), 6,
         {"HEAD", "                     C1             C2", "R1         1.000000e+00 -1.000000e+100", ""}},
        {"infinities in an exponent column", matrix(0, 1, 3, {INF_VALUE, -INF_VALUE, 5}), 6,
         {"HEAD", "                   C1           C2           C3", "R1                inf         -inf 5.000000e+00", ""}},
        {"not-a-number in a column too narrow for it", matrix(0, 1, 2, {NAN_VALUE, 7}), 1,
         {"HEAD", "          C1  C2", "R1       nan   7", ""}},
        {"a symmetric matrix is mirrored", matrix(10, 3, 3, {11, 21, 22, 31, 32, 33}), 2,
         {"HEAD", "         C1 C2 C3", "R1       11 21 31", "R2       21 22 32", "R3       31 32 33", ""}},
        {"a diagonal matrix is 0 off the diagonal", matrix(20, 3, 3, {11, 22, 33}), 2,
         {"HEAD", "         C1 C2 C3", "R1       11  0  0", "R2        0 22  0", "R3        0  0 33", ""}},
        {"a symmetric matrix of fewer rows than columns", matrix(10, 2, 3, {11, 21, 22}), 2,
         {"HEAD", "         C1 C2 C3", "R1       11 21  0", "R2       21 22  0", ""}},
        {"a setting above the widest mask is taken as 19", matrix(0, 1, 1, {2.5}), 25,
         {"HEAD", "                          C1", "R1       2.50000000000000000", ""}},
        {"labels of no width", unlabelled(matrix(0, 1, 2, {1, 2})), 6,
         {"HEAD", "", "      1      2", ""}},
        {"a setting of 0 is taken as 1", matrix(0, 1, 2, {3, 12}), 0,
         {"HEAD", "         C1 C2", "R1        3 12", ""}},
    };
    for (const ListingCase& c : cases) {
        SCOPED_TRACE(c.what);
        write("M.MAT", c.matrix);
        format_setting = c.format_setting;
        EXPECT_EQ(show("M.MAT"), c.listing);
        EXPECT_FALSE(exists("FH.TMP")) << "the listing is deleted after the viewer";
    }
}

TEST_F(MatrixDisplayTest, ColumnsComeInBlocksAsWideAsTheLine)
{
    // (72 - 8) / (7 + 1) = 8 columns a block: 8, 8 and 4.
    window_columns = 72;
    format_setting = 7;
    // No values are given, so complete_matrix() fills them in: column n of row 1 holds 10 + n,
    // which shows that block three begins at C17 with 27.
    write("WIDE.MAT", matrix(0, 1, 20, {}));
    Lines listing = show("WIDE.MAT");
    ASSERT_EQ(listing.size(), 1u + 3 * 3);
    EXPECT_EQ(listing[1], std::string(9, ' ') + "     C1      C2      C3      C4      C5      C6      C7      C8");
    EXPECT_EQ(listing[2], "R1            11      12      13      14      15      16      17      18");
    EXPECT_EQ(listing[4], std::string(9, ' ') + "     C9     C10     C11     C12     C13     C14     C15     C16");
    EXPECT_EQ(listing[7], std::string(9, ' ') + "    C17     C18     C19     C20");
    EXPECT_EQ(listing[8], "R1            27      28      29      30");
    for (size_t block_end : {3u, 6u, 9u}) {
        EXPECT_EQ(listing[block_end], "");
    }
}

TEST_F(MatrixDisplayTest, TheViewerIsAskedToShowTheListingThroughTheActivatedLine)
{
    write("M.MAT", matrix(0, 1, 1, {1}));
    ASSERT_FALSE(show("M.MAT").empty());
    EXPECT_EQ(sheet_text(first_line), "SHOW " + std::string(temp_path) + "FH.TMP");
    std::ifstream args(temp_dir + "/ARGS");
    std::string recorded;
    std::getline(args, recorded);
    // The whole link text arrives as one argument; had the shell split it, the count in front
    // would be above 1.
    EXPECT_EQ(recorded, "1:" + link_text);
    EXPECT_EQ(row_text(2), "      Matrix file C:\\M.MAT");
}

TEST_F(MatrixDisplayTest, ATruncatedFileIsSaidToBeCutShortAndItsMissingElementsShowAsNan)
{
    fhsamples::MatrixSample m = matrix(0, 1, 2, {5, 6});
    fhsamples::complete_matrix(m);
    const std::string bytes = fhsamples::encode_matrix(m); // 256 + 16 + 8 + 16 = 296 bytes
    struct Case {
        const char* what;
        size_t kept;
        Lines listing;
    };
    // Three bytes less leave 5 of the last element's 8, and a partial element counts as missing.
    // At 272 bytes the column labels are whole, but the row label is gone and shows as eight bytes
    // of FF, and both elements are nan.
    const Case cases[] = {
        {"the last element cut", bytes.size() - 3,
         {"HEAD", "C:\\CUT.MAT is cut short (293 of 296 bytes): what lies past its end shows as nan",
          "             C1     C2", "R1            5    nan", ""}},
        {"only the labels left", 256 + 16,
         {"HEAD", "C:\\CUT.MAT is cut short (272 of 296 bytes): what lies past its end shows as nan",
          "             C1     C2", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF    nan    nan", ""}},
        {"a whole file says nothing", bytes.size(),
         {"HEAD", "             C1     C2", "R1            5      6", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("CUT.MAT", bytes.substr(0, c.kept));
        EXPECT_EQ(show("CUT.MAT"), c.listing);
    }
}

TEST_F(MatrixDisplayTest, AMatrixWithoutTextRecordsIsHeadedByItsHeaderRecord)
{
    // Record 0 is the header and the heading; the labels follow it.
    std::string header = "MATRIX61D 1 2 0 8 8 0";
    // The numbers after the word are rows, columns, text records, row label width, column label
    // width and type. Blanks fill the record to 128 bytes; two column labels and one row label of
    // 8 follow, then the doubles in the machine's own byte order.
    std::string bytes = header + std::string(128 - header.size(), ' ') + "      C1      C2R1      ";
    for (double x : {7.0, 8.0}) {
        bytes.append(reinterpret_cast<const char*>(&x), sizeof x);
    }
    write("NOTEXT.MAT", bytes);
    EXPECT_EQ(show("NOTEXT.MAT"),
              (Lines{"MATRIX61D", "             C1     C2", "R1            7      8", ""}));
}

TEST_F(MatrixDisplayTest, TheLargestMatrixIsShownAndOneElementMoreIsRefused)
{
    // 8191 elements are accepted here, while 8192 x 1 is among the refused files below. The
    // listing is the heading, one line of column labels, 8191 rows and the closing empty line.
    write("LIMIT.MAT", matrix(0, 8191, 1, std::vector<double>(8191, 1.0)));
    EXPECT_EQ(show("LIMIT.MAT").size(), 1u + 1 + 8191 + 1);
    write("BIG.MAT", matrix(0, 91, 90, {}));
    EXPECT_EQ(show("BIG.MAT").size(), 1u + 9 * (1 + 91 + 1)) << "(80 - 8) / 8 = 9 columns a block";
}

// A header record of `header`, a heading record, then `rest`.
std::string raw_matrix(const std::string& header, const std::string& rest = "")
{
    // Each record is 128 bytes with a NUL last: 127 filled with blanks plus one, and 4 + 123 + 1.
    // `header` must not exceed 127 characters, or the unsigned count of blanks would wrap.
    std::string record = header + std::string(127 - header.size(), ' ') + '\0';
    return record + "HEAD" + std::string(123, ' ') + '\0' + rest;
}

struct RefusedCase {
    const char* what;
    std::string bytes;
    const char* message; // row 3, after the path when it starts with a blank
};

TEST_F(MatrixDisplayTest, BadFilesAreRefusedWithTheirMessageAndNothingIsShown)
{
    const char* not_matrix = " is not a matrix file!";
    const char* no_space = "Not enough space for matrices";
    // Most of these files have no data behind their two records, so the header must be judged
    // before elements are read. With the header, 255 text records end at 256 * 128 = 32768, one
    // above the largest signed 16-bit number. 100 x 82 is 8200 elements, over 8191. 32767 x 32767
    // would come out as 1 in 16 bits, so the product needs a wider type to be refused. More rows
    // than columns is an error for types 10, 20 and 7, but not for 0.
    const RefusedCase cases[] = {
        {"another word", raw_matrix("MATRIX62D 2 2 1 8 8 0"), not_matrix},
        {"a text file", "just some text\r\n", not_matrix},
        {"an empty file", "", not_matrix},
        {"no rows", raw_matrix("MATRIX61D 0 2 1 8 8 0"), not_matrix},
        {"negative columns", raw_matrix("MATRIX61D 2 -1 1 8 8 0"), not_matrix},
        {"a negative count of text records", raw_matrix("MATRIX61D 2 2 -1 8 8 0"), not_matrix},
        {"a heading beyond 16-bit offsets", raw_matrix("MATRIX61D 2 2 255 8 8 0"), not_matrix},
        {"a negative row label width", raw_matrix("MATRIX61D 2 2 1 -8 8 0"), not_matrix},
        {"a column label wider than a record", raw_matrix("MATRIX61D 2 2 1 8 129 0"), not_matrix},
        {"no type", raw_matrix("MATRIX61D 2 2 1 8 8"), not_matrix},
        {"a count that is not a number", raw_matrix("MATRIX61D 2 2x 1 8 8 0"), not_matrix},
        {"a count beyond 16 bits", raw_matrix("MATRIX61D 40000 1 1 8 8 0"), not_matrix},
        {"symmetric with more rows than columns", raw_matrix("MATRIX61D 3 2 1 8 8 10"), not_matrix},
        {"diagonal with more rows than columns", raw_matrix("MATRIX61D 3 2 1 8 8 20"), not_matrix},
        {"another type with more rows than columns", raw_matrix("MATRIX61D 3 2 1 8 8 7"), not_matrix},
        {"100 x 82", raw_matrix("MATRIX61D 100 82 1 8 8 0"), no_space},
        {"one element past the limit", raw_matrix("MATRIX61D 8192 1 1 8 8 0"), no_space},
        {"the largest counts", raw_matrix("MATRIX61D 32767 32767 1 8 8 0"), no_space},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        write("BAD.MAT", c.bytes);
        // A refusal waits for a key after its message, so one must be ready before each call.
        set_keys("x");
        EXPECT_TRUE(show("BAD.MAT").empty());
        std::string expected = c.message[0] == ' ' ? "C:\\BAD.MAT" + std::string(c.message) : c.message;
        EXPECT_EQ(row_text(3), expected);
        EXPECT_EQ(row_text(4), "Press any key!");
        EXPECT_EQ(current_colour, 32);
    }
}

TEST_F(MatrixDisplayTest, AFileThatIsNotARegularOneIsNotFoundAndNeverWaitedOn)
{
    // Opening a FIFO with no writer would normally block, so a reader that did not check the kind
    // of file first would hang here.
    ASSERT_EQ(mkfifo((temp_dir + "/PIPE.MAT").c_str(), 0644), 0);
    mkdir((temp_dir + "/DIR.MAT").c_str(), 0755);
    set_keys("x");
    EXPECT_TRUE(show("DIR.MAT").empty());
    EXPECT_EQ(row_text(3), "Matrix file C:\\DIR.MAT not found!");
    EXPECT_EQ(cell_attr(3, 1), cell_attr(4, 1)) << "both lines in one colour";
    // A FIFO is never listed, but the reader refuses one all the same.
    set_keys("x");
    // load_matrix() is called without show_matrix_file() around it, so the cursor is put on row 2
    // by hand for the message to land on row 3.
    set_cursor(2, 1);
    EXPECT_EQ(load_matrix("C:\\PIPE.MAT"), -1);
    EXPECT_EQ(row_text(3), "Matrix file C:\\PIPE.MAT not found!");
    // An entry whose file went meanwhile is refused before it is read.
    set_keys("x");
    EXPECT_TRUE(show("NONE.MAT").empty());
    EXPECT_FALSE(exists("ARGS")) << "the viewer is not started";
}

TEST_F(MatrixDisplayTest, AnOldListingIsReplacedAndALinkOfItsNameNeverWrittenThrough)
{
    write("M.MAT", matrix(0, 1, 1, {1}));
    write("OLD", "stale listing");
    write("VICTIM", "keep me");
    // FH.TMP begins as a link to VICTIM. Opening it for writing in the plain way would follow the
    // link and overwrite that file; the listing must take the place of the link itself.
    ASSERT_EQ(symlink((temp_dir + "/VICTIM").c_str(), (temp_dir + "/FH.TMP").c_str()), 0);
    EXPECT_EQ(show("M.MAT").size(), 4u);
    std::ifstream victim(temp_dir + "/VICTIM");
    std::stringstream kept;
    kept << victim.rdbuf();
    EXPECT_EQ(kept.str(), "keep me");
    EXPECT_FALSE(exists("FH.TMP"));
}

TEST_F(MatrixDisplayTest, AListingThatCannotBeMadeIsSaidAndNotShown)
{
    write("M.MAT", matrix(0, 1, 1, {1}));
    // A directory under the listing's name keeps a file of that name from being made, whatever
    // rights the test runs with.
    mkdir((temp_dir + "/FH.TMP").c_str(), 0755);
    set_keys("x");
    EXPECT_TRUE(show("M.MAT").empty());
    EXPECT_EQ(row_text(3), "Cannot open output file/device " + std::string(temp_path) + "FH.TMP");
    EXPECT_FALSE(exists("ARGS")) << "the viewer is not started";
}

// The elements are passed as a single row, so only their values and the least width decide the
// mask.
struct MaskCase {
    std::vector<double> elements;
    int min_width;
    const char* mask;
};

TEST(NumberMaskTest, TheMaskHoldsTheLargestMagnitudeAndGivesTheRestToDecimals)
{
    // Whole numbers get no decimals: 300 at 6 is six places. With fractions, the point and the
    // decimals share what the largest leaves, so 0.5 at 4 gives two decimals. A number with more
    // digits widens the mask, as 1000 does at 2. 1e10 still has its eleven places, while 1e11 and
    // infinity turn to exponent form. A nan asks for three places. Widths above 19 count as 19,
    // which leaves 17 decimals for 2.5, and those below 1 count as 1.
    const MaskCase cases[] = {
        {{1, 20, 300, 4}, 6, "######"},
        {{1.5, -20.25}, 6, "###.##"},
        {{-1234, 100}, 4, "####"},
        {{999.5}, 2, "###"},
        {{1000}, 2, "####"},
        {{0.5}, 4, "#.##"},
        {{0.05}, 4, "#.##"},
        {{0, 0}, 3, "###"},
        {{1e10}, 1, "###########"},
        {{1e11, 1}, 6, "%8e"},
        {{-INF_VALUE}, 6, "%8e"},
        {{NAN_VALUE, 7}, 1, "###"},
        {{NAN_VALUE}, 4, "####"},
        {{2.5}, 25, "#.#################"},
        {{2.5}, 0, "#"},
        {{2.5}, -3, "#"},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.elements) + " at " + std::to_string(c.min_width));
        EXPECT_EQ(choose_number_mask(c.min_width, c.elements.data(), 1, static_cast<int>(c.elements.size())),
                  c.mask);
    }
}

struct FormatCase {
    double value;
    const char* mask;
    const char* text;
    int result;
};

TEST(FormatNumberTest, HashMasksFixTheWidthAndDecimalsAndTheRestFormatsAsTold)
{
    // The result is 1 when the text fits the hash mask and -1 when it does not, but the text may
    // still be given: -1234 comes back whole from four places. The sign of a nan is dropped.
    // Exponent masks always give 1 here, since their width is a minimum and not a limit.
    const FormatCase cases[] = {
        {4, "######", "     4", 1},
        {-20.25, "###.##", "-20.25", 1},
        {2.71828, "#.##", "2.72", 1},
        {-1234, "####", "-1234", -1},
        {1.5, "%8e", "1.500000e+00", 1},
        {NAN_VALUE, "###", "nan", 1},
        {-NAN_VALUE, "###", "nan", 1},
        {NAN_VALUE, "##", "nan", -1},
        {-INF_VALUE, "%8e", "-inf", 1},
        {1e300, "####", "", -1},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " by " + c.mask);
        std::string text;
        EXPECT_EQ(format_number(c.value, c.mask, text), c.result);
        // An empty expected text means that only the result is checked, as for 1e300.
        if (c.text[0] != '\0') {
            EXPECT_EQ(text, c.text);
        }
    }
}

TEST(MatrixPathTest, TheCurrentPathInFrontUnlessADriveAndMatBehindUnlessAnExtension)
{
    // data_path points to characters that can be written, so a local array serves instead of a
    // literal. The old pointer must be back before the array goes out of scope; the checks are
    // EXPECTs, which go on after a failure and so reach that line.
    char path[] = "C:\\DATA\\";
    char* saved = data_path;
    data_path = path;
    EXPECT_EQ(matrix_path("CORR.M"), "C:\\DATA\\CORR.M");
    EXPECT_EQ(matrix_path("TABLE"), "C:\\DATA\\TABLE.MAT");
    EXPECT_EQ(matrix_path("D:\\X.MAT"), "D:\\X.MAT");
    EXPECT_EQ(matrix_path("X.M"), "C:\\DATA\\X.M");
    // A dot in first place does not begin an extension, so .MAT is still added, while CORR.M keeps
    // its own.
    EXPECT_EQ(matrix_path(".M"), "C:\\DATA\\.M.MAT");
    data_path = saved;
}

} // namespace
} // namespace fh
