// The arena every fuzz target starts from: built by the host's own code,
// headless, with drive C: and the host's directories on `dir`.
#pragma once
#include <string>

#include "host/host_arena.h"

namespace fh {

// Aborts when the arena cannot be built: a fuzz target has nothing to do then.
HostArena fuzz_arena(const std::string& dir);

} // namespace fh
