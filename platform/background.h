// Work the platform layer does on threads of its own, beside the module's.
#pragma once
#include <functional>

namespace fh {

// Starts `work` on a detached thread that takes no signals: they stay with
// the main thread, whose waits they are meant to end. False when no thread
// could be had; the caller then does the work itself or goes without.
bool start_detached(std::function<void()> work);

} // namespace fh
