// The clock every program of a run sees: the real clock moved by the offset
// the host set (so a run can start at a fixed time and run on), or a stepped
// clock that stands still but for the run's own waits, which move it at once:
// a run then plays its timed waits the same on any machine, in no time.
#pragma once
#include <ctime>

namespace fh {

// Current time of the run.
timespec clock_now();
// Local broken-down time of `now`, as the module's clock shows it.
tm clock_local(const timespec& now);
// Milliseconds of a clock that only runs forward, for measuring waits:
// the run's clock may be set and the host's may jump.
long clock_elapsed_ms();
// True when the run's clock is stepped.
bool clock_stepped();
// Lets `ms` pass: sleeps, or moves a stepped clock on.
void clock_idle_ms(long ms);

} // namespace fh
