// Deleting files and removing directories.
#pragma once
#include <functional>
#include <vector>

namespace fh {

struct DosFileStamp;

// How the file of an entry that a move copied stood when it was copied;
// null for an entry the move did not copy.
using CopiedAs = std::function<const DosFileStamp*(const struct FileEntry&)>;

// Deletes the marked files or the current entry after one question;
// 1 when at least one entry was removed, else 0. Sets jump_name to the
// entry the cursor goes to.
int delete_files();
// delete_files for a move: of the marked files, or the current entry, only
// those it copied, each only while its file still stands as it was copied
// (a write since keeps it, with a message); the marked entries not copied
// stay marked.
int delete_moved(const CopiedAs& copied_as);
// The entries of files moved away by a rename leave the list as deleted
// ones do, the cursor going to the entry after them; 1 when any left.
int leave_list(const std::vector<struct FileEntry*>& moved);
// Deletes one entry, with `unchanged_since` only while its file stands so;
// 1 when it is gone, 0 after a message.
int delete_entry(struct FileEntry& entry, const DosFileStamp* unchanged_since = nullptr);

} // namespace fh
