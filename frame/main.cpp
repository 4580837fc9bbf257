// fh: the Folderhop module, started by the host with the link text.
#include <cstdio>
#include <malloc.h>
#include <string>

#include "frame/module_main.h"
#include "platform/arena.h"
#include "platform/session.h"

int main(int argc, char** argv)
{
    // The read-ahead threads allocate little, and briefly: an arena of
    // their own each would keep a few hundred kilobytes apiece for nothing.
    // They share one beside the main thread's: in the main thread's alone,
    // the directories they read hand over to the search would queue for it
    // (a Where over 5,000 directories waited for it some 2,000 times).
    mallopt(M_ARENA_MAX, 2);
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
