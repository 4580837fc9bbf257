/*
 * Turns the key bytes of a drovo into lines of text. A command's argument is split into a request,
 * and kplay_text chooses by the family mark and the request between a single drovo's keys, a
 * member list and one member's keys. Both key routes end in drovo_keys_text, which walks the bytes
 * with one KeyReader that the control commands also consume from. Text is appended to the caller's
 * string, so a failure leaves what was already written and adds a closing line through fail.
 */
#include "viewers/drovo_text.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "console/tutor_format.h"
#include "platform/dos_files.h"

namespace fh {

namespace {

constexpr unsigned char KEY_ENTER_BYTE = 13;
constexpr unsigned char KEY_PREFIX_BYTE = 1;
// The host's key names are at most this long.
constexpr size_t KEY_NAME_MAX = 15;
// Far more than the host's tutor files hold: a larger file is refused
// rather than read into memory.
constexpr long DROVO_FILE_MAX = 64L << 20;

// The readable form of one key code.
std::string key_text(unsigned char code, KeyNameLookup key_name)
{
    if (code == ' ') {
        return " ";
    }
    if (code == '<') {
        return "<<"; // as key scripts write it: a name in brackets stays a name
    }
    // The lookup must return a string, "" for no name, as a null pointer cannot become a
    // string_view.
    const char* found = key_name(code);
    std::string name = drovo_shown_text(std::string_view(found).substr(0, KEY_NAME_MAX));
    if (name.empty() || name[0] == ' ') {
        if (code < ' ' || code == 127) {
            return "<" + std::to_string(code) + ">";
        }
        // The blank stands for the character and the rest of the name follows it: code 65 with the
        // name " x" gives "Ax".
        return static_cast<char>(code) + (name.empty() ? "" : name.substr(1));
    }
    return "<" + name + ">";
}

// Reads the keys as the tutor plays them back.
struct KeyReader {
    // The position is shared by everything that reads the keys, so after a command's parameter the
    // walk goes on at the byte behind it.
    std::string_view keys;
    size_t at = 0;

    bool done() const
    {
        return at >= keys.size();
    }

    // Has no bounds check of its own: call it only while done() is false.
    unsigned char next()
    {
        return static_cast<unsigned char>(keys[at++]);
    }

