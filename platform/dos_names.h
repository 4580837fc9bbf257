// DOS names: 8.3 names and their 11-byte form, wildcards, short aliases of
// host names, and full-path resolution.
#pragma once
#include <string>
#include <string_view>

namespace fh {

enum DosError : int {
    DOS_OK = 0,
    DOS_FILE_NOT_FOUND = 2,
    DOS_PATH_NOT_FOUND = 3,
    DOS_ACCESS_DENIED = 5,
    DOS_INVALID_DRIVE = 15,
    DOS_CURRENT_DIRECTORY = 16,
    DOS_NOT_SAME_DEVICE = 17,
    DOS_NO_MORE_FILES = 18,
    DOS_WRITE_PROTECTED = 19, // a read-only file system
    DOS_NOT_READY = 21,       // after the critical-error handler has run
    DOS_WRITE_FAULT = 29,
    DOS_DISK_FULL = 39,
    DOS_NAME_TOO_LONG = 206,  // a new name that 8.3 cannot hold
    DOS_SOURCE_CHANGED = 207, // a copy's source was written to while it was read
    DOS_SOURCE_DENIED = 208,  // a copy's source may not be read (DOS says 5)
    DOS_NOT_A_FILE = 209,     // a FIFO, a device or a socket where a file was to be opened
    DOS_THROUGH_LINK = 210,   // a file asked for by its own name, reached through a link
};

constexpr int DOS_PATH_MAX = 63;

// What went wrong, in a few lower-case words for a message ("disk full").
const char* dos_error_reason(int code);

// True when `name` (CP437) is a legal 8.3 name as it stands.
bool dos_is_short_name(std::string_view name);
// The 11-byte form of a name or pattern: 8 name and 3 extension bytes,
// blank padded, '*' filling the rest of its field with '?'.
std::string dos_fcb_form(std::string_view name);
// The same into the 11 bytes at `form`.
void dos_fcb_form_into(std::string_view name, char* form);
// True when the 8.3 name matches the pattern under DOS wildcard rules.
bool dos_wildcard_match(std::string_view name, std::string_view pattern);
// True for a character DOS allows in a name (not a dot, a wildcard, a
// separator or a blank).
bool dos_name_char(char c);
// True when a host name (UTF-8) matches `pattern` (code page 437) without
// regard to case, '*' standing for any run of characters and '?' for any
// one, dots included, wherever they stand.
bool dos_host_wildcard_match(std::string_view host_name, std::string_view pattern);
// True for NUL, PRN, AUX, CON, LPT1-3 and COM1-4, with or without extension
// or colon.
bool dos_is_device_name(std::string_view name);
// The DOS name a host name has of its own: the name upper-cased (in code
// page 437) when that is a legal 8.3 name; false when it needs an alias.
bool dos_own_name(std::string_view host_name, std::string& name);
// The same for a host name that dos_plain_name turned down.
bool dos_own_code_page_name(std::string_view host_name, std::string& name);
// Alias `number` (1 or more) of a host name: a stem made from the name's
// start, or its start and a hash of it, then '~', the number and the first
// legal characters of the last extension. It depends on the host name
// alone; names that share a stem take numbers in the order of their host
// names.
std::string dos_alias(std::string_view host_name, int number);
// The same into `alias`, which holds DOS_ALIAS_MAX bytes; its length. Only
// a number of seven digits or more makes it longer than an 8.3 name.
constexpr size_t DOS_ALIAS_MAX = 32;
size_t dos_alias_into(std::string_view host_name, int number, char* alias);
// The DOS name of a host name where no other name competes for it: its own
// name, else its first alias.
std::string dos_short_name(std::string_view host_name);
// True when a host name is its own DOS name, an upper-case 8.3 name in
// ASCII (most names on a DOS-minded disk), with its 11-byte form in `form`.
bool dos_plain_name(std::string_view host_name, char form[11]);
// Upper case in code page 437: ASCII here, where names are compared by
// the thousand, the code page's own letters out of line.
char dos_upcase_beyond_ascii(char c);

inline char dos_upcase(char c)
{
    if (c >= 'a' && c <= 'z') {
        return static_cast<char>(c - 32);
    }
    return static_cast<unsigned char>(c) < 0x80 ? c : dos_upcase_beyond_ascii(c);
}

// Full-path resolution: `path` against the current drive and directories;
// DOS_OK with the result (at most 63 characters) in `out`, else an error.
// A level that is no 8.3 name as typed stands for the existing file or
// directory of that host name, else for the one its cut name names; a new
// name too long for 8.3 is DOS_NAME_TOO_LONG. A path that begins with '/'
// is a host path, taken through the drive that holds it, or through a drive
// of the run's own when its directory lies too deep for a DOS path
// (dos_reachable_path_of_host).
int dos_full_path(std::string_view path, std::string& out);

} // namespace fh
