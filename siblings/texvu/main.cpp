// !TEXVU.EXE: the host's text viewer, started with the link text; the
// activated line holds SHOW and the DOS path of the file to show.
#include <string>

#include "console/keyboard.h"
#include "frame/module_main.h"
#include "platform/session.h"
#include "siblings/common/sibling_start.h"
#include "siblings/texvu/viewer.h"

int main(int argc, char** argv)
{
    fh::sibling_start(argc, argv, "!TEXVU", true);
    fh::claim_key_bytes();
    std::string path = fh::sibling_command("SHOW");
    if (path.empty()) {
        fh::message_wait_key(" The activated line holds no SHOW command with a path!");
        fh::session_exit(1);
    }
    fh::session_exit(fh::view_file(path.c_str()));
}
