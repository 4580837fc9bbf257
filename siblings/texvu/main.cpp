// !TEXVU.EXE: the host's text viewer, started with the link text; the
// activated line holds SHOW and the DOS path of the file to show.
#include <cstdio>
#include <cstring>
#include <string>

#include <strings.h>

#include "console/keyboard.h"
#include "frame/host_link.h"
#include "frame/module_main.h"
#include "frame/sheet.h"
#include "platform/arena.h"
#include "platform/session.h"
#include "siblings/texvu/viewer.h"

namespace {

constexpr int EXIT_USAGE = 2;

// The path after SHOW in the activated line, blanks around it removed; ""
// when the line holds no SHOW command.
std::string shown_path()
{
    char line[256];
    fh::read_sheet_line(line, fh::first_line + fh::sheet_row - 1);
    std::string text(line + 1);
    size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos || strncasecmp(text.c_str() + begin, "SHOW ", 5) != 0) {
        return "";
    }
    size_t path = text.find_first_not_of(' ', begin + 5);
    size_t end = text.find_last_not_of(' ');
    return path == std::string::npos ? "" : text.substr(path, end - path + 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "!TEXVU: start this program from a TAVIK 61B module, with the link text\n");
        return EXIT_USAGE;
    }
    std::string error;
    if (!fh::arena_attach(error) || !fh::host_link_check(argv[1], error)) {
        fprintf(stderr, "!TEXVU: %s\n", error.c_str());
        return EXIT_USAGE;
    }
    fh::session_start();
    fh::link_text = argv[1];
    fh::host_link_open(argv[1]);
    fh::claim_key_bytes();
    std::string path = shown_path();
    if (path.empty()) {
        fh::message_wait_key(" The activated line holds no SHOW command with a path!");
        fh::session_exit(1);
    }
    fh::session_exit(fh::view_file(path.c_str()));
}
