// Cursor movement over the page and the marks of the list.
#pragma once
#include <cstdint>

namespace fh {

// Written by the mark operations (and by the commands that delete).
extern int marked_count;
extern int64_t marked_bytes;

// Each answers 0, or 1 when the dispatcher must place the page (see there).
int cursor_up();
int cursor_down();
int cursor_home();
int cursor_end();
int cursor_last();
int page_down();
int page_up();
int mark_current();
int unmark_current();
void mark_all();
void unmark_all();

} // namespace fh
