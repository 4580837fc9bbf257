// The host's tutor mode: keys recorded into the tutor file while the host
// records a tutor program.
#pragma once

namespace fh {

// At start-up: output stops being interruptible; in recording or playback
// mode the tutor file is opened at tutor_position.
void tutor_open();
// At the end: tutor_position = where the file stands; the file is closed.
void tutor_close();
// Appends key code `key` as one byte to the tutor file.
void tutor_record_key(int key);

} // namespace fh