    // The next byte that playback does not read past; false at the end.
    bool next_played(unsigned char& c)
    {
        while (!done()) {
            c = next();
            if (!tutor_byte_skipped(c)) {
                return true;
            }
        }
        return false;
    }
};

// A command's parameter, read as playback reads it; false when the keys
// end first.
bool read_parameter(KeyReader& reader, std::string& text, bool& missing)
{
    char read[TUTOR_PARAMETER_MAX + 1];
    // Bytes arrive as 0 to 255 because next() is unsigned, so byte 255 cannot be mistaken for the
    // -1 that marks the end.
    TutorParameter got = read_tutor_parameter(
            [&reader] { return reader.done() ? -1 : static_cast<int>(reader.next()); }, read);
    text = read;
    // A missing @ is reported apart from the result: the command still counts as whole, and only
    // ENDED makes this false.
    missing = got == TutorParameter::MISSING_AT;
    return got != TutorParameter::ENDED;
}

std::string number_word(const char* word, const std::string& parameter)
{
    return std::string("{") + word + " " + std::to_string(tutor_number(parameter.c_str())) + "}";
}

// The word of control command `letter` with its parameter.
std::string command_word(unsigned char letter, const std::string& parameter)
{
    switch (letter) {
    case 'D': return number_word("DISPLAY", parameter);
    case 'W': return number_word("WAIT", parameter);
    case 's': return number_word("SPEED", parameter);
    case 'M': return "{REMARK " + drovo_shown_text(parameter) + "}";
    case 't': return parameter.starts_with('1') ? "{PACE OFF}" : "{PACE ON}";
    case TUTOR_CODE_NOTHING: return "";
    default: return "{TUT CODE " + std::to_string(letter) + "}";
    }
}

// The control command after the escape 1 T; false when the keys end in it.
bool control_command(KeyReader& reader, std::string& out)
{
    unsigned char letter = 0;
    if (!reader.next_played(letter)) {
        return false;
    }
    std::string parameter;
    bool missing = false;
    bool whole = true;
    // strchr also matches the terminating zero of the letter list, so a zero letter has to be
    // excluded or it would take a parameter.
    if (strchr(TUTOR_PARAMETER_LETTERS, letter) != nullptr && letter != '\0') {
        whole = read_parameter(reader, parameter, missing);
    }
    // Written even when the keys ended within the parameter, so the part that was read stands
    // before the caller's {CUT SHORT}.
    out += command_word(letter, parameter);
    if (missing) {
        out += "{MISSING @}";
    }
    return whole;
}

void end_line(std::string& out)
{
    out += "\r\n";
}

std::string size_text(uint32_t size)
{
    return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

// Returns false in every case, so that a caller can report and return in one expression.
bool fail(std::string& out, const std::string& line)
{
    out += "KPLAY: " + line;
    end_line(out);
    return false;
}

bool family_list(std::string_view file, const DrovoFamily& family, const KplayRequest& request,
                 std::string& out)
{
    out += "Drovo family " + request.drovo + ": " + std::to_string(family.members.size()) +
           (family.members.size() == 1 ? " member" : " members");
    end_line(out);
    bool whole = true;
    for (size_t i = 0; i < family.members.size(); ++i) {
        const DrovoMember& member = family.members[i];
        uint64_t at = family.keys_at[i];
        std::string line = "  " + drovo_shown_text(member.name);
        // Sizes start at column 20: a five-letter name makes 7 characters with its indent and gets
        // 13 blanks.
        line.append(line.size() < 20 ? 20 - line.size() : 1, ' ');
        line += size_text(member.size);
        // The offset is compared first because the unsigned subtraction would wrap past the end.
        // In a 100-byte file, 30 keys at offset 90 leave 10 present.
        uint64_t there = at >= file.size() ? 0 : std::min<uint64_t>(member.size, file.size() - at);
        if (there < member.size) {
            line += ", " + std::to_string(there) + " of them in the file";
            whole = false;
        }
        out += line;
        end_line(out);
    }
    // A short directory is reported in preference to short keys, so the list ends with one failure
    // line at most.
    if (family.members.size() < static_cast<size_t>(family.count)) {
        return fail(out, request.drovo + " names " + std::to_string(family.count) +
                                 " members, but its directory ends after " +
                                 std::to_string(family.members.size()));
    }
    return whole || fail(out, request.drovo + " is cut short: a member's keys end past its end");
}

bool member_text(std::string_view file, const DrovoFamily& family, const KplayRequest& request,
                 KeyNameLookup key_name, std::string& out)
{
    for (size_t i = 0; i < family.members.size(); ++i) {
        // The raw name is compared, byte for byte and with case; among duplicates the first in
        // directory order wins.
        if (family.members[i].name == request.member) {
            return drovo_member_text(file, family, i, key_name, out);
        }
    }
    return fail(out, request.drovo + " has no member " + drovo_shown_text(request.member));
}

} // namespace

bool drovo_keys_text(std::string_view keys, KeyNameLookup key_name, std::string& out)
{
    KeyReader reader{keys};
    bool whole = true;
    // Tells whether anything was played since the last Enter. Keys ending in Enter thus get no
    // second line end, and empty keys give no text at all.
    bool line_open = false;
    unsigned char c = 0;
    while (reader.next_played(c)) {
        if (c == KEY_ENTER_BYTE) {
            end_line(out);
            line_open = false;
            continue;
        }
        line_open = true;
        // The escape must follow the prefix directly, with no skipped byte between. A prefix that
        // is the last byte, or has another byte after it, is handled as an ordinary code below.
        if (c == KEY_PREFIX_BYTE && !reader.done() && keys[reader.at] == TUTOR_COMMAND_ESCAPE) {
            reader.next();
            if (!control_command(reader, out)) {
                out += "{CUT SHORT}";
                whole = false;
                // line_open is still true here, so the {CUT SHORT} line gets its end after the
                // loop.
                break;
            }
        } else if (c == TUTOR_CODE_DISPLAY_OFF) {
            out += "{KEYS HIDDEN}";
        } else {
            out += key_text(c, key_name);
        }
    }
    if (line_open) {
        end_line(out);
    }
    return whole;
}

bool read_drovo_file(const std::string& dos_path, std::string& bytes, std::string& why)
{
    int handle = dos_open_read(dos_path.c_str());
    if (handle < 0) {
        uint8_t attributes = 0;
        // Asked only once the open has failed, to choose the wording of the reason.
        int found = dos_get_attributes(dos_path.c_str(), attributes);
        why = found != DOS_OK                     ? "no such file"
              : (attributes & DOS_DIRECTORY) != 0 ? "a directory, not a drovo file"
                                                  : "not a file that can be read";
        return false;
    }
    char block[65536];
    long n = 0;
    // The loop stops with n at 0 only at the end of the file; a read error leaves it negative and
    // the size limit leaves it positive, which the test after closing relies on. Since blocks are
    // appended, `bytes` should come in empty, and after a failure it may hold part of the file.
    while ((n = dos_read(handle, block, sizeof block)) > 0 &&
           static_cast<long>(bytes.size()) + n <= DROVO_FILE_MAX) {
        bytes.append(block, static_cast<size_t>(n));
    }
    dos_close(handle);
    if (n != 0) {
        why = n < 0 ? "it cannot be read" : "larger than any drovo file";
        return false;
    }
    return true;
}

DrovoFamily read_drovo_family(std::string_view file)
{
    DrovoFamily family;
    family.count = drovo_member_count(file);
    size_t present = drovo_records_present(family.count, file.size());
    // Counted from the records present, not the stated number. With two members of 5 and 7 bytes
    // the keys start at 22 + 36 = 58 and 63.
    uint64_t at = DROVO_HEAD_SIZE + present * DROVO_RECORD_SIZE; // the first member's keys
    for (size_t i = 0; i < present; ++i) {
        family.members.push_back(
                drovo_member_record(file.substr(DROVO_HEAD_SIZE + i * DROVO_RECORD_SIZE)));
        family.keys_at.push_back(at);
        // The sum is not held to the file's size, so an offset may lie past the end; whoever uses
        // keys_at has to compare it first.
        at += family.members.back().size;
    }
    return family;
}

bool drovo_member_text(std::string_view file, const DrovoFamily& family, size_t index,
                       KeyNameLookup key_name, std::string& out)
{
    // `index` must be below members.size(); it is not checked here.
    const DrovoMember& member = family.members[index];
    uint64_t at = family.keys_at[index];
    // substr would throw for an offset beyond the end, while a length that runs over is merely
    // clipped, which the size comparison below detects.
    std::string_view keys = at >= file.size() ? "" : file.substr(at, member.size);
    // Comes before the size test, so keys cut within a command are reported as that and not also
    // as cut short.
    if (!drovo_keys_text(keys, key_name, out)) {
        return fail(out,
                    "member " + drovo_shown_text(member.name) + " ends inside a control command");
    }
    if (keys.size() < member.size) {
        return fail(out, "member " + drovo_shown_text(member.name) +
                                 " is cut short: " + std::to_string(keys.size()) + " of its " +
                                 size_text(member.size) + " are in the file");
    }
    return true;
}

bool kplay_split_command(std::string_view argument, KplayRequest& request)
{
    request = {};
    // Splitting at the last comma lets the drovo's path contain commas, but not the output's.
    size_t comma = argument.rfind(',');
    if (comma == std::string_view::npos) {
        return false;
    }
    request.output = argument.substr(comma + 1);
    std::string_view drovo = argument.substr(0, comma);
    // Hyphens in directories or before the dot belong to the path: C:\A-B\X-1.TUT-ABC gives the
    // file C:\A-B\X-1.TUT and the member ABC. Without a dot no member is split off.
    size_t level = drovo.find_last_of("\\:");
    size_t dot = drovo.find('.', level == std::string_view::npos ? 0 : level + 1);
    size_t hyphen = dot == std::string_view::npos ? dot : drovo.find('-', dot);
    if (hyphen != std::string_view::npos) {
        request.member = drovo.substr(hyphen + 1);
        // Kept apart from the name because a hyphen at the very end asks for a member whose name
        // is empty.
        request.has_member = true;
        drovo = drovo.substr(0, hyphen);
    }
    request.drovo = drovo;
    return !request.drovo.empty() && !request.output.empty();
}

bool kplay_text(std::string_view file, const KplayRequest& request, KeyNameLookup key_name,
                std::string& out)
{
    if (!drovo_is_family(file)) {
        if (request.has_member) {
            return fail(out, request.drovo + " is a single drovo: it has no member " +
                                     drovo_shown_text(request.member));
        }
        if (file.empty()) {
            return fail(out, request.drovo + " is empty: it holds no keys");
        }
        // The failure line is added only when the keys' text reports a cut command, and it follows
        // the text already written.
        return drovo_keys_text(file, key_name, out) ||
               fail(out, request.drovo + " ends inside a control command");
    }
    DrovoFamily family = read_drovo_family(file);
    return request.has_member ? member_text(file, family, request, key_name, out)
                              : family_list(file, family, request, out);
}

} // namespace fh
