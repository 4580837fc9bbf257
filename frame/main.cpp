// fh: the Folderhop module, started by the host with the link text.
#include <cstdio>
#include <string>

#include "frame/module_main.h"
#include "platform/arena.h"
#include "platform/session.h"

int main(int argc, char** argv)
{
    if (argc > 1) {
        std::string error;
        if (!fh::arena_attach(error)) {
            fprintf(stderr, "FH: %s\n", error.c_str());
            return 2;
        }
        fh::session_start();
    }
    fh::session_exit(fh::module_main(argc, argv));
}
