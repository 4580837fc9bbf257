/*
 * Builds a directory tree of sample files with fixed contents, dates and permissions. A table
 * gives each file a path, a date and a function that makes its bytes; small builders fill a sample
 * structure and pass it to the encoder of its format. `write_demo_tree` creates the directories,
 * writes the files, lets the external zip program pack some of them, and dates the directories
 * last. That order matters: zip reads files already written, and later writes would change the
 * directory dates. Errors in a sample or from zip end the run as a FileError, but a missing zip
 * program just produces a note.
 */
#include "tools/demo_tree.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include <unistd.h>

#include "tools/sample_files.h"
#include "tools/sample_formats.h"

namespace fhsamples {
namespace {

// A local calendar time with the full year and months counted from 1, handed on by `when`. The
// tables fill it by position, so the order of the fields must not change.
struct Stamp {
    int year, month, day, hour, minute, second;
};

// `bytes` is a function rather than a string, so the contents are made when the file is written
// and the megabyte of BIGFILE.DAT is not held in the table. `read_only` comes last with a default
// so that rows can leave it out.
struct DemoFile {
    std::string path;
    Stamp stamp;
    std::function<std::string()> bytes;
    bool read_only = false;
};

struct DemoDir {
    std::string path;
    Stamp stamp;
};

// Nested directories after their parents: created in this order, dated in
// the reverse one, since every file written into a directory redates it.
// clang-format off
const std::vector<DemoDir> DIRECTORIES = {
    {"DATA", {1996, 3, 4, 9, 0, 0}},
    {"DATA/RAW", {1991, 11, 30, 16, 20, 0}},
    {"SHEETS", {2002, 6, 1, 12, 0, 0}},
    {"MATRICES", {1998, 2, 14, 8, 30, 0}},
    {"PICTURES", {2012, 8, 8, 20, 10, 0}},
    {"TUTOR", {1995, 7, 1, 10, 0, 0}},
    {"ARCHIVE", {1993, 1, 15, 11, 11, 10}},
    {"ARCHIVE/Y1994", {1994, 12, 31, 23, 59, 58}},
};

// clang-format on

std::string dos_text(std::initializer_list<std::string> lines)
{
    std::string out;
    for (const std::string& line : lines) {
        // The literals are converted from UTF-8 to code page 437 before the DOS line end is added;
        // an ö becomes the single byte 0x94.
        out += to_cp437(line) + "\r\n";
    }
    return out;
}

std::string filler(size_t size)
{
    std::string out;
    for (long n = 1; out.size() < size; ++n) {
        out += "Record " + std::to_string(n) + " of the raw survey export\r\n";
    }
    out.resize(size);
    return out;
}

// What the sample archives hold: a name in UTF-8 where a .ZIP can mark it
// so (an .LZH holds it in code page 437), a name in code page 437 (ÄRGER,
// as DOS wrote it) and a directory with a file in it.
std::vector<ArchiveMember> archive_members(bool zip)
{
    // The separator follows the format, a slash for .ZIP and a backslash for .LZH. A directory is
    // a member whose name ends in the separator and whose content is empty. The seconds are all
    // even because DOS times count in steps of two.
    std::string sep = zip ? "/" : "\\";
    return {
            {"README.TXT", false, dos_text({"Archived notes."}), 1993, 1, 15, 11, 11, 10},
            {zip ? "Größe.txt" : to_cp437("Größe.txt"), zip,
             dos_text({"A name in UTF-8 or code page 437."}), 1996, 4, 4, 13, 30, 0},
            {"\x8ERGER.TXT", false, dos_text({"A name in code page 437."}), 1994, 5, 6, 7, 8, 10},
            {"DOCS" + sep, false, "", 1995, 12, 24, 18, 0, 0},
            {"DOCS" + sep + "GUIDE.TXT", false, filler(2000), 1995, 12, 24, 18, 0, 2},
    };
}

// Converts line by line so that the encoder receives one byte per character and can lay out
// fixed-length records. Three lines, as in SALES.EDT, make four records with the header: 4 * 101 =
// 404 bytes.
std::string sheet(std::initializer_list<std::string> lines)
{
    SheetSample s;
    for (const std::string& line : lines) {
        s.lines.push_back(to_cp437(line));
    }
    return encode_sheet(s);
}

// `activations` has one character per field: with "AX-" the checker finds A, X and - in the
// records of AGE, SEX and INCOME.
std::string data(std::vector<std::string> fields, int observations, std::string activations = "",
                 std::vector<std::pair<int, int>> missing = {})
{
    DataSample d;
    d.fields = std::move(fields);
    d.observations = observations;
    d.activations = std::move(activations);
    d.missing = std::move(missing);
    return encode_data(d);
}

// Makes files that end too early for their format. At 20 bytes TINY.TUT stops inside its 22-byte
// head, after two of the four count digits; at 3 bytes TINY.SPX keeps the mark and half of the
// mode. A size above the current one would pad with zeros instead.
std::string cut(std::string bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

// The type decides how many values the rows supply: a 3 by 3 matrix gets six for type 10 (the
// lower triangle), three for type 20 (the diagonal), and type 0 takes rows times columns, four for
// TABLE.
struct MatrixShape {
    int type, rows, columns;
};

// `labels` name both the rows and the columns: the labelled demo matrices are square.
std::string matrix(MatrixShape shape, std::string heading, std::vector<double> values = {},
                   std::vector<std::string> labels = {}, std::vector<std::string> texts = {})
{
    MatrixSample m;
    m.type = shape.type;
    m.rows = shape.rows;
    m.columns = shape.columns;
    m.heading = std::move(heading);
    m.values = std::move(values);
    // The labels are copied here and moved on the next line; the other way round, the rows would
    // be left with a moved-from vector.
    m.row_labels = labels;
    m.column_labels = std::move(labels);
    m.texts = std::move(texts);
    // Has to run before encoding, since callers may leave out values and labels. TABLE passes no
    // labels, yet its file holds C1, C2 and R1, and BIG passes nothing but its shape and heading.
    complete_matrix(m);
    return encode_matrix(m);
}

// The same kind of matrix under the older mark, without the final D, so that a reader can be shown
// a header it must tell apart. It takes no arguments and can stand in the table as it is.
std::string old_header_matrix()
{
    MatrixSample m;
    m.magic = "MATRIX61";
    m.rows = m.columns = 2;
    m.heading = "OLD";
    complete_matrix(m);
    return encode_matrix(m);
}

std::string picture(int mode, bool mark, PictureKind kind, int width = 0, int height = 0)
{
    // A marked header carries a width and height, so they are looked up from the mode when the
    // caller gives none, as for TINY.SPX; the call overwrites both parameters. ODD.SPX states its
    // size itself. Without the mark the header is the mode alone and no size is needed.
    if (mark && width == 0) {
        standard_picture_size(mode, width, height);
    }
    return encode_graphics({mode, mark, width, height, kind, {}});
}

// Each member's text is its own name, which makes sizes easy to predict: START is stored with a
// carriage return as 6 bytes, so START, MENU and EXIT give 22 + 3 * 18 + 6 + 5 + 5 = 92. Without
// `count` the head gets the real number, "0003" here; a given text replaces it, as the blanks in
// BLANKCNT.TUT do.
std::string family(const std::vector<std::string>& names, std::optional<std::string> count = {})
{
    DrovoSample d;
    d.family = true;
    for (const std::string& name : names) {
        d.members.push_back({name, name});
    }
    d.count_text = std::move(count);
    return encode_drovo(d);
}

// The keys go through without to_cp437, because they contain control and high bytes that are codes
// and not UTF-8 text.
std::string single_drovo(std::string keys)
{
    DrovoSample d;
    d.keys = std::move(keys);
    return encode_drovo(d);
}

// One row per file: its path, its date, its bytes, and whether it is read-only.
const std::vector<DemoFile>& demo_files()
{
    // clang-format off
    static const std::vector<DemoFile> files = {
        {"README.TXT", {1996, 3, 4, 9, 15, 0},
         [] { return dos_text({"Demo tree of sample files.", "Every host format."}); }},
        {"EMPTY.TXT", {2000, 1, 1, 0, 0, 0}, [] { return std::string(); }},
        {"ODDSEC.TXT", {2024, 2, 29, 13, 45, 17}, [] { return dos_text({"At an odd second."}); }},
        {"FUTURE.TXT", {2031, 3, 3, 3, 3, 4}, [] { return dos_text({"Dated in the future."}); }},
        {"Quarterly report for the board.txt", {2019, 4, 1, 9, 30, 0},
         [] { return dos_text({"A name DOS cannot hold."}); }},
        {"MixedCase.Txt", {2008, 10, 10, 10, 10, 10}, [] { return dos_text({"Mixed case."}); }},

        {"DATA/SURVEY.QDA", {1994, 6, 15, 10, 30, 0},
         [] { return data({"AGE", "SEX", "INCOME"}, 12, "AX-", {{2, 2}, {6, 0}}); }},
        {"DATA/CENSUS.QDA", {1999, 12, 31, 23, 59, 58},
         [] { return data({"REGION", "YEAR", "POPULATION", "BIRTHS", "NET  MIGRATION"}, 40); }},
        {"DATA/NOFIELDS.QDA", {2001, 2, 3, 4, 5, 6}, [] { return data({}, 0); }},
        {"DATA/SHORT.QDA", {1997, 7, 7, 7, 7, 8}, [] { return cut(data({"AGE", "SEX"}, 0), 200); }},
        {"DATA/NOTDATA.QDA", {1998, 8, 8, 8, 8, 8},
         [] { return dos_text({"AGE SEX INCOME", "34 1 2100"}); }},
        {"DATA/README.TXT", {1996, 3, 4, 9, 0, 0}, [] { return dos_text({"Survey data, 1994."}); }},
        {"DATA/.hidden", {2015, 5, 5, 5, 5, 6}, [] { return dos_text({"A hidden dot file."}); }},
        {"DATA/RAW/BIGFILE.DAT", {2003, 10, 20, 14, 15, 16}, [] { return filler(1000000); }},
        {"DATA/RAW/MEDIUM.DAT", {1988, 4, 4, 4, 4, 4}, [] { return filler(65536); }},
        {"DATA/RAW/LOG1990.TXT", {1990, 5, 1, 8, 0, 0}, [] { return filler(4096); }},

        {"SHEETS/SALES.EDT", {1994, 5, 31, 17, 45, 0},
         [] { return sheet({"SAVE SALES / Figures for May", "MONTH=MAY", "SALES 120 340 560"}); }},
        {"SHEETS/BUDGET.EDT", {1995, 1, 10, 8, 0, 0},
         [] { return sheet({"save BUDGET / Budget 1995, first draft", "TOTAL 1995"}); }},
        {"SHEETS/REPORT.EDT", {2005, 9, 12, 15, 0, 0},
         [] { return sheet({"Save REPORT / Försäljning per månad", "Å Ä Ö"}); }},
        {"SHEETS/NOSLASH.EDT", {2000, 1, 1, 0, 0, 0},
         [] { return sheet({"SAVE NOSLASH without a title"}); }},
        {"SHEETS/X.EDT", {2010, 6, 6, 6, 6, 6}, [] { return dos_text({"Not a saved sheet."}); }},
        {"SHEETS/NOTES.TXT", {2002, 6, 1, 11, 0, 0}, [] { return dos_text({"Spring sheets."}); }},

        {"MATRICES/TABLE.MAT", {1996, 1, 2, 3, 4, 6},
         [] { return matrix({0, 2, 2}, "TABLE", {1, 20, 300, 4}); }},
        {"MATRICES/MIXED.MAT", {1996, 1, 2, 3, 4, 8},
         [] { return matrix({0, 1, 2}, "MIXED", {1.5, -20.25}, {}, {"Signed", "fractions"}); }},
        {"MATRICES/CORR.MAT", {1997, 3, 3, 12, 0, 0},
         [] { return matrix({10, 3, 3}, "CORRELATIONS", {1, 0.12, 1, -0.45, 0.3, 1},
                            {"AGE", "SEX", "INCOME"}, {"SURVEY.QDA"}); }},
        {"MATRICES/DIAG.M", {1997, 3, 3, 12, 5, 0},
         [] { return matrix({20, 3, 3}, "VARIANCES", {2, 4, 8}); }},
        {"MATRICES/WIDE.MAT", {2004, 4, 4, 4, 4, 4}, [] { return matrix({0, 3, 20}, "WIDE"); }},
        {"MATRICES/HUGEVAL.MAT", {2006, 6, 6, 6, 6, 6},
         [] { return matrix({0, 2, 2}, "HUGE", {1e11, 2, -3.5, 4}); }},
        {"MATRICES/BIG.MAT", {2009, 9, 9, 9, 9, 10}, [] { return matrix({0, 91, 90}, "BIG"); }},
        {"MATRICES/TOOBIG.MAT", {2009, 9, 9, 9, 9, 12},
         [] { return matrix({0, 100, 82}, "TOOBIG"); }},
        {"MATRICES/OLD.MAT", {1989, 9, 9, 9, 9, 8}, old_header_matrix},
        {"MATRICES/DATA.MX", {1999, 1, 1, 1, 1, 2}, [] { return matrix({0, 2, 2}, "NOTSEEN"); }},
        {"MATRICES/NOTMAT.MAT", {2011, 11, 11, 11, 11, 10},
         [] { return dos_text({"MATRIX of nothing"}); }},

        {"PICTURES/VGA.SPX", {1993, 3, 3, 3, 3, 4},
         [] { return picture(18, false, PictureKind::CARD); }},
        {"PICTURES/CGA.SPX", {1987, 7, 7, 7, 7, 6},
         [] { return picture(13, false, PictureKind::BARS); }},
        {"PICTURES/EGA.SPX", {1991, 1, 1, 1, 1, 2},
         [] { return picture(16, true, PictureKind::GRADIENT, 640, 350); }},
        {"PICTURES/PHOTO.SPX", {2012, 8, 8, 20, 0, 0},
         [] { return picture(18, true, PictureKind::GRADIENT, 640, 480); }},
        {"PICTURES/ODD.SPX", {2013, 1, 2, 3, 4, 6},
         [] { return picture(19, true, PictureKind::CARD, 640, 480); }},
        {"PICTURES/UNKNOWN.SPX", {2014, 2, 3, 4, 5, 6},
         [] { return picture(7, false, PictureKind::CARD); }},
        {"PICTURES/TINY.SPX", {2014, 2, 3, 4, 5, 8},
         [] { return cut(picture(18, true, PictureKind::CARD), 3); }},

        {"TUTOR/MYFAM.TUT", {1995, 6, 30, 12, 0, 0},
         [] { return family({"START", "MENU", "EXIT"}); }},
        // Typed text, keys by name and the tutor's own commands, for the drovo display.
        {"TUTOR/SINGLE.TUT", {1995, 6, 30, 12, 10, 0},
         [] { return single_drovo("\x01TMShow the data files@FH *.QDA\r\x01TD1@\x1f\x1f\x01TW5@\xb4\x80"); }},
        {"TUTOR/BLANKCNT.TUT", {1995, 6, 30, 12, 20, 0},
         [] { return family({"START", "END"}, "    "); }},
        {"TUTOR/NOTNUM.TUT", {1995, 6, 30, 12, 30, 0}, [] { return family({"START"}, "X12"); }},
        {"TUTOR/LONGMEM.TUT", {1995, 6, 30, 12, 40, 0},
         [] { return family({"ABCDEFGHIJKLMNOP", "SHORT"}); }},
        {"TUTOR/TINY.TUT", {1995, 6, 30, 12, 50, 0}, [] { return cut(family({"START"}), 20); }},

        {"ARCHIVE/FROZEN.TXT", {1992, 2, 2, 2, 2, 2}, [] { return dos_text({"Frozen."}); }, true},
        {"ARCHIVE/Y1994/OLDSALES.EDT", {1994, 12, 24, 18, 0, 0},
         [] { return sheet({"SAVE OLDSALES / Sales of 1994"}); }},
        {"ARCHIVE/Y1994/DOSEPOCH.TXT", {1980, 1, 1, 0, 0, 0},
         [] { return dos_text({"The first DOS date."}); }},
        {"ARCHIVE/NAMES.ZIP", {1996, 4, 4, 14, 0, 0}, [] { return encode_zip(archive_members(true)); }},
        {"ARCHIVE/TOOLS.LZH", {1993, 1, 15, 11, 11, 10},
         [] { return encode_lzh(archive_members(false)); }},
    };
    // clang-format on
    return files;
}

std::time_t when(const Stamp& s)
{
    return local_time(s.year, s.month, s.day, s.hour, s.minute, s.second);
}

void make_directories(const std::filesystem::path& root)
{
    for (const DemoDir& d : DIRECTORIES) {
        std::error_code error;
        // Also creates the root when it is missing. A directory that already exists is no error,
        // so the tree can be written again over an earlier one; a plain file in the way is.
        std::filesystem::create_directories(root / d.path, error);
        if (error) {
            throw FileError((root / d.path).string() +
                            ": cannot create the directory: " + error.message());
        }
    }
}

// The root itself has no entry in the table and keeps the time of its last change.
void date_directories(const std::filesystem::path& root)
{
    for (auto d = DIRECTORIES.rbegin(); d != DIRECTORIES.rend(); ++d) {
        set_mtime((root / d->path).string(), when(d->stamp));
    }
}

// The archive is made by `zip` into a temporary name and renamed like every
// other sample; without zip the tree simply has no archive.
void write_archive(const std::filesystem::path& root, std::ostream& notes)
{
    const std::string target = "ARCHIVE/BACKUP.ZIP";
    if (!program_on_path("zip")) {
        notes << "fhsamples: zip is not installed; " << target << " left out\n";
        return;
    }
    // The process id keeps two runs from sharing a temporary file. The name is relative to the
    // root because zip is started there and stores the sample names without the root; `temp_path`
    // is the same file as this process sees it. A leftover is removed first, since zip adds to an
    // existing archive instead of replacing it.
    std::string temp = "ARCHIVE/.BACKUP.ZIP." + std::to_string(::getpid()) + ".zip";
    std::string temp_path = (root / temp).string();
    ::unlink(temp_path.c_str());
    int status =
            run_program(root.string(), {"zip", "-q", "-X", temp, "README.TXT", "SHEETS/SALES.EDT",
                                        "DATA/SURVEY.QDA", "MATRICES/CORR.MAT"});
    if (status != 0) {
        ::unlink(temp_path.c_str());
        throw FileError((root / target).string() + ": zip failed with status " +
                        std::to_string(status));
    }
    // The date is set before the rename, so the archive appears under its final name complete and
    // already dated. If that fails, the temporary file is removed before the error travels on.
    try {
        set_mtime(temp_path, local_time(2001, 9, 9, 1, 46, 40));
    } catch (...) {
        ::unlink(temp_path.c_str());
        throw;
    }
    if (::rename(temp_path.c_str(), (root / target).c_str()) != 0) {
        // errno is saved at once because the unlink that follows may change it, and the message
        // would then give the wrong reason.
        int saved = errno;
        ::unlink(temp_path.c_str());
        throw FileError((root / target).string() +
                        ": cannot put the archive in place: " + std::strerror(saved));
    }
}

} // namespace

void write_demo_tree(const std::string& dir, std::ostream& notes)
{
    std::filesystem::path root(dir);
    make_directories(root);
    for (const DemoFile& f : demo_files()) {
        std::string path = (root / f.path).string();
        std::string bytes;
        try {
            // An encoder that refuses its sample throws invalid_argument, which does not say which
            // file was being made; the rethrow adds the path and gives callers one type of error.
            bytes = f.bytes();
        } catch (const std::invalid_argument& e) {
            throw FileError(path + ": " + e.what());
        }
        write_atomically(path, bytes, {when(f.stamp), f.read_only});
    }
    // Runs before the directories are dated because creating and renaming the temporary file
    // changes the time of ARCHIVE.
    write_archive(root, notes);
    date_directories(root);
}

} // namespace fhsamples
