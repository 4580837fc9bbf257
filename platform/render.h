// Mirrors the video memory to whatever shows it: a terminal, or nothing when
// the run is headless. The cells in the arena stay the truth.
#pragma once

namespace fh {

struct Renderer {
    void (*flush)(bool full); // draw the cells that changed (all when full)
    void (*suspend)();        // hand the terminal to a child program
    void (*stop)();           // give the terminal back for good
    void (*bell)();
};

// Selects the face; the default draws nothing.
void render_use(const Renderer& renderer);
// The face of a headless run: nothing is drawn, tests read the cells.
Renderer headless_renderer();
// Draws what changed; called before each key wait.
void render_flush();
// Draws what changed when the last flush is old enough: keeps long work
// visible without a terminal write per step.
void render_tick();
// Says that a wait for a key has just ended: nothing has changed since the
// flush before it, so render_tick counts from now and the work a key starts
// (or the header's clock repaint after a long wait) is drawn as a whole, not
// its first cell alone.
void render_waited();
// Around a child program: hand the terminal over, then repaint it all.
void render_suspend();
void render_resume();
void render_stop();
void render_bell();

} // namespace fh
