// Cursor movement over the page and the marks of the list.
#pragma once
#include <cstdint>

namespace fh {
struct FileEntry;
}

namespace fh {

// Written by set_mark and unmark_all alone: every mark and its undoing go
// through them, so the counts always match the marks of the table.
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
// Marks or unmarks one entry, keeping the counts.
void set_mark(FileEntry& e, bool marked);

} // namespace fh
