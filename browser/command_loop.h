// The browse loop: paint the page, read a key, run its command.
#pragma once
#include <string>

namespace fh {

enum class CommandResult { STAY, LEAVE, WHERE_READY, FATAL };
enum class BrowseOutcome { KEEP_PATH, RESTORE_PATH, RELOAD, WHERE_READY, FATAL };

// Set while the file table holds Where results.
extern bool where_mode;
// A request to put the cursor on this entry at the next repaint; set by the
// history look-up and by the commands that remove entries.
extern bool jump_pending;
extern char jump_name[13];
extern char jump_dir[64];

BrowseOutcome browse_loop();
// Runs the command of `key` on the entry under the cursor.
CommandResult dispatch_key(int key);
// `text` stands on the bottom row in place of the status line while the
// list waits for its next key.
void say_on_list(const std::string& text);

} // namespace fh
