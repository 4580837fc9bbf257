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
    DOS_NOT_READY = 21, // after the critical-error handler has run
    DOS_WRITE_FAULT = 29,
    DOS_DISK_FULL = 39,
};

constexpr int DOS_PATH_MAX = 63;

// True when `name` (CP437) is a legal 8.3 name as it stands.
bool dos_is_short_name(std::string_view name);
// The 11-byte form of a name or pattern: 8 name and 3 extension bytes,
// blank padded, '*' filling the rest of its field with '?'.
std::string dos_fcb_form(std::string_view name);
// True when the 8.3 name matches the pattern under DOS wildcard rules.
bool dos_wildcard_match(std::string_view name, std::string_view pattern);
// True for NUL, PRN, AUX, CON, LPT1-3 and COM1-4, with or without extension
// or colon.
bool dos_is_device_name(std::string_view name);
// The DOS name of a host name: the name upper-cased when that is a legal
// 8.3 name, else an alias built from the name and a hash of it with `digit`.
std::string dos_short_name(std::string_view host_name, int digit);
// True when a host name is its own DOS name, an upper-case 8.3 name in
// ASCII (most names on a DOS-minded disk), with its 11-byte form in `form`.
bool dos_plain_name(std::string_view host_name, char form[11]);
// Upper case in code page 437.
char dos_upcase(char c);
// Full-path resolution: `path` against the current drive and directories;
// DOS_OK with the result (at most 63 characters) in `out`, else an error.
int dos_full_path(std::string_view path, std::string& out);

} // namespace fh
