// sibling_probe: stands in for a sibling program of the host in the tests.
// Started as a sibling is (its path, then the link text), it appends to the
// file named by FH_PROBE_RECORD what it was given:
//
//   program=NAME      the file name it was started by
//   args=N            how many arguments followed its path
//   arg=TEXT          each of them
//   line=TEXT         the activated line's text, trailing blanks removed
//   row2=TEXT         the screen's row 2 as the module left it, likewise
//   host=PATH         for a SHOW command, the host file the name leads to
//   file=TEXT...      and its content (up to "end")
//   end
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/host_link.h"
#include "frame/sheet.h"
#include "platform/arena.h"
#include "platform/bios.h"
#include "platform/dos_files.h"

namespace {

std::string activated_line()
{
    std::vector<char> buffer(static_cast<size_t>(fh::line_length) + 1);
    fh::read_sheet_line(buffer.data(), fh::first_line);
    std::string text(buffer.data() + 1);
    return text.erase(text.find_last_not_of(' ') + 1);
}

std::string shown_file(const std::string& line)
{
    std::string host;
    if (line.rfind("SHOW ", 0) != 0 || !fh::dos_to_host_path(line.substr(5), host)) {
        return "";
    }
    std::ifstream in(host, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return "host=" + host + "\nfile=" + (in ? content.str() : "missing\n");
}

std::string screen_row_two()
{
    std::string text;
    for (int column = 0; column < 80; ++column) {
        text += static_cast<char>(fh::video_cells()[(80 + column) * 2]);
    }
    return text.erase(text.find_last_not_of(' ') + 1);
}

} // namespace

int main(int argc, char** argv)
{
    const char* record_path = getenv("FH_PROBE_RECORD");
    if (record_path == nullptr) {
        return 2;
    }
    std::ofstream record(record_path, std::ios::app);
    std::string program = argv[0];
    record << "program=" << program.substr(program.rfind('/') + 1) << "\n";
    record << "args=" << argc - 1 << "\n";
    for (int i = 1; i < argc; ++i) {
        record << "arg=" << argv[i] << "\n";
    }
    std::string error;
    if (argc == 2 && fh::arena_attach(error)) {
        fh::host_link_read(argv[1]);
        std::string line = activated_line();
        record << "line=" << line << "\nrow2=" << screen_row_two() << "\n" << shown_file(line);
    }
    record << "end\n";
    return record.good() ? 0 : 1;
}
