/*
 * Finds the state the programs of a run share in the arena and picks a matching renderer and key
 * source from it.
 */
#include "platform/session.h"

#include <cstdio>
#include <cstdlib>

#include "platform/arena.h"
#include "platform/console_input.h"
#include "platform/render.h"
#include "platform/render_tty.h"

namespace fh {

SessionState* session_state()
{
    if (arena_base() == nullptr) {
        return nullptr;
    }
    auto* s = reinterpret_cast<SessionState*>(arena_at(ARENA_PLATFORM));
    return s->magic == SESSION_MAGIC ? s : nullptr;
}

void session_start()
{
    const SessionState* s = session_state();
    // Without shared state the run counts as headless; a terminal that fails to start falls
    // through to the same headless branch.
    bool headless = s == nullptr || s->headless != 0;
    if (!headless && tty_start()) {
        render_use(tty_renderer());
        console_use(tty_key_source());
        return;
    }
    render_use(headless_renderer());
    console_use(s != nullptr && s->script_fd >= 0 ? script_key_source() : stdin_key_source());
}

void session_end_where_script_ran_out(int status)
{
    const SessionState* s = session_state();
    // A program may return 3 for reasons of its own, so the shared flag must agree.
    if (status == SESSION_SCRIPT_DONE && s != nullptr && s->script_done != 0) {
        session_exit(SESSION_SCRIPT_DONE);
    }
}

void session_exit(int status)
{
    console_give_back_unread();
    render_stop();
    fflush(stdout);
    exit(status);
}

} // namespace fh
