// The command interpreter of a run (COMMAND.COM): the DOS commands the
// module hands it (COPY, DEL, IF EXIST, CLS with redirection) and the few a
// user types on the system command line (REN, MD, RD, CD, a drive change,
// TYPE, DIR, ECHO). Anything else is the user's own host command line and
// runs through /bin/sh in the current directory.
#pragma once
#include <string>
#include <vector>

namespace fh {

// A command line taken apart as interpreter_run runs it, nothing run yet.
struct InterpreterLine {
    std::string input, output; // the files of <, and of > or >>; empty for none
    bool append = false;       // >>
    enum class Kind { NOTHING, DRIVE, BUILTIN, HOST, REFUSED } kind = Kind::NOTHING;
    std::string name; // BUILTIN: the command word, upper case; DRIVE: "X:"
    std::string rest; // BUILTIN: the text after the word; HOST: the line a shell reads
    std::vector<std::string> words; // BUILTIN: its words, switches left out
    std::string refusal;            // REFUSED: the message (a bad switch, too few or many words)
};

// False when a redirection has no file ("Syntax error").
bool interpreter_parse(const char* line, InterpreterLine& parsed);

// Runs one command line as COMMAND /C does, messages on standard output;
// 0 when it succeeded, else non-zero (a host command's own exit status;
// for COPY the DosError of the first file it could not copy, or
// DOS_SOURCE_CHANGED for one it copied as it found it while it changed).
int interpreter_run(const char* line);

} // namespace fh
