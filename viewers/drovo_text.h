// The readable text of drovos, as the tutor program writes it and the
// module shows a family's members: typed text as text, other keys by the
// host's names, the tutor's control commands as words in braces, a line per
// Enter (CR LF); and of a family, the list of its members.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "viewers/drovo_directory.h"

namespace fh {

// The host's display name of a key code: a blank first character stands
// for the character itself; "" when the host has none.
using KeyNameLookup = const char* (*)(int code);

// Appends the text of the key bytes `keys` to `out`, its last line ended;
// false when the keys end inside a control command (what came before is
// written, then "{CUT SHORT}").
bool drovo_keys_text(std::string_view keys, KeyNameLookup key_name, std::string& out);

// A TUTLOAD command's argument, split: the output file after the last
// comma; before it the drovo file, and a member after the first hyphen
// that follows the dot of the file's last path level.
struct KplayRequest {
    std::string drovo, member, output;
    bool has_member = false;
};

// False when there is no comma or the drovo file or output is empty.
bool kplay_split_command(std::string_view argument, KplayRequest& request);

// The whole of a drovo file, or false with `why` saying in a few words
// what kept it from being read ("no such file").
bool read_drovo_file(const std::string& dos_path, std::string& bytes, std::string& why);

// A family's members as its directory lists them, each with the offset of
// its keys in the file: the records wholly in the file, as many as the
// family names at most.
struct DrovoFamily {
    int count = 0; // as the directory states it
    std::vector<DrovoMember> members;
    std::vector<uint64_t> keys_at;
};

DrovoFamily read_drovo_family(std::string_view file);
// Appends the text of member `index` of the family file `file`; false when
// its keys are not all there, the text then ending with a line saying so.
bool drovo_member_text(std::string_view file, const DrovoFamily& family, size_t index,
                       KeyNameLookup key_name, std::string& out);

// The text for `request` of the drovo file whose bytes are `file`: a single
// drovo's keys, a family's member list or one member's keys. False when the
// file or the member is not all there or not there at all; the text then
// ends with a line saying so.
bool kplay_text(std::string_view file, const KplayRequest& request, KeyNameLookup key_name,
                std::string& out);

} // namespace fh
