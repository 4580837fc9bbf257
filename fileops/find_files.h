// Where: files matching a pattern anywhere below the starting directories
// of one or more drives, as a list of their own.
#pragma once

namespace fh {

// The answer of a search that ran (its results, possibly none, are the file table).
constexpr int FIND_RESULTS_READY = 87;

// 1 when nothing was done, FIND_RESULTS_READY, or -1 when a path does not
// resolve or memory runs out after the old list was discarded.
int find_files();

} // namespace fh
