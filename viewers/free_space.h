// The report of every drive's total, used and free space (key F), written
// as sheet text (a data table and a graph command) and shown by the text
// viewer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fh {

// A drive's bytes as df gives them: used and free need not add up to the
// total, since neither holds the reserve kept for root.
struct DriveSpace {
    char letter;
    uint64_t total, used, free;
};

// The report's lines for the drives given, in order, without line ends.
std::vector<std::string> free_space_lines(const std::vector<DriveSpace>& drives);
// Asks every mounted drive for its space, writes the report into the
// temporary file, shows it and deletes it.
void free_space_report();

} // namespace fh
