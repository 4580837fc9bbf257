/*
 * Brings a sibling program up on the link text it was started with, then helps it find and open
 * the file to show. sibling_start attaches the arena before it picks a renderer or opens the link.
 * activated_path takes a path from the activated sheet line, and open_shown_file turns a path into
 * a handle and a length.
 */
#include "siblings/common/sibling_main.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <strings.h>

#include "console/keyboard.h"
#include "console/screen.h"
#include "frame/host_link.h"
#include "frame/module_main.h"
#include "frame/sheet.h"
#include "platform/arena.h"
#include "platform/dos_files.h"
#include "platform/session.h"

namespace fh {

void sibling_start(const char* program, int argc, char** argv, bool draws)
{
    if (argc != 2) {
        fprintf(stderr, "%s: start this program from a TAVIK 61B module, with the link text\n",
                program);
        exit(SIBLING_EXIT_USAGE);
    }
    std::string error;
    // The link text is checked only once the arena is attached; either failure ends the program
    // before the screen is touched.
    if (!arena_attach(error) || !host_link_check(argv[1], error)) {
        fprintf(stderr, "%s: %s\n", program, error.c_str());
        exit(SIBLING_EXIT_USAGE);
    }
    if (draws) {
        session_start();
    }
    link_text = argv[1];
    host_link_open(argv[1]);
    if (draws) {
        claim_key_bytes();
    }
}

// Matches the words in turn, ignoring case and extra blanks, and returns the trimmed rest. For
// "SHOW FILE", a line reading "show  file A B  " after its first character gives "A B"; "showing"
// fails, as no blank follows the four matched letters.
std::string activated_argument(const char* words)
{
    std::vector<char> line(static_cast<size_t>(line_length) + 1);
    read_sheet_line(line.data(), first_line + sheet_row - 1);
    const char* at = line.data() + 1;
    for (const char* word = words; *word != '\0';) {
        at += strspn(at, " ");
        size_t length = strcspn(word, " ");
        if (strncasecmp(at, word, length) != 0 || at[length] != ' ') {
            return "";
        }
        at += length;
        word += length;
        word += strspn(word, " ");
    }
    std::string text(at + strspn(at, " "));
    // With nothing left, npos + 1 wraps to 0 and the erase leaves an empty string.
    return text.erase(text.find_last_not_of(' ') + 1);
}

std::string activated_path(const char* words)
{
    std::string path = activated_argument(words);
    if (path.empty()) {
        message_wait_key(" The activated line holds no %s command with a path!", words);
        session_exit(1);
    }
    return path;
}

void park_cursor()
{
    set_cursor(bottom_row(), 1);
}

int open_shown_file(const char* dos_path, int64_t& size)
{
    uint8_t attributes = 0;
    if (dos_get_attributes(dos_path, attributes) != DOS_OK) {
        message_wait_key(" File %s not found!", dos_path);
        return -1;
    }
    if ((attributes & DOS_DIRECTORY) != 0) {
        message_wait_key(" %s is a directory, not a file!", dos_path);
        return -1;
    }
    // A search lists regular files alone, and the open takes nothing else.
    DosFound found{};
    int handle = -1;
    if (dos_find_one(dos_path, DOS_SEARCH_ALL, found) != DOS_OK ||
        (handle = dos_open_read(dos_path)) < 0) {
        message_wait_key(" %s is no file to read (a pipe, a device, no access)!", dos_path);
        return -1;
    }
    size = found.size;
    return handle;
}

} // namespace fh
