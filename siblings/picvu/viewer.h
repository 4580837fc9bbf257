// The picture viewer: a graphics screen file on the text screen, its size,
// mode and settings on the bottom row.
#pragma once

namespace fh {

// Shows the picture of the DOS path, with `settings` (the text after " / "
// in the command) on the status row, until the user leaves: 0, or 1 after
// a bottom-row message and a key when the file is no picture to show.
int view_picture(const char* dos_path, const char* settings);

} // namespace fh
