// COMMAND.COM: the command interpreter of a run, started as COMMAND /C line
// by the module (through COMSPEC) or by a user. It works on the run's
// drives and current directories in the arena, so a CD it makes stays for
// the program that started it, as under DOS.
#include <cstdio>
#include <string>

#include <strings.h>

#include "platform/arena.h"
#include "platform/interpreter.h"

int main(int argc, char** argv)
{
    if (argc < 2 || strcasecmp(argv[1], "/C") != 0) {
        fputs("Usage: COMMAND /C LINE\n"
              "Runs one DOS command line in the drives of the run that started it.\n",
              stderr);
        return 2;
    }
    // Only the arena: the terminal belongs to what the line runs, and CLS
    // changes cells that the parent repaints when it takes the terminal back.
    std::string error;
    if (!fh::arena_attach(error)) {
        fprintf(stderr, "COMMAND: %s\n", error.c_str());
        return 2;
    }
    std::string line;
    for (int i = 2; i < argc; ++i) {
        line += (i > 2 ? " " : "") + std::string(argv[i]);
    }
    int status = fh::interpreter_run(line.c_str());
    fflush(stdout);
    return status;
}
