// A file's new content staged beside the name it is for, then put in place
// whole. The content goes into a file nobody else can foresee or reach: an
// unnamed one where the file system can make it, else one made exclusively
// under a random name, never through a link. While it is written, a lock on
// it tells a live copy from one that died, so that the next copy into the
// directory removes what a dead one left and nothing else.
#pragma once
#include <string>
#include <string_view>

namespace fh {

struct StagedFile {
    int dir_fd = -1;  // the directory it goes into, not owned
    int fd = -1;      // where the content is written; every later call acts on it
    int lock_fd = -1; // the same open file, held until it is in place: its lock marks a live copy
    std::string name; // its temporary name, empty while it has none
};

// Makes an empty staged file in the directory `dir_fd`: 0, or an errno.
int staged_create(int dir_fd, StagedFile& file);
// Closes the content descriptor, then puts the file in place as `name` of
// its directory, replacing atomically whatever has that name (a link is
// replaced itself, never followed): 0, or an errno with the file given up
// and whatever had the name left as it was.
int staged_commit(StagedFile& file, const char* name);
// Gives the file up: its descriptors are closed and its temporary name removed.
void staged_discard(StagedFile& file);

// True for a name that a staged file may have.
bool staged_name(std::string_view name);
// Removes the entry `name` of the directory `dir_fd` when it is a staged
// file of the running user that its copy left when it died; anything else
// is left alone.
void staged_remove_leftover(int dir_fd, const char* name);

} // namespace fh
