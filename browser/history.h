// The selection history: the selections left, newest last, with the file
// that was under the cursor; kept between runs in DIRLIST.FH.
#pragma once

namespace fh {

struct SelectionNode {
    char filespec[64];
    char last_file[13];
    char sort[6];
    char grouping[33];
    SelectionNode* prev;
    SelectionNode* next;
};

// history_head is the selection in force at start-up; both ends are kept
// by this file's operations.
extern SelectionNode* history_head;
extern SelectionNode* history_tail;

// A new node with empty texts, or null when memory is exhausted.
SelectionNode* new_selection_node();
// Records a selection after history_tail; 1, or -1 after a message.
int append_selection(const char* filespec, const char* last_file, const char* sort,
                     const char* grouping);
// Removes a node other than history_head and releases it.
void unlink_selection(SelectionNode* node);
void release_history();
// Appends the selections of the directory list file; silent when it is
// missing. While a tutor records or plays, the file is not read, and then
// not written either.
void load_directory_list();
// Writes the directory list file; a message when it cannot be written.
void save_directory_list();

} // namespace fh
