// The drovo display: the readable text of a .TUT file, a single drovo or
// every member of a family in turn, as the tutor program writes it,
// gathered into the listing file and shown by the host's text viewer.
#pragma once

namespace fh {

// Shows current_entry's drovo file; a file that cannot be opened shows nothing.
void show_drovo_file();

} // namespace fh
