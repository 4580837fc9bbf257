// The matrix display: a host matrix file (.MAT, .M) loaded into memory,
// printed as a table in blocks of columns on the screen below row 2 and
// into the listing file, which the host's text viewer then shows.
#pragma once
#include <string>

namespace fh {

// The longest number mask: "%8e" or up to this many '#' with one '.'.
constexpr int NUMBER_MASK_MAX = 19;
// The most elements a matrix may hold: m * n * 8 bytes below 65536.
constexpr int MATRIX_ELEMENTS_MAX = 8191;

// Shows current_entry's matrix; every failure has said so already.
void show_matrix_file();
// The path of a matrix named `name`: data_path in front unless the name
// holds a drive, ".MAT" behind unless its last four characters hold a '.'.
std::string matrix_path(const char* name);
// Loads the matrix `name` into the module's matrix state: 1, or -1 after
// its message and a key.
int load_matrix(const char* name);
// The mask that prints all m * n elements (column order) alike, at least
// `min_width` wide (taken within 1 to NUMBER_MASK_MAX): "%8e" for a value
// above 1e10, else '#' characters with a '.' where the decimals begin.
std::string choose_number_mask(int min_width, const double* elements, int m, int n);
// `value` by `mask` into `text`: 1, or -1 when it does not fit a '#' mask.
int format_number(double value, const std::string& mask, std::string& text);

} // namespace fh
