// Where: files matching a pattern anywhere below the starting directories
// of one or more drives, as a list of their own.
#pragma once

namespace fh {

// The answer of a search that ran (its results, possibly none, are the file table).
constexpr int FIND_RESULTS_READY = 87;

// 1 when nothing was done (an empty answer, or a drive whose path does not
// resolve, after its message: the list stays), FIND_RESULTS_READY (also for
// a search that Esc or Ctrl-C stopped: what it found so far), or -1 when
// memory runs out after the old list was discarded.
int find_files();

} // namespace fh
