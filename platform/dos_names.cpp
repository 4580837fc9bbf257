/*
 * Converts between long host file names, 8.3 DOS names and full DOS paths, and matches names
 * against wildcards. A host name that already fits 8.3 keeps its own name, first tried as plain
 * ASCII and then through code page 437; others get an alias computed from the name alone. Typed
 * paths are resolved level by level against the session's drives and current directories, and the
 * host is asked only about a level that does not stand in 8.3 form as typed. Both directions share
 * one table of legal characters and one case folding, so a change to either affects listing,
 * matching and path lookup together.
 */
#include "platform/dos_names.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/session.h"

namespace fh {
namespace {

// Upper case and three or four characters long: dos_is_device_name folds only the name it is given
// and rejects other lengths before it searches here.
constexpr std::string_view DEVICE_NAMES[] = {"NUL",  "PRN",  "AUX",  "CON",  "LPT1", "LPT2",
                                             "LPT3", "COM1", "COM2", "COM3", "COM4"};

// Asked of every byte of every name a directory read gives.
constexpr std::array<bool, 256> LEGAL_CHARS = [] {
    // Starts all false, so the control characters below 32 stay illegal without being listed.
    std::array<bool, 256> legal{};
    for (int c = 32; c < 256; ++c) {
        legal[static_cast<size_t>(c)] = c != 127;
    }
    // The dot is illegal here too, so code that accepts a separator or a wildcard has to exempt it
    // before asking the table.
    for (unsigned char c : std::string_view(" \"*+,./:;<=>?[\\]|")) {
        legal[c] = false;
    }
    return legal;
}();

bool is_legal_char(unsigned char c)
{
    // The parameter is unsigned so that bytes from 128 up index the table forwards; a signed char
    // would give a negative index.
    return LEGAL_CHARS[c];
}

// Characters an alias may hold: none that the command interpreter parses.
bool is_alias_char(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Unsigned arithmetic wraps, so the result is the same on every run. Long names take their alias
// digits from it, so another formula would give them other aliases.
uint32_t name_hash(std::string_view text)
{
    uint32_t h = 2166136261u;
    for (char c : text) {
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return h;
}

// The first `most` characters of `text` an alias may hold, upper-cased,
// into `out`; their number.
size_t alias_chars(std::string_view text, size_t most, char* out)
{
    // Characters that do not qualify are skipped without counting towards `most`: "my file" with a
    // limit of 7 gives MYFILE and 6.
    size_t n = 0;
    for (size_t i = 0; i < text.size() && n < most; ++i) {
        char u = dos_upcase(text[i]);
        if (is_alias_char(static_cast<unsigned char>(u))) {
            out[n++] = u;
        }
    }
    return n;
}

// The six characters an alias's number follows. A name whose legal
// characters fit is shown by them all ("my file.txt" is MYFILE~1.TXT);
// a longer one keeps its first two and four base-36 digits of a hash of
// the whole host name: 1.7 million stems, so that even thousands of names
// of one pattern rarely share one, while each alias still depends on its
// own host name alone.
constexpr size_t STEM_LENGTH = 6;
constexpr size_t STEM_KEPT = 2;

// Needs room for STEM_LENGTH + 1 characters in `stem`, although at most STEM_LENGTH are returned.
size_t alias_stem(std::string_view host_name, std::string_view base, char* stem)
{
    // One more than a stem holds tells a name that fits from one that does not.
    size_t n = alias_chars(base, STEM_LENGTH + 1, stem);
    // Zero is excluded because a base without a single usable character would leave the alias with
    // no stem; it gets six hash digits instead.
    if (n <= STEM_LENGTH && n > 0) {
        return n;
    }
    n = std::min(n, STEM_KEPT);
    uint32_t hash = name_hash(host_name);
    // Digits come out lowest first. A base of seven or more usable characters, such as
    // "longfilename", becomes LO and four digits.
    while (n < STEM_LENGTH) {
        stem[n++] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[hash % 36];
        hash /= 36;
    }
    return n;
}

bool has_wildcard(std::string_view s)
{
    return s.find_first_of("*?") != std::string_view::npos;
}

// One component of a path, checked and cut to 8.3; false when illegal.
bool short_component(std::string_view part, bool last, std::string& out)
{
    // A component may hold one dot at most, so "a.b.c" is refused here and can only be found by
    // asking the host for it as typed.
    size_t dot = part.find('.');
    if (dot != std::string_view::npos && part.find('.', dot + 1) != std::string_view::npos) {
        return false;
    }
    if (!last && has_wildcard(part)) {
        return false;
    }
    std::string_view base = part.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? "" : part.substr(dot + 1);
    out.clear();
    // Cuts silently: "longfilename.text" becomes LONGFILE.TEX. path_level notices the loss by
    // comparing lengths.
    for (char c : base.substr(0, 8)) {
        out += dos_upcase(c);
    }
    if (!ext.empty()) {
        out += '.';
        for (char c : ext.substr(0, 3)) {
            out += dos_upcase(c);
        }
    } else if (last && dot != std::string_view::npos && !base.empty()) {
        out += '.'; // "NAME." names a file without an extension, not a directory
    }
    // Dot and wildcards are exempt because the table marks them illegal, yet they are valid at
    // this point.
    for (char c : out) {
        auto b = static_cast<unsigned char>(c);
        if (b != '.' && b != '*' && b != '?' && !is_legal_char(b)) {
            return false;
        }
    }
    return !out.empty();
}

std::string full_dir(int drive, const std::vector<std::string>& levels)
{
    // Drive 0 is A. The result ends in a backslash even at the root, as in "C:\" or "C:\GAMES\".
    std::string dir = std::string(1, static_cast<char>('A' + drive)) + ":\\";
    for (const std::string& level : levels) {
        dir += level + "\\";
    }
    return dir;
}

// One level of a path as DOS names it, below the levels `above` of `drive`.
int path_level(int drive, const std::vector<std::string>& above, std::string_view part, bool last,
               std::string& out)
{
    // A wildcard part is judged by its form alone and is not looked up on the host.
    bool legal = short_component(part, last, out);
    if (has_wildcard(part)) {
        return legal ? DOS_OK : DOS_PATH_NOT_FOUND;
    }
    // The lengths are compared first, both to show that nothing was cut and to keep std::equal
    // inside `part`. "name.txt" passes as NAME.TXT, while "longname1.txt" has 13 characters
    // against 12 and goes on to the lookup.
    bool as_typed = legal && out.size() == part.size() &&
                    std::equal(out.begin(), out.end(), part.begin(),
                               [](char a, char b) { return a == dos_upcase(b); });
    if (as_typed) {
        return DOS_OK;
    }
    // DOS would cut or refuse this name; the host may hold it as it is.
    std::string dir = full_dir(drive, above);
    // The name as typed goes before the cut one, so an existing long name wins over a different
    // file that happens to bear the shortened name.
    if (dos_typed_level(dir, part, out)) {
        return DOS_OK;
    }
    // Relies on the failed lookup having left `out` alone, since the cut name is taken from it. It
    // is moved away because the next lookup writes to `out`.
    std::string cut = std::move(out);
    if (!legal) {
        return DOS_PATH_NOT_FOUND;
    }
    if (dos_typed_level(dir, cut, out)) {
        return DOS_OK;
    }
    out = std::move(cut);
    return DOS_NAME_TOO_LONG; // never cut and then created
}

} // namespace

// Works on code page 437 bytes, not UTF-8. Letters that have no capital in that page, such as 133
// (à), come back unchanged.
char dos_upcase_beyond_ascii(char c)
{
    switch (static_cast<unsigned char>(c)) {
    case 129: return static_cast<char>(154); // ü
    case 130: return static_cast<char>(144); // é
    case 132: return static_cast<char>(142); // ä
    case 134: return static_cast<char>(143); // å
    case 135: return static_cast<char>(128); // ç
    case 145: return static_cast<char>(146); // æ
    case 148: return static_cast<char>(153); // ö
    case 164: return static_cast<char>(165); // ñ
    default: return c;
    }
}

// Accepts only a name already in final form: "readme.txt" fails for its case and "README." for its
// empty extension. A second dot lands in the extension, where the table refuses it.
bool dos_is_short_name(std::string_view name)
{
    if (name == "." || name == "..") {
        return true;
    }
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 ||
        (dot != std::string_view::npos && ext.empty())) {
        return false;
    }
    for (std::string_view field : {base, ext}) {
        for (char c : field) {
            if (!is_legal_char(static_cast<unsigned char>(c)) || dos_upcase(c) != c) {
                return false;
            }
        }
    }
    return !dos_is_device_name(name);
}

// Writes exactly 11 bytes with no terminator: eight for the base and three for the extension,
// padded with blanks.
void dos_fcb_form_into(std::string_view name, char* form)
{
    std::fill_n(form, 11, ' ');
    // Must come before trailing dots are stripped, or both directory entries would turn into
    // blanks.
    if (name == "." || name == "..") {
        std::copy(name.begin(), name.end(), form);
        return;
    }
    while (!name.empty() && name.back() == '.') {
        name.remove_suffix(1);
    }
    size_t dot = name.find('.');
    std::string_view fields[2] = {name.substr(0, dot),
                                  dot == std::string_view::npos ? "" : name.substr(dot + 1)};
    const size_t widths[2] = {8, 3};
    for (size_t f = 0, at = 0; f < 2; at += widths[f], ++f) {
        for (size_t i = 0; i < widths[f] && i < fields[f].size(); ++i) {
            if (fields[f][i] == '*') {
                std::fill(form + at + i, form + at + widths[f], '?');
                break;
            }
            form[at + i] = fields[f][i];
        }
    }
}

std::string dos_fcb_form(std::string_view name)
{
    std::string form(11, ' ');
    dos_fcb_form_into(name, form.data());
    return form;
}

// Compares the padded forms, so '?' also matches a blank: "A?.TXT" finds A.TXT. "*" alone leaves
// the extension blank and does not match A.TXT. Case is not folded.
bool dos_wildcard_match(std::string_view name, std::string_view pattern)
{
    std::string n = dos_fcb_form(name);
    std::string p = dos_fcb_form(pattern);
    for (size_t i = 0; i < 11; ++i) {
        if (p[i] != '?' && p[i] != n[i]) {
            return false;
        }
    }
    return true;
}

bool dos_name_char(char c)
{
    return is_legal_char(static_cast<unsigned char>(c));
}

bool dos_host_wildcard_match(std::string_view host_name, std::string_view pattern)
{
    // Most host names are ASCII, read as they stand; any other is read in
    // the code page the pattern was typed in.
    thread_local std::string converted;
    // `name` may point into the thread's shared buffer, so it is valid only until the next call on
    // the same thread converts a name.
    std::string_view name = host_name;
    if (std::any_of(host_name.begin(), host_name.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        utf8_to_cp437(host_name, converted);
        name = converted;
    }
    // The last '*' passed and where the name stood then: a mismatch later
    // lets that star take one character more.
    size_t n = 0, p = 0, star = std::string_view::npos, star_at = 0;
    // Unlike the 8.3 match, a star here runs across dots and case is ignored. With "*.c" against
    // "a.b.c", the first dot matches, 'b' fails against 'c', and the star grows until the second
    // dot fits. Going back to the latest star alone is enough.
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_at = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || dos_upcase(pattern[p]) == dos_upcase(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++star_at;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so "abc*" also accepts "abc".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool dos_is_device_name(std::string_view name)
{
    // Stops after five characters, enough to tell that a base is too long. An extension or colon
    // does not hide a device: "con.txt" and "CON:" both count as CON.
    size_t end = 0;
    while (end < name.size() && end <= 4 && name[end] != '.' && name[end] != ':') {
        ++end;
    }
    std::string_view base = name.substr(0, end);
    if (base.size() != 3 && base.size() != 4) {
        return false;
    }
    return std::any_of(std::begin(DEVICE_NAMES), std::end(DEVICE_NAMES),
                       [base](std::string_view device) {
                           return device.size() == base.size() &&
                                  std::equal(base.begin(), base.end(), device.begin(),
                                             [](char a, char b) { return dos_upcase(a) == b; });
                       });
}

// Fills `form` as it reads, so after false it may be partly written and must not be used. "AB.C"
// gives AB, six blanks, C and two blanks.
bool dos_plain_name(std::string_view host_name, char form[11])
{
    std::memset(form, ' ', 11);
    if (host_name.empty() || host_name.size() > 12 || host_name[0] == '.') {
        return false;
    }
    size_t at = 0, field_end = 8, base_length = 0;
    for (char ch : host_name) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '.') {
            if (field_end == 11) {
                return false; // a second dot
            }
            base_length = at;
            at = 8;
            field_end = 11;
            continue;
        }
        // `at` reaching `field_end` means a ninth base or fourth extension character. Lower case
        // and non-ASCII are refused only here; dos_own_name then tries the code page route.
        if (at == field_end || c >= 0x80 || !is_legal_char(c) || (c >= 'a' && c <= 'z')) {
            return false;
        }
        form[at++] = ch;
    }
    if (field_end == 8) {
        base_length = at;
    }
    // "NAME." is no 8.3 name: it keeps its dot only on the host.
    bool device_length = base_length == 3 || base_length == 4;
    // The length test spares most names the device search, since a device name has three or four
    // characters.
    return host_name.back() != '.' && !(device_length && dos_is_device_name(host_name));
}

bool dos_own_name(std::string_view host_name, std::string& name)
{
    char form[11];
    if (dos_plain_name(host_name, form)) {
        name = host_name;
        return true;
    }
    return dos_own_code_page_name(host_name, name);
}

// `name` is overwritten even when the result is false, unless the letter count already refused the
// host name.
bool dos_own_code_page_name(std::string_view host_name, std::string& name)
{
    // An 8.3 name has 12 characters at most; a UTF-8 letter starts with
    // one byte that is not a continuation byte.
    size_t letters = 0;
    for (char c : host_name) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++letters > 12) {
            return false;
        }
    }
    bool pc_text = utf8_to_cp437(host_name, name);
    // Folding comes before the check because dos_is_short_name refuses lower case; this is how
    // "readme.txt" becomes README.TXT.
    std::transform(name.begin(), name.end(), name.begin(), dos_upcase);
    return pc_text && dos_is_short_name(name);
}

// Returns the length and writes no terminator.
size_t dos_alias_into(std::string_view host_name, int number, char* alias)
{
    // The last dot counts, and a leading one starts no extension: "a.b.txt" keeps TXT, and
    // ".bashrc" becomes BASHRC~1.
    size_t dot = host_name.rfind('.');
    bool has_ext = dot != std::string_view::npos && dot != 0;
    std::string_view base = has_ext ? host_name.substr(0, dot) : host_name;
    char suffix[16] = {'~'};
    size_t suffix_length = static_cast<size_t>(
            std::to_chars(suffix + 1, suffix + sizeof suffix, std::max(number, 1)).ptr - suffix);
    char stem[STEM_LENGTH + 1];
    // Numbers past 9 take room from the stem, as DOS's own aliases do.
    size_t n = std::min(alias_stem(host_name, base, stem), 8 - std::min<size_t>(suffix_length, 7));
    // The stem is shortened once the suffix length, tilde included, is known: number 10 takes
    // three characters, so MYFILE becomes MYFIL~10.
    std::copy_n(stem, n, alias);
    n = static_cast<size_t>(std::copy_n(suffix, suffix_length, alias + n) - alias);
    if (has_ext) {
        // Written one place further on to leave room for the dot, which is set only if some
        // character was kept. "page.html" gives PAGE~1.HTM.
        size_t extension = alias_chars(host_name.substr(dot + 1), 3, alias + n + 1);
        if (extension > 0) {
            alias[n] = '.';
            n += 1 + extension;
        }
    }
    return n;
}

std::string dos_alias(std::string_view host_name, int number)
{
    char alias[DOS_ALIAS_MAX];
    return {alias, dos_alias_into(host_name, number, alias)};
}

std::string dos_short_name(std::string_view host_name)
{
    std::string name;
    // The alias number is fixed at 1, so two host names can share a result: "my file.txt" and
    // "myfile .txt" both give MYFILE~1.TXT. Telling them apart takes dos_alias with another
    // number.
    return dos_own_name(host_name, name) ? name : dos_alias(host_name, 1);
}

int dos_full_path(std::string_view path, std::string& out)
{
    const SessionState* s = session_state();
    if (s == nullptr) {
        return DOS_INVALID_DRIVE;
    }
    // A leading forward slash marks a host path, which is translated and then resolved again as a
    // DOS path. Elsewhere a forward slash is just a separator.
    if (!path.empty() && path[0] == '/') {
        std::string dos;
        return dos_reachable_path_of_host(path, dos) ? dos_full_path(dos, out) : DOS_INVALID_DRIVE;
    }
    int drive = s->current_drive;
    if (path.size() >= 2 && path[1] == ':') {
        char letter = dos_upcase(path[0]);
        if (letter < 'A' || letter > 'Z') {
            return DOS_INVALID_DRIVE;
        }
        drive = letter - 'A';
        path.remove_prefix(2);
    }
    // An empty mount entry means there is no such drive. The letter check above keeps a typed
    // drive within 0 to 25.
    if (s->mount[drive][0] == '\0') {
        return DOS_INVALID_DRIVE;
    }
    std::string text(path);
    for (char& c : text) {
        c = c == '/' ? '\\' : c;
    }
    std::vector<std::string> parts;
    if (text.empty() || text[0] != '\\') {
        // Each drive has its own current directory, so "B:FILE" starts from B's even while another
        // drive is current.
        text = std::string(s->current_dir[drive]) + "\\" + text;
    }
    // Noted before splitting, because empty parts are dropped and the final backslash would be
    // lost.
    bool trailing = text.size() > 1 && text.back() == '\\';
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\\', start);
        std::string_view part = std::string_view(text).substr(
                start, end == std::string::npos ? std::string::npos : end - start);
        // Trailing backslashes do not count as a further level, so DIR is the last part of "DIR\".
        bool last =
                end == std::string::npos || text.find_first_not_of('\\', end) == std::string::npos;
        std::string shortened;
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            // Climbing above the root is an error rather than staying there. With GAMES current,
            // "..\data\a.txt" drops GAMES and leaves DATA and A.TXT.
            if (parts.empty()) {
                return DOS_PATH_NOT_FOUND;
            }
            parts.pop_back();
        } else {
            // `parts` holds the levels already resolved, so the host is asked in the right
            // directory. Errors here leave the caller's `out` untouched.
            if (int rc = path_level(drive, parts, part, last, shortened); rc != DOS_OK) {
                return rc;
            }
            parts.push_back(shortened);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    out = std::string(1, static_cast<char>('A' + drive)) + ":\\";
    for (size_t i = 0; i < parts.size(); ++i) {
        out += parts[i] + (i + 1 < parts.size() || trailing ? "\\" : "");
    }
    // The length is checked after `out` is written, so on this failure it holds the overlong path.
    return out.size() > DOS_PATH_MAX ? DOS_PATH_NOT_FOUND : DOS_OK;
}

// Returns string literals, which the caller must not free; an unlisted code gives "failed", not
// null.
const char* dos_error_reason(int code)
{
    switch (code) {
    case DOS_FILE_NOT_FOUND: return "not found";
    case DOS_PATH_NOT_FOUND: return "path not found";
    case DOS_ACCESS_DENIED: return "access denied";
    case DOS_INVALID_DRIVE: return "no such drive";
    case DOS_NOT_SAME_DEVICE: return "not the same device";
    case DOS_WRITE_PROTECTED: return "read-only file system";
    case DOS_NOT_READY: return "device not ready";
    case DOS_WRITE_FAULT: return "write fault";
    case DOS_DISK_FULL: return "disk full";
    case DOS_NAME_TOO_LONG: return "name too long";
    case DOS_SOURCE_CHANGED: return "changed while copied";
    case DOS_SOURCE_DENIED: return "access denied to the source";
    case DOS_NOT_A_FILE: return "not a regular file";
    case DOS_THROUGH_LINK: return "reached through a link";
    default: return "failed";
    }
}

} // namespace fh
