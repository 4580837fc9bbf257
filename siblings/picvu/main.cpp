// D\PICVU.EXE: the host's picture viewer, started with the link text; the
// activated line holds DIAGR FILE, the DOS path of a graphics screen file,
// and after " / " the settings it is shown with.
#include <string>

#include <strings.h>

#include "frame/module_main.h"
#include "platform/session.h"
#include "siblings/common/sibling_main.h"
#include "siblings/picvu/viewer.h"

namespace {

// The path and the settings of "FILE path / settings"; false when the text
// does not begin with FILE and a path.
bool split_command(const std::string& command, std::string& path, std::string& settings)
{
    if (strncasecmp(command.c_str(), "FILE ", 5) != 0) {
        return false;
    }
    std::string rest = command.substr(5);
    // A DOS path holds no "/": the first one standing alone ends it.
    size_t slash = rest.find(" /");
    while (slash != std::string::npos && slash + 2 < rest.size() && rest[slash + 2] != ' ') {
        slash = rest.find(" /", slash + 1);
    }
    settings = slash == std::string::npos ? "" : rest.substr(std::min(slash + 3, rest.size()));
    path = rest.substr(0, slash);
    auto trim = [](std::string& text) {
        size_t begin = text.find_first_not_of(' ');
        size_t end = text.find_last_not_of(' ');
        text = begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
    };
    trim(path);
    trim(settings);
    return !path.empty();
}

} // namespace

int main(int argc, char** argv)
{
    fh::sibling_start("D\\PICVU", argc, argv);
    std::string path, settings;
    if (!split_command(fh::activated_argument("DIAGR"), path, settings)) {
        fh::message_wait_key(" The activated line holds no DIAGR FILE command with a path!");
        fh::session_exit(1);
    }
    fh::session_exit(fh::view_picture(path.c_str(), settings.c_str()));
}
