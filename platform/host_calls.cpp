/*
 * Wraps each system call of the table so that it first asks fails_now whether to fail, and makes
 * the real call only if not. Faults come from the environment, read once at the first call, or
 * from host_calls_fail and host_calls_refuse, which take its place. All wrappers share one state
 * and one counter, so a call's number depends on every counted call before it, whatever its kind.
 */
#include "platform/host_calls.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fh {
namespace {

struct FaultState {
    long fail_at = 0;    // 0: no fault
    long fail_count = 1; // calls that fail from `fail_at` on
    int error = 0;
    bool kill = false; // the program dies at call `fail_at` instead
    long calls = 0;
    bool read_environment = false;
    std::string refused_call; // every call of this name fails, uncounted
    int refused_error = 0;
    std::function<void(const char*)> watcher;
};

FaultState state;

// True means that the wrapper must return -1 without making the real call; errno is already set by
// then. The name passed in is the one that host_calls_refuse and the watcher go by, so it must
// stay the same as the call's name in the table.
bool fails_now(const char* call)
{
    if (!state.read_environment) {
        state.read_environment = true;
        if (const char* text = getenv("FH_FAULT")) {
            char* end = nullptr;
            long n = strtol(text, &end, 10);
            // "5:28" sets call 5 to fail with errno 28. "5:KILL" sets kill, and the 0 that atoi
            // makes of the word is not used. Text without a colon after the number is ignored.
            if (*end == ':') {
                state.fail_at = n;
                state.error = atoi(end + 1);
                state.kill = strcmp(end + 1, "KILL") == 0;
            }
        }
        if (const char* text = getenv("FH_REFUSE")) {
            const char* colon = strchr(text, ':');
            if (colon != nullptr) {
                state.refused_call.assign(text, colon);
                state.refused_error = atoi(colon + 1);
            }
        }
    }
    // A refused call leaves here, so it neither reaches the watcher nor moves the count.
    if (!state.refused_call.empty() && state.refused_call == call) {
        errno = state.refused_error;
        return true;
    }
    // Runs before the fault is decided, so the watcher also sees a call that is about to fail.
    if (state.watcher) {
        state.watcher(call);
    }
    ++state.calls;
    // With fail_at 3 and fail_count 2, calls 3 and 4 fail and call 5 goes through again. Calls are
    // counted even while no fault is set.
    if (state.fail_at == 0 || state.calls < state.fail_at ||
        state.calls >= state.fail_at + state.fail_count) {
        return false;
    }
    if (state.kill) {
        raise(SIGKILL);
    }
    errno = state.error;
    return true;
}

int faulty_openat(int dir_fd, const char* path, int flags, mode_t mode)
{
    return fails_now("openat") ? -1 : ::openat(dir_fd, path, flags, mode);
}

ssize_t faulty_write(int fd, const void* data, size_t size)
{
    return fails_now("write") ? -1 : ::write(fd, data, size);
}

ssize_t faulty_read(int fd, void* data, size_t size)
{
    return fails_now("read") ? -1 : ::read(fd, data, size);
}

ssize_t faulty_copy_file_range(int from_fd, int to_fd, size_t size)
{
    // The null offsets make the kernel use and advance both descriptors' own positions, so
    // repeated calls carry on where the last one ended.
    return fails_now("copy_file_range")
                   ? -1
                   : ::copy_file_range(from_fd, nullptr, to_fd, nullptr, size, 0);
}

int faulty_close(int fd)
{
    if (fails_now("close")) {
        ::close(fd); // the descriptor is gone either way, as with a real failing close
        return -1;
    }
    return ::close(fd);
}

int faulty_renameat(int from_dir, const char* from, int to_dir, const char* to)
{
    return fails_now("renameat") ? -1 : ::renameat(from_dir, from, to_dir, to);
}

int faulty_renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags)
{
    return fails_now("renameat2") ? -1 : ::renameat2(from_dir, from, to_dir, to, flags);
}

int faulty_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags)
{
    return fails_now("linkat") ? -1 : ::linkat(from_dir, from, to_dir, to, flags);
}

int faulty_unlinkat(int dir_fd, const char* path, int flags)
{
    return fails_now("unlinkat") ? -1 : ::unlinkat(dir_fd, path, flags);
}

int faulty_mkdirat(int dir_fd, const char* path, mode_t mode)
{
    return fails_now("mkdirat") ? -1 : ::mkdirat(dir_fd, path, mode);
}

int faulty_fchmod(int fd, mode_t mode)
{
    return fails_now("fchmod") ? -1 : ::fchmod(fd, mode);
}

int faulty_ftruncate(int fd, off_t size)
{
    return fails_now("ftruncate") ? -1 : ::ftruncate(fd, size);
}

int faulty_chmod(const char* path, mode_t mode)
{
    return fails_now("chmod") ? -1 : ::chmod(path, mode);
}

int faulty_lsetxattr(const char* path, const char* name, const void* value, size_t size)
{
    // Flags of 0 create the attribute or replace one that is there.
    return fails_now("lsetxattr") ? -1 : ::lsetxattr(path, name, value, size, 0);
}

int faulty_fsync(int fd)
{
    return fails_now("fsync") ? -1 : ::fsync(fd);
}

// The entries are matched to the fields of HostCalls by position alone. close and fsync have the
// same type, so swapping those two would still compile.
const HostCalls CALLS = {
        faulty_openat,   faulty_write,     faulty_read,   faulty_copy_file_range, faulty_close,
        faulty_renameat, faulty_renameat2, faulty_linkat, faulty_unlinkat,        faulty_mkdirat,
        faulty_fchmod,   faulty_ftruncate, faulty_chmod,  faulty_lsetxattr,       faulty_fsync};

} // namespace

const HostCalls& host_calls()
{
    return CALLS;
}

void host_calls_fail(long n, int error, long count)
{
    // Marks the environment as read, or the first call would load FH_FAULT over the values set
    // here. FH_REFUSE is then not read either.
    state.read_environment = true;
    state.fail_at = n;
    state.fail_count = count;
    state.error = error;
    state.kill = false;
    // Counting starts afresh, so that n is relative to this call.
    state.calls = 0;
}

long host_calls_count_from(long calls)
{
    return std::exchange(state.calls, calls);
}

void host_calls_refuse(const char* call, int error)
{
    state.read_environment = true;
    state.refused_call = call;
    state.refused_error = error;
}

void host_calls_watch(std::function<void(const char* call)> watcher)
{
    state.watcher = std::move(watcher);
}

} // namespace fh
