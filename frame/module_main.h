// The module's entry, its main loop, and the bottom-row report that every
// failure uses.
#pragma once

#include <cstdint>

namespace fh {

// Set by the handler of drives that are not ready; read and cleared by
// watching_hard_error alone.
extern uint8_t hard_error;

// Runs `call` (DOS calls) and says in `met` whether one of them met a drive
// that was not ready. The flag is cleared before and after, here alone:
// no other code has to remember to clear it after its own DOS calls, and
// none of them leaves it set for the next to misread.
template <class Call> auto watching_hard_error(bool& met, Call call)
{
    hard_error = 0;
    auto result = call();
    met = hard_error != 0;
    hard_error = 0;
    return result;
}

// The program: its status (0 without an argument, 1 after a run or a help
// text, -1 when the specifications cannot be read, 2 for a bad host link).
int module_main(int argc, char** argv);
// The main loop over the selections, between start-up and the end.
void run_selections();
// What message_wait_key puts after its message.
constexpr char PRESS_ANY_KEY[] = " Press any key! ";
// Shows the formatted message and " Press any key! " on the bottom row and
// waits for one key from the keyboard.
void message_wait_key(const char* format, ...) __attribute__((format(printf, 1, 2)));
// message_wait_key with " Not enough memory!".
void report_out_of_memory();

} // namespace fh
