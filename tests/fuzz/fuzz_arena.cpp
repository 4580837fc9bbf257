/*
 * Turns one directory into host options and returns the arena built from them.
 */
#include "tests/fuzz/fuzz_arena.h"

#include <cstdio>
#include <cstdlib>

namespace fh {

HostArena fuzz_arena(const std::string& dir)
{
    HostOptions o;
    o.drives.emplace_back('C', dir);
    // State and temporary files share the directory behind C:.
    o.program_dir = o.state_dir = o.temp_dir = dir;
    o.cwd_dos = "C:\\";
    HostArena arena;
    std::string error;
    if (!host_arena_build(o, arena, error)) {
        fprintf(stderr, "arena: %s\n", error.c_str());
        abort();
    }
    return arena;
}

} // namespace fh
