/*
 * Keeps one process-wide pointer to a shared mapping of ARENA_SIZE bytes and turns linear
 * addresses into pointers through it. arena_create makes the memory and hands back its descriptor;
 * arena_attach takes a descriptor number from the environment and maps the same pages, so writes
 * by one process are seen by the other. One of these, or arena_use, has to come before arena_at,
 * which checks nothing.
 */
#include "platform/arena.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fh {
namespace {

struct ArenaState {
    uint8_t* base = nullptr;
};

ArenaState state;

uint8_t* map_arena(int fd)
{
    void* p = mmap(nullptr, ARENA_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

} // namespace

uint8_t* arena_base()
{
    return state.base;
}

bool arena_contains(uint32_t linear, size_t length)
{
    // Subtracting rather than adding keeps a huge length from wrapping round: at linear 0x10FFFF a
    // length of 1 fits and 2 does not.
    return state.base != nullptr && linear <= ARENA_SIZE && length <= ARENA_SIZE - linear;
}

uint8_t* arena_at(uint32_t linear)
{
    return state.base + linear;
}

int arena_create(std::string& error)
{
    // No MFD_CLOEXEC: every child of the run inherits the arena.
    int fd = memfd_create("tavik-arena", 0);
    if (fd < 0 || ftruncate(fd, ARENA_SIZE) != 0) {
        // The message is built before close, which could change errno.
        error = std::string("cannot create the shared memory: ") + strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    state.base = map_arena(fd);
    if (state.base == nullptr) {
        error = std::string("cannot map the shared memory: ") + strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

bool arena_attach(std::string& error)
{
    const char* text = getenv(ARENA_FD_ENV);
    if (text == nullptr || *text == '\0') {
        error = std::string("no shared memory from the host (") + ARENA_FD_ENV + " is not set)";
        return false;
    }
    char* end = nullptr;
    long fd = strtol(text, &end, 10);

    struct stat st {};

    // The upper bound also keeps the cast to int from cutting the number; fstat fails when the
    // descriptor is not open.
    if (*end != '\0' || fd < 0 || fd > 1 << 20 || fstat(static_cast<int>(fd), &st) != 0) {
        error = std::string("the host's shared memory is missing (") + ARENA_FD_ENV + "=" + text +
                ")";
        return false;
    }
    if (!S_ISREG(st.st_mode) || st.st_size != ARENA_SIZE) {
        error = std::string("descriptor ") + text + " is not the host's shared memory";
        return false;
    }
    state.base = map_arena(static_cast<int>(fd));
    if (state.base == nullptr) {
        error = std::string("cannot map the host's shared memory: ") + strerror(errno);
        return false;
    }
    return true;
}

void arena_use(uint8_t* base)
{
    state.base = base;
}

} // namespace fh
