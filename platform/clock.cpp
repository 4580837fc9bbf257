#include "platform/clock.h"

#include "platform/session.h"

namespace fh {

timespec clock_now()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const SessionState* s = session_state();
    if (s == nullptr || s->clock_offset_ns == 0) {
        return now;
    }
    int64_t ns = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec + s->clock_offset_ns;
    now.tv_sec = static_cast<time_t>(ns / 1000000000);
    now.tv_nsec = static_cast<long>(ns % 1000000000);
    if (now.tv_nsec < 0) {
        now.tv_nsec += 1000000000;
        now.tv_sec -= 1;
    }
    return now;
}

tm clock_local(const timespec& now)
{
    tm t{};
    localtime_r(&now.tv_sec, &t);
    return t;
}

long clock_elapsed_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

} // namespace fh
