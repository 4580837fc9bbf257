// Copy and move; and the resolution of typed paths that several commands use.
#pragma once
#include <cstdint>

namespace fh {

enum class CopyMode { COPY, MOVE };

// The one-character answer that every question of an operation shares; the
// last answer is the default of the next question.
extern char yes_no_answer[2];

// Set by the last successful resolve_path.
extern char resolved_path[64];
extern char path_drive[3];
extern char path_dir[64];
extern char path_name[9];
extern char path_ext[5];

// Turns a typed path into a full path and its parts (a name without an
// extension is a directory); 1, or -1 after a message.
int resolve_path(const char* text);
// Copies (or, for a move, copies first) the marked files or the current
// entry to a destination the user types: -1 when nothing was done or the
// operation stopped, 0 when it ran to the end, 1 when it did and the
// destination is the list's own directory.
int copy_or_move(CopyMode mode);
// A move: a rename where the target is on the same file system, else the
// copy, then the delete of exactly the files that were copied; non-zero
// when entries were removed from the list.
int move_files();
// 1 when enough room is free on `drive` ("C:") for the files, less the
// `moved_bytes` of those a move renamed already; -1 after a message.
int check_free_space(const char* drive, int64_t moved_bytes = 0);
// Asks a Yes/No question on the bottom row with `hint` beside it; the first
// character of the answer, upper case (0 for an empty answer, N for Esc).
char ask_yes_no(const char* question, const char* hint);

} // namespace fh
