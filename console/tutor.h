// The host's tutor mode: the keys of a run recorded into the tutor file, or
// played back from it at the user's pace, shown and stepped.
#pragma once

namespace fh {

// At start-up: output stops being interruptible; in recording or playback
// mode the tutor file is opened at tutor_position, a recording cutting it
// there (a file that cannot be opened leaves the run in mode 0, said at
// the first key read).
void tutor_open();
// At the end: tutor_position = where the file stands; the file is closed.
void tutor_close();
// False for the key codes that playback reads as its own (they are not
// recorded: what is recorded is what plays).
bool tutor_records_key(int key);
// Appends key code `key` to the tutor file as it is read; a write that
// fails is said once on the bottom row and the run goes on.
void tutor_record_key(int key);
// Says on the bottom row, once, that the tutor file could not be opened.
void tutor_report_open_failure();
// The next key of playback: 255 for none (ask again), 0 when playback has
// ended (tutor_mode is then 0). Keys typed meanwhile steer it: + faster,
// - slower, . stops, F1 steps, any other pauses until the next.
int tutor_next_key();

} // namespace fh
