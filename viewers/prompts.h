// The L, S and G questions: another selection, a sort, a grouping.
#pragma once

namespace fh {

// 0 when a new selection waits in current_filespec, 1 when nothing was
// loaded, -1 when memory ran out.
int load_prompt();
// May change sort_spec.
void sort_prompt();
// May change grouping_spec.
void grouping_prompt();

} // namespace fh
