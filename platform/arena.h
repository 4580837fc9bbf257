// The arena: one shared mapping of the real-mode address space that every
// program of a run sees, as DOS programs shared the PC's memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace fh {

// 1 MiB of real-mode memory plus the 64 KiB above it (FFFF:0010 and up).
constexpr uint32_t ARENA_SIZE = 0x110000;
// The BIOS data area fields that programs share.
constexpr uint32_t ARENA_BIOS_CURSOR_COL = 0x450;   // page 0 column, from 0
constexpr uint32_t ARENA_BIOS_CURSOR_ROW = 0x451;   // page 0 row, from 0
constexpr uint32_t ARENA_BIOS_CURSOR_END = 0x460;   // cursor shape end line
constexpr uint32_t ARENA_BIOS_CURSOR_START = 0x461; // cursor shape start line
constexpr uint32_t ARENA_BIOS_ROWS = 0x484;         // screen rows minus one
constexpr uint32_t ARENA_VIDEO = 0xB8000;           // B800:0000, text page 0
constexpr int ARENA_VIDEO_MAX_ROWS = 200;           // what fits below C000:0000
constexpr uint32_t ARENA_PLATFORM = 0x100000;       // platform state in the HMA
// Where the host lays out its link table and everything it points to.
constexpr uint32_t ARENA_HOST_START = 0x10000;

// Environment variable naming the inherited descriptor of the arena.
constexpr const char* ARENA_FD_ENV = "TAVIK_ARENA_FD";

// Linear address of a far address stored as segment << 16 | offset.
inline uint32_t far_to_linear(uint32_t far)
{
    return (far >> 16) * 16 + (far & 0xFFFF);
}

// The mapped arena of this process, or null before attach or create.
uint8_t* arena_base();
// True when [linear, linear + length) lies inside the arena.
bool arena_contains(uint32_t linear, size_t length);
// Pointer to arena byte `linear`; callers check the range first.
uint8_t* arena_at(uint32_t linear);

// Creates a new zeroed arena (memfd, inheritable) and maps it; -1 on failure
// with `error` set, else the descriptor.
int arena_create(std::string& error);
// Maps the arena named by the environment; false with `error` set when the
// variable is missing or the descriptor is not an arena.
bool arena_attach(std::string& error);
// Uses an existing mapping (tests that build an arena in-process).
void arena_use(uint8_t* base);

} // namespace fh
