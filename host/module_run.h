// The module as tavik's child: it ends when tavik ends, and the terminal it
// took over is given back however it ended.
#pragma once
#include <string>

namespace fh {

// A module that has not ended this long after a signal was passed on to it
// gets SIGKILL.
constexpr unsigned MODULE_END_GRACE_SECONDS = 5;

struct ModuleEnd {
    int exit_status = 0;   // the module's exit status, or 128 + the signal that ended it
    int module_signal = 0; // the signal that ended the module, 0 when it exited
    int host_signal = 0;   // SIGINT, SIGTERM or SIGHUP sent to tavik meanwhile, or 0
};

// Starts the module `program` with the arguments "fh" and `link_text`, the
// arena descriptor in `arena_fd`, and waits for it. Meanwhile SIGINT,
// SIGTERM and SIGHUP sent to tavik are passed on to it; it gets SIGTERM
// when tavik ends before it, and the programs it starts get SIGHUP when it
// ends (child_end_with_parent). Afterwards the terminal on standard input gets
// back the modes it had at the start, and with `screen_taken` (the module
// drew on standard output) a module that did not give the screen back
// itself leaves the alternate screen and shows the cursor again. False
// with `error` set when the module cannot be started.
bool module_run(const std::string& program, const std::string& link_text, int arena_fd,
                bool screen_taken, ModuleEnd& end, std::string& error);

// Ends tavik by `signal`, as one that is not caught ends a program.
[[noreturn]] void module_run_end_by(int signal);

} // namespace fh
