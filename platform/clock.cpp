/*
 * Tells the time and waits, either by the system's clocks or by the session state. A nonzero
 * stepped_clock_ns is itself the time, and clock_idle_ms moves it instead of sleeping; otherwise
 * clock_offset_ns shifts the real time. Without a session the system's time is used unshifted.
 */
#include "platform/clock.h"

#include <cerrno>
#include <cstdint>

#include "platform/session.h"

namespace fh {

namespace {

constexpr int64_t NS_PER_S = 1'000'000'000;

timespec from_ns(int64_t ns)
{
    timespec t{static_cast<time_t>(ns / NS_PER_S), static_cast<long>(ns % NS_PER_S)};
    // Division rounds toward zero, so -1 ns gives 0 s and -1 ns; this turns it into -1 s and
    // 999999999 ns.
    if (t.tv_nsec < 0) {
        t.tv_nsec += NS_PER_S;
        t.tv_sec -= 1;
    }
    return t;
}

} // namespace

timespec clock_now()
{
    const SessionState* s = session_state();
    if (s != nullptr && s->stepped_clock_ns != 0) {
        return from_ns(s->stepped_clock_ns);
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (s == nullptr || s->clock_offset_ns == 0) {
        return now;
    }
    return from_ns(static_cast<int64_t>(now.tv_sec) * NS_PER_S + now.tv_nsec + s->clock_offset_ns);
}

bool clock_stepped()
{
    const SessionState* s = session_state();
    return s != nullptr && s->stepped_clock_ns != 0;
}

void clock_idle_ms(long ms)
{
    if (ms <= 0) {
        return;
    }
    if (SessionState* s = session_state(); s != nullptr && s->stepped_clock_ns != 0) {
        s->stepped_clock_ns += static_cast<int64_t>(ms) * 1'000'000;
        return;
    }
    timespec step = from_ns(static_cast<int64_t>(ms) * 1'000'000);
    // An interrupted nanosleep leaves the remaining time in step, so the next round sleeps only
    // the rest.
    while (nanosleep(&step, &step) != 0 && errno == EINTR) {
    }
}

tm clock_local(const timespec& now)
{
    tm t{};
    localtime_r(&now.tv_sec, &t);
    return t;
}

long clock_elapsed_ms()
{
    // Follows the stepped clock, so that time passed in clock_idle_ms counts as elapsed.
    if (const SessionState* s = session_state(); s != nullptr && s->stepped_clock_ns != 0) {
        return static_cast<long>(s->stepped_clock_ns / 1'000'000);
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

} // namespace fh
