// The real terminal: the one face of the platform that knows a terminal
// library. Draws the video memory and decodes the terminal's keys into the
// console byte stream.
#pragma once
#include "platform/console_input.h"
#include "platform/render.h"

namespace fh {

// Milliseconds after a lone Esc within which a digit makes it a function key
// (Esc 1 = F1 ... Esc 0 = F10), for terminals that keep the F-keys to
// themselves.
constexpr int TTY_ESC_DIGIT_MS = 250;
// Delay that tells a lone Esc from the start of an escape sequence.
constexpr int TTY_ESC_SEQUENCE_MS = 25;

// Takes the terminal over; false when standard input or output is not one.
bool tty_start();
Renderer tty_renderer();
KeySource tty_key_source();

} // namespace fh
