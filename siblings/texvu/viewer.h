// The text viewer: a file's lines on the screen below the header, moved
// over by the keys, searched, and loaded into the sheet by '+'.
#pragma once

namespace fh {

// Shows the file of the DOS path until the user leaves: 0, or 1 after a
// bottom-row message and a key when the path is no readable file.
int view_file(const char* dos_path);

} // namespace fh
