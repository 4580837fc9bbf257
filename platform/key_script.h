// Key scripts: keys written as text for tests and demos, turned into the
// console byte stream a keyboard would give.
#pragma once
#include <string>
#include <string_view>

namespace fh {

// Literal characters (UTF-8, taken as their CP437 bytes), <F1>..<F10>,
// <A-F3>..<A-F10>, <UP> <DOWN> <LEFT> <RIGHT> <HOME> <END> <PGUP> <PGDN>
// <INS> <DEL> <C-END> <ESC> <ENTER> <TAB> <BTAB> <BS>, <C-A>..<C-Z>, <#N>
// for the byte N, << for '<'. A line feed is ignored, a carriage return is
// Enter. False with `error` set on an unknown or unclosed name.
bool key_script_parse(std::string_view text, std::string& bytes, std::string& error);
// The content of a key file: a script, or raw console bytes when it
// contains a NUL or a control byte other than CR and LF.
bool key_script_decode(std::string_view content, std::string& bytes, std::string& error);

} // namespace fh
