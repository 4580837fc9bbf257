/*
 * Feeds a program its keyboard bytes from one selected source, with two buffers in front of it:
 * keys pushed back in this process, then keys returned by an ended child. Reads empty them in that
 * order before asking the source, and a blocking read that gets -1 from it ends the run. Unread
 * keys pass between processes through the session state: the child stores them as it ends, the
 * parent takes them afterwards.
 */
#include "platform/console_input.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

#include <poll.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/render.h"
#include "platform/session.h"

namespace fh {
namespace {

// How long a program that ends waits for the relay to stop sending keys: it
// answers within one look at its terminal; a relay that never does has gone.
constexpr int KEYS_CLOSED_WAIT_MS = 200;

// Until console_use picks a source, input counts as used up: a key seems to wait, and the read
// that follows gives -1.
bool no_key(int)
{
    return true;
}

int no_byte()
{
    return -1;
}

struct InputState {
    KeySource source{no_key, no_byte};
    unsigned char pending[4]{};
    int pending_count = 0;
    std::string given_back; // read after `pending`, before the source
};

InputState state;
// Outside InputState: choosing a key source does not change the program's keys.
std::bitset<256> key_bytes;

bool script_waiting(int)
{
    return true; // a byte, or the end, which the read turns into the end of the run
}

int script_read()
{
    SessionState* s = session_state();
    unsigned char byte = 0;
    // The position is kept in the session state, not in the descriptor; at the end it stays put,
    // so later reads give -1 again.
    ssize_t n = pread(s->script_fd, &byte, 1, static_cast<off_t>(s->script_pos));
    if (n != 1) {
        return -1;
    }
    s->script_pos += 1;
    return byte;
}

bool stdin_waiting(int idle_ms)
{
    // End of file and a closed pipe also make poll return above 0, which leaves the end for
    // stdin_read to report.
    pollfd p{0, POLLIN, 0};
    return poll(&p, 1, idle_ms) > 0;
}

int stdin_read()
{
    unsigned char byte = 0;
    ssize_t n = 0;
    do {
        n = read(0, &byte, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1 ? byte : -1;
}

} // namespace

void console_use(const KeySource& source)
{
    // Empties both buffers too, so console_take_given_back has to come after this call.
    state = {};
    state.source = source;
}

bool console_typed_live()
{
    return state.source.typed_live;
}

bool console_key_waiting()
{
    return console_key_waiting_within(CONSOLE_POLL_IDLE_MS);
}

bool console_key_waiting_within(int max_ms)
{
    if (state.pending_count > 0 || !state.given_back.empty()) {
        return true;
    }
    render_flush();
    bool waiting = state.source.waiting(max_ms);
    render_waited();
    return waiting;
}

bool console_key_typed_within(int max_ms)
{
    render_flush();
    if (state.pending_count > 0 || !state.given_back.empty()) {
        return true;
    }
    if (state.source.typed_live && !clock_stepped()) {
        return console_key_waiting_within(max_ms);
    }
    // Used-up input also counts as waiting, so only reading a byte proves there is a key. Both
    // buffers are empty here, so it fits back in.
    int byte = console_poll_byte();
    if (byte >= 0) {
        console_push_back(byte);
        return true;
    }
    clock_idle_ms(max_ms);
    return false;
}

int console_read_byte()
{
    if (state.pending_count > 0) {
        int byte = state.pending[0];
        for (int i = 1; i < state.pending_count; ++i) {
            state.pending[i - 1] = state.pending[i];
        }
        --state.pending_count;
        return byte;
    }
    if (!state.given_back.empty()) {
        // Without the cast, a byte from 128 up could turn negative and pass for the end of input.
        int byte = static_cast<unsigned char>(state.given_back.front());
        state.given_back.erase(0, 1);
        return byte;
    }
    render_flush();
    int byte = state.source.read();
    render_waited();
    if (byte < 0) {
        if (SessionState* s = session_state()) {
            s->script_done = 1;
        }
        session_exit(SESSION_SCRIPT_DONE);
    }
    return byte;
}

int console_poll_byte()
{
    if (state.pending_count > 0 || !state.given_back.empty()) {
        return console_read_byte();
    }
    return console_key_waiting_within(0) ? state.source.read() : -1;
}

// The last byte pushed is read first: to return 0 and then 59, push 59, then 0.
void console_push_back(int byte)
{
    if (state.pending_count < static_cast<int>(sizeof state.pending)) {
        for (int i = state.pending_count; i > 0; --i) {
            state.pending[i] = state.pending[i - 1];
        }
        state.pending[0] = static_cast<unsigned char>(byte);
        ++state.pending_count;
    }
}

void console_give_back_unread()
{
    // Off the emulated screen, what is typed ahead stays in the terminal for
    // whoever reads it next.
    SessionState* s = session_state();
    if (s == nullptr || !state.source.typed_live || s->relay_pid == 0 || s->relay_pid == getpid()) {
        return;
    }
    // The relay is asked to stop before the keys are collected, or one it sent later would be
    // missed.
    std::atomic_ref<uint32_t>(s->keys_closing).store(1);
    std::atomic_ref<uint32_t> closed(s->keys_closed);
    for (int waited = 0; waited < KEYS_CLOSED_WAIT_MS && closed.load() == 0; ++waited) {
        usleep(1000);
    }
    std::string unread;
    while (console_key_waiting_within(0)) {
        unread += static_cast<char>(console_read_byte());
    }
    size_t count = std::min(unread.size(), sizeof s->given_back);
    unread.copy(reinterpret_cast<char*>(s->given_back), count);
    // Stored after the bytes, so whoever sees the count finds them in place.
    std::atomic_ref<uint32_t>(s->given_back_count).store(static_cast<uint32_t>(count));
}

void console_take_given_back()
{
    SessionState* s = session_state();
    if (s == nullptr) {
        return;
    }
    std::atomic_ref<uint32_t> count(s->given_back_count);
    size_t n = std::min<size_t>(count.load(), sizeof s->given_back);
    // With "ab" in the arena and "c" still held from before, the next reads give a, b, c.
    state.given_back.insert(0, reinterpret_cast<const char*>(s->given_back), n);
    count.store(0);
}

void console_set_key_bytes(const std::bitset<256>& bytes)
{
    key_bytes = bytes;
}

const std::bitset<256>& console_key_bytes()
{
    return key_bytes;
}

KeySource script_key_source()
{
    return {script_waiting, script_read};
}

KeySource stdin_key_source()
{
    return {stdin_waiting, stdin_read};
}

} // namespace fh
