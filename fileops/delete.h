// Deleting files and removing directories.
#pragma once

namespace fh {

// Deletes the marked files or the current entry after one question;
// 1 when at least one entry was removed, else 0. Sets jump_name to the
// entry the cursor goes to.
int delete_files();
// Deletes one entry; 1 when it is gone, 0 after a message.
int delete_entry(struct FileEntry& entry);

} // namespace fh
