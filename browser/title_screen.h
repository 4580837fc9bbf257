// The title screen shown before each directory is read, and the handler of
// drives that are not ready.
#pragma once

namespace fh {

// Paints the title screen; on the first pass the host's name streams over
// it until a key is pressed.
void title_screen(bool first);
// Run by the file services when a drive is not ready: sets hard_error, and
// the failing call returns an error instead of asking the user.
void hard_error_handler();

} // namespace fh
