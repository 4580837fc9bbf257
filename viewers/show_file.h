// Showing the entry under the cursor: entering a directory, or handing a
// file to the viewer that fits it; and the launch of the host's sibling
// programs that every viewer shares.
#pragma once
#include <cstdio>
#include <string>

namespace fh {

// -1 when memory ran out entering a directory; else the file type shown
// (0 after entering a directory: the browse loop leaves for it).
int show_current_file();

// Writes `command` into the activated line from its first text column,
// blank to the line's end. A command the line cannot hold whole is not
// cut (a cut path would show another file or none): false after a message.
bool post_command(const std::string& command);
// Runs system_path + `program` on the screen with link_text as its only
// argument and waits; one that cannot be started is said with
// " PROGRAM program could not be found!" and a key.
void run_sibling_module(const char* program);
// Posts `command` and runs `program` on it; false, with nothing run, when
// it could not be posted.
bool launch_sibling(const std::string& command, const char* program);

// A viewer's title: row 2 from column 7 in normal text, as far as the row goes.
void paint_viewer_line(const std::string& text);
// `format` with one or two %s filled in, however long they are.
std::string formatted(const char* format, const std::string& a, const std::string& b = "");

// The module's one temporary listing file, temp_path + "FH.TMP".
std::string temp_file();
// Makes temp_file() anew for writing text, never through what is at its
// name; null after " Could not open temporary file ...!".
FILE* create_temp_file();
// Removes temp_file() through the command interpreter.
void delete_temp_file();

} // namespace fh
