// Deleting files and removing directories.
#pragma once
#include <functional>

namespace fh {

// Which of the marked entries a delete is about; empty: all of them.
using EntryChoice = std::function<bool(const struct FileEntry&)>;

// Deletes the marked files or the current entry after one question;
// 1 when at least one entry was removed, else 0. Sets jump_name to the
// entry the cursor goes to.
int delete_files();
// delete_files for the marked files that `chosen` picks; the marked
// entries not chosen stay marked.
int delete_chosen(const EntryChoice& chosen);
// Deletes one entry; 1 when it is gone, 0 after a message.
int delete_entry(struct FileEntry& entry);

} // namespace fh
