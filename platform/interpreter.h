// The command interpreter of a run (COMMAND.COM): the DOS commands the
// module hands it (COPY, DEL, IF EXIST, CLS with redirection) and the few a
// user types on the system command line (REN, MD, RD, CD, a drive change,
// TYPE, DIR, ECHO). Anything else is the user's own host command line and
// runs through /bin/sh in the current directory.
#pragma once

namespace fh {

// Runs one command line as COMMAND /C does, messages on standard output;
// 0 when it succeeded, else non-zero (a host command's own exit status).
int interpreter_run(const char* line);

} // namespace fh
