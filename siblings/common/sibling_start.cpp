/*
 * Brings a sibling program into the run that launched it, or ends the process with a message, and
 * afterwards takes the argument of its command from the activated line.
 */
#include "siblings/common/sibling_start.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <strings.h>

#include "frame/host_link.h"
#include "frame/sheet.h"
#include "platform/arena.h"
#include "platform/session.h"

namespace fh {

void sibling_start(int argc, char** argv, const char* program, bool draws)
{
    if (argc != 2) {
        fprintf(stderr, "%s: start this program from a TAVIK 61B module, with the link text\n",
                program);
        exit(SIBLING_EXIT_USAGE);
    }
    std::string error;
    if (!arena_attach(error) || !host_link_check(argv[1], error)) {
        fprintf(stderr, "%s: %s\n", program, error.c_str());
        exit(SIBLING_EXIT_USAGE);
    }
    if (draws) {
        session_start();
    }
    link_text = argv[1];
    host_link_open(argv[1]);
}

std::string sibling_command(const char* word)
{
    // The take-over split its copy of the line into words: read it anew.
    char line[256];
    read_sheet_line(line, first_line + sheet_row - 1);
    std::string text(line + 1);
    size_t length = strlen(word);
    size_t begin = text.find_first_not_of(' ');
    // A match of the whole word proves that begin + length is at most the text's size. compare
    // throws for a position past that, so the word is tested first. A line that ends with the word
    // leaves nothing to equal the blank and gives "" too.
    if (begin == std::string::npos || strncasecmp(text.c_str() + begin, word, length) != 0 ||
        text.compare(begin + length, 1, " ") != 0) {
        return "";
    }
    size_t argument = text.find_first_not_of(' ', begin + length);
    size_t end = text.find_last_not_of(' ');
    return argument == std::string::npos ? "" : text.substr(argument, end - argument + 1);
}

} // namespace fh
