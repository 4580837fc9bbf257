/*
 * Forwards drawing calls to the selected face, whose functions do nothing until render_use
 * installs another. render_tick limits its own redraws by the time since last_flush, which
 * render_flush and render_waited both set.
 */
#include "platform/render.h"

#include <ctime>

namespace fh {
namespace {

constexpr long TICK_INTERVAL_NS = 40'000'000; // 25 pictures a second at most

void no_flush(bool) {}

void no_op() {}

struct RenderState {
    Renderer face{no_flush, no_op, no_op, no_op};
    timespec last_flush{};
};

RenderState state;

} // namespace

void render_use(const Renderer& renderer)
{
    // Clears last_flush too, so the new face does not inherit the old one's timing.
    state = {};
    state.face = renderer;
}

Renderer headless_renderer()
{
    return {no_flush, no_op, no_op, no_op};
}

void render_flush()
{
    // Stamped before drawing, so the time a flush takes counts towards the next interval.
    clock_gettime(CLOCK_MONOTONIC_COARSE, &state.last_flush);
    state.face.flush(false);
}

void render_tick()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    long elapsed = (now.tv_sec - state.last_flush.tv_sec) * 1'000'000'000L +
                   (now.tv_nsec - state.last_flush.tv_nsec);
    if (elapsed >= TICK_INTERVAL_NS) {
        render_flush();
    }
}

void render_waited()
{
    clock_gettime(CLOCK_MONOTONIC_COARSE, &state.last_flush);
}

void render_suspend()
{
    state.face.flush(false);
    state.face.suspend();
}

void render_resume()
{
    state.face.flush(true);
}

void render_stop()
{
    state.face.flush(false);
    state.face.stop();
}

void render_bell()
{
    state.face.bell();
}

} // namespace fh
