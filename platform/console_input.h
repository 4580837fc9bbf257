// Console input as DOS gives it: plain bytes without echo, and 0 followed by
// a BIOS scan code for an extended key.
#pragma once
#include <bitset>
#include <cstdint>

namespace fh {

// Milliseconds a key test idles when no key is waiting.
constexpr int CONSOLE_POLL_IDLE_MS = 8;

struct KeySource {
    bool (*waiting)(int idle_ms); // a byte is ready, after idling up to idle_ms
    int (*read)();                // next byte, blocking; -1 at the end of input
    // Keys come as they are typed (a terminal), not all at once before the
    // run (a key script, standard input): what waits at a given moment then
    // depends on when the program looks.
    bool typed_live = false;
};

// Selects the key source (terminal, key script or standard input).
void console_use(const KeySource& source);
// The selected source's typed_live.
bool console_typed_live();
// True when a byte is waiting; idles briefly when none is. When scripted
// input is used up this is true, so that the next read ends the run.
bool console_key_waiting();
// Like console_key_waiting, but idles up to `max_ms` for a key to come:
// one wake-up where a loop of polls would take many.
bool console_key_waiting_within(int max_ms);
// True when a key has been typed within `max_ms`, which pass when none is:
// keys given before the run never come while waiting, and input that is
// used up is no key (a timed wait runs out instead of ending the run).
bool console_key_typed_within(int max_ms);
// Next byte; when the input is used up the run ends (status 3).
int console_read_byte();
// The next byte when one has been typed, else -1; never waits. Input that is
// used up gives -1 here and is left for the next read to end the run, so that
// a look at the keyboard during long work never ends it.
int console_poll_byte();
// Pushes one key back: the next reads return these bytes first.
void console_push_back(int byte);

// For a program that ends on the emulated screen: once the screen that
// relays its keys has stopped sending them, what its keyboard holds unread
// (read ahead, or not yet read at all) is left in the arena for the program
// that started it. Waits at most a moment for the relay's answer.
void console_give_back_unread();
// For the program whose child has ended: the keys the child gave back come
// first, before those typed since, as keys typed ahead stay in the PC's
// keyboard buffer for whoever reads it next.
void console_take_given_back();

// The plain bytes the program reads as keys of its own. The host system
// numbers some keys with bytes that are letters in code page 437 (Esc is
// 128, Ç; F1 is 144, É), so a letter typed at the terminal whose byte is one
// of these would act as that key: the terminal refuses it with the bell
// instead. Key scripts and raw console bytes pass unchanged.
void console_set_key_bytes(const std::bitset<256>& bytes);
const std::bitset<256>& console_key_bytes();

// Key sources that need no terminal library.
KeySource script_key_source();
KeySource stdin_key_source();

} // namespace fh
