// The clock every program of a run sees: the real clock moved by the offset
// the host set (so a run can start at a fixed time and run on).
#pragma once
#include <ctime>

namespace fh {

// Current time of the run.
timespec clock_now();
// Local broken-down time of `now`, as the module's clock shows it.
tm clock_local(const timespec& now);

} // namespace fh
