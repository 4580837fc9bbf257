// A directory tree to browse: every host format, good and broken, among
// ordinary files of many sizes and dates.
#pragma once
#include <ostream>
#include <string>

namespace fhsamples {

// Builds the tree in `dir` (created when missing; files already there with
// the same names are replaced). Throws FileError; notes go to `notes`.
void write_demo_tree(const std::string& dir, std::ostream& notes);

} // namespace fhsamples
