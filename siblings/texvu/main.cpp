// !TEXVU.EXE: the host's text viewer, started with the link text; the
// activated line holds SHOW and the DOS path of the file to show.
#include <string>

#include "platform/session.h"
#include "siblings/common/sibling_main.h"
#include "siblings/texvu/viewer.h"

int main(int argc, char** argv)
{
    fh::sibling_start("!TEXVU", argc, argv);
    std::string path = fh::activated_path("SHOW");
    fh::session_exit(fh::view_file(path.c_str()));
}
