// DIRLIST.FH is a text file users can edit. Whatever it holds, reading it
// must stay inside the node fields, and what is read must be written back
// so that it reads again as the same selections.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "browser/history.h"
#include "frame/host_link.h"
#include "host/host_arena.h"
#include "platform/session.h"
#include "tests/fuzz/fuzz_arena.h"
#include "tests/support/temp_dir.h"

namespace {

std::string state_dir;

struct Fields {
    std::string filespec, last_file, sort, grouping;
    bool operator==(const Fields&) const = default;
};

std::vector<Fields> selections()
{
    std::vector<Fields> out;
    for (fh::SelectionNode* n = fh::history_head->next; n != nullptr; n = n->next) {
        out.push_back({n->filespec, n->last_file, n->sort, n->grouping});
    }
    return out;
}

void fresh_history()
{
    fh::release_history();
    fh::history_head = fh::history_tail = fh::new_selection_node();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    state_dir = fh::make_temp_dir("fhhistfuzz");
    if (state_dir.empty()) {
        abort();
    }
    fh::HostArena arena = fh::fuzz_arena(state_dir);
    fh::host_link_open(arena.link_text.c_str());
    fh::session_start();
    atexit([] { unlink((state_dir + "/DIRLIST.FH").c_str()); rmdir(state_dir.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = state_dir + "/DIRLIST.FH";
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr || fwrite(data, 1, size, f) != size || fclose(f) != 0) {
        abort();
    }
    fresh_history();
    fh::load_directory_list();
    std::vector<Fields> first = selections();
    for (const Fields& s : first) {
        if (s.filespec.size() > 63 || s.last_file.size() > 12 || s.sort.size() > 5 ||
            s.grouping.size() > 31) {
            abort();
        }
    }
    fh::save_directory_list();
    fresh_history();
    fh::load_directory_list();
    // Fields holding blanks, NULs or line ends cannot keep their places in a
    // line of blank-separated fields; those are the ones a reader splits anew.
    bool plain = true;
    for (const Fields& s : first) {
        for (const std::string* t : {&s.filespec, &s.last_file, &s.sort}) {
            plain = plain && t->find_first_of(" \r") == std::string::npos && *t != "-";
        }
        plain = plain && s.grouping.find('\r') == std::string::npos && s.grouping != "-" &&
                s.grouping.find_last_of(' ') != s.grouping.size() - 1;
    }
    if (plain && selections() != std::vector<Fields>(first.end() - std::min<size_t>(first.size(), 94), first.end())) {
        abort();
    }
    return 0;
}
