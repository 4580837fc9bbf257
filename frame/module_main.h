// The module's entry, its main loop, and the bottom-row report that every
// failure uses.
#pragma once

#include <cstdint>

namespace fh {

// Set by the handler of drives that are not ready; tested and cleared by
// the code that made the failing call.
extern uint8_t hard_error;

// The program: its status (0 without an argument, 1 after a run or a help
// text, -1 when the specifications cannot be read, 2 for a bad host link).
int module_main(int argc, char** argv);
// The main loop over the selections, between start-up and the end.
void run_selections();
// Shows the formatted message and " Press any key! " on the bottom row and
// waits for one key from the keyboard.
void message_wait_key(const char* format, ...) __attribute__((format(printf, 1, 2)));
// message_wait_key with " Not enough memory!".
void report_out_of_memory();

} // namespace fh
