// The bytes of sample files in the host system's formats, laid out as the
// module's readers take them apart (tools/FORMATS.md). Every encoder is a pure
// function of its description; a description the format cannot carry throws
// std::invalid_argument with a message for the user.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fhsamples {

// A saved sheet (.EDT): a header record and the sheet lines, each
// `line_length` bytes, the first byte of a line being its control column.
struct SheetSample {
    int line_length = 101;
    std::vector<std::string> lines; // the text of lines 1, 2, ... (code page 437)
};

// A data file (.QDA): the header, the field records, the observations.
struct DataSample {
    std::vector<std::string> fields;
    int field_record_size = 32;       // the real distance between field records
    int first_record = 64;            // P: where field record 0 begins
    int observations = 0;             // rows of generated values after the fields
    std::optional<int> count_header;  // m as written, when it should lie
    std::optional<int> length_header; // L as written, when it should lie
    // The activation character of each field, put after its name's NUL; a
    // field beyond the text gets 'A' where its record has room for one.
    std::string activations;
    // Observation and field (from 0) of each value stored as missing.
    std::vector<std::pair<int, int>> missing;
};

// A matrix file (.MAT, .M) in the "MATRIX61D" layout.
struct MatrixSample {
    std::string magic = "MATRIX61D";
    int type = 0; // 0 full, 10 symmetric (lower triangle), 20 diagonal
    int rows = 0;
    int columns = 0;
    int row_label_width = 8;
    int column_label_width = 8;
    std::vector<std::string> row_labels;    // one per row
    std::vector<std::string> column_labels; // one per column
    std::vector<std::string> texts;         // text records before the heading
    std::string heading;                    // the last text record
    std::vector<double> values;             // the stored elements, in file order
};

// Fills in what a description left empty: labels R1, R2, ... and C1, C2, ...,
// and generated values.
void complete_matrix(MatrixSample& m);

// The number of elements a matrix of this type stores, row by row.
long stored_element_count(int type, int rows, int columns);
// Element (i, j) as the writer makes it up when no values are given:
// (i + 1) × 10 + (j + 1), so that every number tells where it stands.
double generated_element(int row, int column);
// The stored elements of a matrix of generated values, in file order.
std::vector<double> generated_elements(int type, int rows, int columns);

// A graphics file (.SPX): the screen mode, with or without the size mark,
// and one of the writer's pictures.
enum class PictureKind { CARD, BARS, GRADIENT };

struct GraphicsSample {
    int mode = 18;
    bool mark = false;
    int width = 0;  // with the mark; an unmarked file takes its mode's size
    int height = 0; // ...
    PictureKind picture = PictureKind::CARD;
    std::optional<int> picture_bytes; // the picture cut or zero-padded to this
};

// The colour number (0-15) of pixel (x, y) of a `width` × `height` picture.
int picture_pixel(PictureKind kind, int width, int height, int x, int y);

// The picture size of a screen mode, for a marked file given no size.
void standard_picture_size(int mode, int& width, int& height);

// A drovo file (.TUT): one drovo, or a family of members.
struct DrovoMember {
    std::string name;
    std::string keys;
};

struct DrovoSample {
    bool family = false;
    std::string keys;                      // a single drovo's keys
    std::vector<DrovoMember> members;      // a family's members in directory order
    std::optional<std::string> count_text; // the 4-character member count as written
};

// A member of a sample archive, stored without compression. A name ending
// in '/' (in a .ZIP) or '\' (in an .LZH) is a directory, with no content.
struct ArchiveMember {
    std::string name;  // the stored bytes: UTF-8 when `utf8`, else code page 437
    bool utf8 = false; // a .ZIP entry's flag that its name is UTF-8
    std::string content;
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// UTF-8 text as the code page 437 bytes the host's files hold; a character
// the code page lacks throws std::invalid_argument.
std::string to_cp437(const std::string& utf8);

std::string encode_sheet(const SheetSample& s);
std::string encode_data(const DataSample& d);
std::string encode_matrix(const MatrixSample& m);
std::string encode_graphics(const GraphicsSample& g);
std::string encode_drovo(const DrovoSample& d);
// A .ZIP archive of stored members (tools/FORMATS.md, "Zip archive"), with
// `comment` as the archive's comment.
std::string encode_zip(const std::vector<ArchiveMember>& members, const std::string& comment = "");
// An .LZH archive of -lh0- (stored) members with level 0 headers
// (tools/FORMATS.md, "LZH archive").
std::string encode_lzh(const std::vector<ArchiveMember>& members);

} // namespace fhsamples
