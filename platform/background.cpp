/*
 * Starts a detached thread with signals blocked, then restores the caller's mask.
 */
#include "platform/background.h"

#include <exception>
#include <thread>
#include <utility>

#include <pthread.h>
#include <signal.h>

namespace fh {

bool start_detached(std::function<void()> work)
{
    sigset_t all, old;
    sigfillset(&all);
    // A thread inherits its creator's mask, so this must precede the start.
    pthread_sigmask(SIG_BLOCK, &all, &old);
    bool started = true;
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::exception&) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return started;
}

} // namespace fh
