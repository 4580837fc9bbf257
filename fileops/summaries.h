// One-line summaries of the host system's own files, read from their headers:
// saved sheets (.EDT), data files (.QDA), matrix files (.MAT, .M) and
// graphics files (.SPX).
#pragma once

#include "filelist/file_table.h"

namespace fh {

// Writes the summary of `entry`'s file into `buffer` (256 blanks and a NUL)
// and ends the text after `width` characters; may set entry.file_type to
// FT_TEXT when a data, matrix or graphics file is not of its kind.
void make_summary(FileEntry& entry, char* buffer, int width);
// make_summary from the entry's file open as `fd`, which stays open: safe
// on several threads at once, each with its own entry and buffer.
void make_summary_from(int fd, FileEntry& entry, char* buffer, int width);
// Whether a file of this DOS name has a summary to read from its header.
bool has_summary(const char* name);
// Copies `source` into `destination` without its leading and trailing blanks
// and with every run of blanks reduced to one; `destination` may be `source`.
void squeeze_blanks(char* destination, const char* source);

} // namespace fh
