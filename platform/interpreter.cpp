#include "platform/interpreter.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/bios.h"
#include "platform/child.h"
#include "platform/devices.h"
#include "platform/dos_files.h"

namespace fh {
namespace {

constexpr int INTERPRETER_FAILED = 1;
// What COPY, DEL and REN take (not hidden or system files), what IF EXIST
// finds (a file of any attribute) and what DIR lists.
constexpr int SEARCH_FILES = 0;
constexpr int SEARCH_ANY_FILE = DOS_READ_ONLY | DOS_HIDDEN | DOS_SYSTEM | DOS_ARCHIVE;
constexpr int SEARCH_LISTED = DOS_DIRECTORY;
constexpr size_t INTERPRETER_CHUNK = 1 << 16;
constexpr uint8_t CLS_ATTRIBUTE = 0x07;

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string upper(std::string_view text)
{
    std::string out;
    for (char c : text) {
        out += dos_upcase(c);
    }
    return out;
}

bool is_wild(std::string_view path)
{
    return path.find_first_of("*?") != std::string_view::npos;
}

// The last component of a full path, and everything before it.
std::string name_of(const std::string& full)
{
    return full.substr(full.rfind('\\') + 1);
}

std::string dir_of(const std::string& full)
{
    return full.substr(0, full.rfind('\\') + 1);
}

const char* error_text(int code)
{
    switch (code) {
    case DOS_FILE_NOT_FOUND: return "File not found";
    case DOS_PATH_NOT_FOUND: return "Path not found";
    case DOS_ACCESS_DENIED:
    case DOS_SOURCE_DENIED:
    case DOS_NOT_A_FILE:
    case DOS_THROUGH_LINK: return "Access denied";
    case DOS_INVALID_DRIVE: return "Invalid drive specification";
    case DOS_CURRENT_DIRECTORY: return "Attempt to remove current directory";
    case DOS_NOT_SAME_DEVICE: return "Not same device";
    case DOS_NOT_READY: return "Not ready";
    case DOS_WRITE_FAULT: return "Write fault";
    case DOS_DISK_FULL: return "Insufficient disk space";
    case DOS_WRITE_PROTECTED: return "Write protect error";
    case DOS_NAME_TOO_LONG: return "Filename too long";
    case DOS_SOURCE_CHANGED: return "File changed while it was copied";
    default: return "Failed";
    }
}

// Messages go to standard output, where DOS's own go, so that > NUL
// silences them. Both answer the status of a failed command.
int fail(const char* message, std::string_view name)
{
    printf("%s - %.*s\n", message, static_cast<int>(name.size()), name.data());
    return INTERPRETER_FAILED;
}

int report(int code, std::string_view name)
{
    return fail(error_text(code), name);
}

int say(const char* message)
{
    puts(message);
    return INTERPRETER_FAILED;
}

int status_of(int code, std::string_view name)
{
    return code == DOS_OK ? 0 : report(code, name);
}

// What a built-in command is given.
struct Arguments {
    std::string_view rest;          // the text after the command word
    std::vector<std::string> words; // its words, switches left out
};

// Takes every <, > and >> with its target out of `line`, wherever it
// stands; false when one has no target. Signs inside double quotes stay:
// a host command line quotes its own, and no DOS name holds a '"'.
bool take_redirections(std::string& line, InterpreterLine& r)
{
    std::string kept;
    bool quoted = false;
    size_t i = 0;
    while (i < line.size()) {
        char sign = line[i];
        if (quoted || (sign != '<' && sign != '>')) {
            quoted = quoted != (sign == '"');
            kept += sign;
            ++i;
            continue;
        }
        bool append = sign == '>' && i + 1 < line.size() && line[i + 1] == '>';
        for (i += append ? 2 : 1; i < line.size() && is_blank(line[i]); ++i) {
        }
        size_t start = i;
        while (i < line.size() && !is_blank(line[i]) && line[i] != '<' && line[i] != '>') {
            ++i;
        }
        if (i == start) {
            return false;
        }
        (sign == '<' ? r.input : r.output) = line.substr(start, i - start);
        r.append = sign == '>' ? append : r.append;
        kept += ' ';
    }
    line = kept;
    return true;
}

// Standard input and output as they were before the line's redirections.
struct Streams {
    int saved_input = -1;
    int saved_output = -1;
    DosOutput output;
    std::string output_name;
};

// Points standard input and output at the redirections; 0, or a failure
// after a message with nothing redirected.
int redirect(const InterpreterLine& r, Streams& s)
{
    int input = -1;
    int rc = r.input.empty() ? DOS_OK : dos_input_open(r.input.c_str(), input);
    if (rc != DOS_OK) {
        return report(rc, r.input);
    }
    rc = r.output.empty() ? DOS_OK : dos_output_open(r.output.c_str(), r.append, s.output);
    if (rc != DOS_OK) {
        if (input >= 0) {
            close(input);
        }
        return report(rc, r.output);
    }
    // The saved streams stay out of the programs the line starts.
    if (input >= 0) {
        s.saved_input = fcntl(0, F_DUPFD_CLOEXEC, 0);
        dup2(input, 0);
        close(input);
    }
    if (s.output.fd >= 0) {
        fflush(stdout);
        s.saved_output = fcntl(1, F_DUPFD_CLOEXEC, 0);
        dup2(s.output.fd, 1);
        s.output_name = r.output;
    }
    return 0;
}

// Puts standard input and output back; `status`, made a failure when the
// redirected output could not all be written.
int restore(Streams& s, int status)
{
    int flush_error = fflush(stdout) == 0 ? 0 : errno;
    if (s.saved_input >= 0) {
        dup2(s.saved_input, 0);
        close(s.saved_input);
    }
    if (s.saved_output < 0) {
        return status;
    }
    dup2(s.saved_output, 1);
    close(s.saved_output);
    clearerr(stdout);
    int rc = dos_output_close(s.output);
    if (flush_error != 0) {
        rc = flush_error == ENOSPC || flush_error == EDQUOT ? DOS_DISK_FULL : DOS_WRITE_FAULT;
    }
    if (rc != DOS_OK) {
        report(rc, s.output_name);
        return status != 0 ? status : INTERPRETER_FAILED;
    }
    return status;
}

// The full path of a typed name; false after a message.
bool full_path(std::string_view name, std::string& full)
{
    int rc = dos_full_path(name, full);
    if (rc != DOS_OK) {
        report(rc, name);
    }
    return rc == DOS_OK;
}

// A full path that names an existing directory, written with its trailing
// backslash.
std::string directory_form(std::string full)
{
    uint8_t attrib = 0;
    if (full.back() != '\\' && !is_wild(full) &&
        dos_get_attributes(full.c_str(), attrib) == DOS_OK && (attrib & DOS_DIRECTORY) != 0) {
        full += '\\';
    }
    return full;
}

// The search a typed name stands for: a directory, a bare drive or a name
// ending in '\' means every file in it. False after a message.
bool search_pattern(std::string_view name, std::string& pattern)
{
    if (!full_path(name, pattern)) {
        return false;
    }
    pattern = directory_form(pattern);
    if (pattern.back() == '\\') {
        pattern += "*.*";
    }
    return true;
}

// The full paths of the entries `pattern` matches under the search mask,
// "." and ".." left out; DOS_OK, or the search's error when none matches.
int find_all(const std::string& pattern, int mask, std::vector<std::string>& paths)
{
    DosSearch search;
    int rc = dos_find_first(pattern.c_str(), mask, search);
    std::string dir = dir_of(pattern);
    for (; rc == DOS_OK; rc = dos_find_next(search)) {
        if (strcmp(search.found.name, ".") != 0 && strcmp(search.found.name, "..") != 0) {
            paths.push_back(dir + search.found.name);
        }
    }
    return rc == DOS_NO_MORE_FILES ? DOS_OK : rc;
}

// The name a wildcard name gives to `name`: each '?' takes the character
// of `name` at its place, '*' the rest of its field (X.DAT to *.BAK gives
// X.BAK, A.TXT to ???B.* gives AB.TXT).
std::string pattern_name(std::string_view pattern, std::string_view name)
{
    std::string p = dos_fcb_form(pattern);
    std::string n = dos_fcb_form(name);
    std::string fields[2];
    for (size_t i = 0; i < 11; ++i) {
        char c = p[i] == '?' ? n[i] : p[i];
        if (c != ' ') {
            fields[i < 8 ? 0 : 1] += c;
        }
    }
    return fields[1].empty() ? fields[0] : fields[0] + "." + fields[1];
}

enum class TargetKind { DEVICE, DIRECTORY, PATTERN, FILE };

// What a COPY destination names, decided once for all its files: a device
// name, a directory ending in '\', a full path with a wildcard name, or a
// file's full path.
struct CopyTarget {
    TargetKind kind = TargetKind::FILE;
    std::string path;
};

bool copy_target_of(std::string_view text, CopyTarget& target)
{
    std::string device = device_of(text);
    std::string full;
    if (!device.empty()) {
        target = {TargetKind::DEVICE, device};
        return true;
    }
    if (!full_path(text, full)) {
        return false;
    }
    full = directory_form(full);
    TargetKind kind = full.back() == '\\' ? TargetKind::DIRECTORY
                      : is_wild(full)     ? TargetKind::PATTERN
                                          : TargetKind::FILE;
    target = {kind, full};
    return true;
}

// The file a copy of `name` makes under a pattern or a file name.
std::string destination_of(const CopyTarget& target, const std::string& name)
{
    return target.kind == TargetKind::PATTERN
                   ? dir_of(target.path) + pattern_name(name_of(target.path), name)
                   : target.path;
}

// Sends the content of the file or device `source` to a device; DOS_OK or
// an error code.
int send_to_device(const std::string& source, const std::string& device)
{
    int in = -1;
    int rc = dos_input_open(source.c_str(), in);
    if (rc != DOS_OK) {
        return rc;
    }
    DosOutput out;
    fflush(stdout); // CON is our own output: what was printed goes first
    rc = dos_output_open(device.c_str(), true, out);
    std::vector<char> buffer(INTERPRETER_CHUNK);
    long n = 0;
    while (rc == DOS_OK && (n = dos_read(in, buffer.data(), buffer.size())) > 0) {
        rc = dos_output_write(out, buffer.data(), static_cast<size_t>(n));
    }
    if (rc == DOS_OK && n < 0) {
        rc = DOS_ACCESS_DENIED;
    }
    int closed = dos_output_close(out);
    dos_close(in);
    return rc != DOS_OK ? rc : closed;
}

// Copies one file; DOS_OK when it was copied, else after a message the
// code of what went wrong.
int copy_one(const std::string& source, const CopyTarget& target)
{
    if (target.kind == TargetKind::DEVICE) {
        int rc = send_to_device(source, target.path);
        status_of(rc, target.path);
        return rc;
    }
    // Into a directory the copy takes the source's own host name, which
    // its DOS name may only stand for.
    bool into_directory = target.kind == TargetKind::DIRECTORY;
    std::string destination;
    bool exists = false;
    int rc = into_directory
                     ? dos_copy_target(source.c_str(), target.path.c_str(), destination, exists)
                     : (destination = destination_of(target, name_of(source)), DOS_OK);
    if (rc == DOS_OK && dos_same_file(source.c_str(), destination.c_str())) {
        say("File cannot be copied onto itself");
        return DOS_ACCESS_DENIED;
    }
    if (rc == DOS_OK) {
        rc = dos_copy_file(source.c_str(),
                           into_directory ? target.path.c_str() : destination.c_str());
    }
    status_of(rc, rc == DOS_SOURCE_DENIED ? source
                  : destination.empty()   ? target.path
                                          : destination);
    return rc;
}

// The status of a COPY that went wrong is the DOS code of its first failed
// file (or, when every file was copied, DOS_SOURCE_CHANGED for one copied
// as it was read while it changed), so that a program running COPY > NUL
// still learns why.
int copy_files(const Arguments& a, size_t& copied)
{
    const std::string& from = a.words[0];
    std::string pattern;
    CopyTarget target;
    std::vector<std::string> sources;
    if (!device_of(from).empty()) {
        return fail("Cannot copy from a device", from);
    }
    std::string to = a.words.size() > 1 ? a.words[1] : "."; // none: the current directory
    if (!search_pattern(from, pattern) || !copy_target_of(to, target)) {
        return INTERPRETER_FAILED;
    }
    int rc = find_all(pattern, SEARCH_FILES, sources);
    if (rc != DOS_OK) {
        report(rc, from);
        return rc;
    }
    if (sources.size() > 1 && target.kind == TargetKind::FILE) {
        // DOS would join them into one; that is never what a file manager meant.
        return fail("Cannot copy several files onto one file", target.path);
    }
    int first_failure = DOS_OK;
    for (const std::string& source : sources) {
        if (is_wild(pattern)) {
            puts(source.c_str());
        }
        int result = copy_one(source, target);
        // A source written to meanwhile was copied as read: done, and said.
        copied += result == DOS_OK || result == DOS_SOURCE_CHANGED ? 1 : 0;
        // A file that could not be copied outweighs one copied as read.
        if (first_failure == DOS_OK || (first_failure == DOS_SOURCE_CHANGED && result != DOS_OK)) {
            first_failure = result;
        }
    }
    return first_failure;
}

int run_copy(const Arguments& a)
{
    size_t copied = 0;
    int status = copy_files(a, copied);
    printf("%9zu file(s) copied\n", copied);
    return status;
}

int run_type(const Arguments& a)
{
    return status_of(send_to_device(a.words[0], "CON"), a.words[0]);
}

// True when the answer read from standard input starts with Y.
bool confirmed(const char* question)
{
    fputs(question, stdout);
    fflush(stdout);
    char c = 0;
    char answer = 0;
    // Unbuffered: the input may be redirected for this one line.
    while (read(0, &c, 1) == 1 && c != '\n') {
        answer = answer == 0 && !is_blank(c) ? c : answer;
    }
    putchar('\n');
    return answer == 'Y' || answer == 'y';
}

int run_del(const Arguments& a)
{
    std::string pattern;
    std::vector<std::string> files;
    if (!search_pattern(a.words[0], pattern)) {
        return INTERPRETER_FAILED;
    }
    if (dos_fcb_form(name_of(pattern)) == std::string(11, '?') &&
        !confirmed("All files in directory will be deleted!\nAre you sure (Y/N)?")) {
        return INTERPRETER_FAILED;
    }
    int rc = find_all(pattern, SEARCH_FILES, files);
    if (rc != DOS_OK) {
        return report(rc, a.words[0]);
    }
    int status = 0;
    for (const std::string& file : files) {
        status |= status_of(dos_delete(file.c_str()), file); // a read-only file stops only itself
    }
    return status;
}

int run_ren(const Arguments& a)
{
    const std::string& to = a.words[1];
    std::string full;
    std::vector<std::string> files;
    if (to.find_first_of("\\/:") != std::string::npos) {
        return say("Invalid parameter"); // REN names anew in place; moving is not its job
    }
    if (!full_path(a.words[0], full)) {
        return INTERPRETER_FAILED;
    }
    int rc = find_all(full, SEARCH_FILES, files);
    if (rc != DOS_OK) {
        return report(rc, a.words[0]);
    }
    int status = 0;
    for (const std::string& file : files) {
        std::string renamed = dir_of(file) + pattern_name(to, name_of(file));
        status |= status_of(dos_rename(file.c_str(), renamed.c_str()), renamed);
    }
    return status;
}

int run_md(const Arguments& a)
{
    return status_of(dos_make_dir(a.words[0].c_str()), a.words[0]);
}

int run_rd(const Arguments& a)
{
    return status_of(dos_remove_dir(a.words[0].c_str()), a.words[0]);
}

bool is_bare_drive(std::string_view text)
{
    return text.size() == 2 && text[1] == ':';
}

// CD alone, or with a bare drive, prints that drive's current directory.
int run_cd(const Arguments& a)
{
    if (!a.words.empty() && !is_bare_drive(a.words[0])) {
        return status_of(dos_change_dir(a.words[0].c_str()), a.words[0]);
    }
    std::string full;
    if (!full_path(a.words.empty() ? "." : a.words[0] + ".", full)) {
        return INTERPRETER_FAILED;
    }
    puts(full.c_str());
    return 0;
}

int change_drive(char letter)
{
    char drive = dos_upcase(letter);
    bool ok = drive >= 'A' && drive <= 'Z' && dos_set_drive(drive - 'A') == DOS_OK;
    return ok ? 0 : say("Invalid drive specification");
}

int run_line(std::string_view line);

// Takes the next word off the front of `text`.
std::string next_word(std::string_view& text)
{
    text = trim(text);
    size_t end = std::min(text.find_first_of(" \t"), text.size());
    std::string word(text.substr(0, end));
    text.remove_prefix(end);
    return word;
}

// IF [NOT] EXIST name command: true for a file of any attribute, never for
// a directory.
int run_if(const Arguments& a)
{
    std::string_view rest = a.rest;
    std::string word = upper(next_word(rest));
    bool negated = word == "NOT";
    if (negated) {
        word = upper(next_word(rest));
    }
    std::string name = next_word(rest);
    if (word != "EXIST" || name.empty() || trim(rest).empty()) {
        return say("Syntax error");
    }
    DosFound found{};
    bool exists = dos_find_one(name.c_str(), SEARCH_ANY_FILE, found) == DOS_OK;
    return exists != negated ? run_line(rest) : 0;
}

int run_cls(const Arguments&)
{
    bios_scroll_up(0, 0, 0, video_rows() - 1, VIDEO_COLUMNS - 1, CLS_ATTRIBUTE);
    bios_set_cursor(0, 0);
    return 0;
}

// ECHO text prints the text after the one blank (or '.') that follows ECHO.
int run_echo(const Arguments& a)
{
    std::string word = upper(trim(a.rest));
    if (word.empty()) {
        puts("ECHO is on");
    } else if (word != "ON" && word != "OFF") {
        std::string_view text = a.rest.substr(1);
        printf("%.*s\n", static_cast<int>(text.size()), text.data());
    }
    return 0;
}

void print_entry(const DosFound& f)
{
    std::string name = f.name;
    std::string ext;
    size_t dot = name.find('.');
    if (dot != std::string::npos && dot > 0) { // "." and ".." keep their dots
        ext = name.substr(dot + 1);
        name.resize(dot);
    }
    char size[24];
    if ((f.attrib & DOS_DIRECTORY) != 0) {
        snprintf(size, sizeof size, "%-10s", "<DIR>");
    } else {
        snprintf(size, sizeof size, "%10lld", static_cast<long long>(f.size));
    }
    int hour = f.time >> 11;
    printf("%-8s %-3s %s %02d-%02d-%02d %2d:%02d%c\n", name.c_str(), ext.c_str(), size,
           (f.date >> 5) & 15, f.date & 31, (1980 + (f.date >> 9)) % 100,
           hour % 12 == 0 ? 12 : hour % 12, (f.time >> 5) & 63, hour < 12 ? 'a' : 'p');
}

int run_dir(const Arguments& a)
{
    std::string pattern;
    if (!search_pattern(a.words.empty() ? "." : a.words[0], pattern)) {
        return INTERPRETER_FAILED;
    }
    if (name_of(pattern).find('.') == std::string::npos) {
        pattern += ".*"; // DIR NAME lists NAME.* too
    }
    std::string dir = dir_of(pattern);
    printf("\n Volume in drive %c has no label\n Directory of %s\n\n", pattern[0],
           dir.size() > 3 ? dir.substr(0, dir.size() - 1).c_str() : dir.c_str());
    DosSearch search;
    int rc = dos_find_first(pattern.c_str(), SEARCH_LISTED, search);
    if (rc != DOS_OK) {
        return report(rc, pattern);
    }
    int count = 0;
    uint64_t bytes = 0;
    for (; rc == DOS_OK; rc = dos_find_next(search)) {
        print_entry(search.found);
        ++count;
        bytes += static_cast<uint64_t>(search.found.size);
    }
    printf("%9d file(s) %14llu bytes\n", count, static_cast<unsigned long long>(bytes));
    uint64_t free_bytes = 0;
    uint64_t total_bytes = 0;
    if (dos_free_space(pattern[0] - 'A', free_bytes, total_bytes) == DOS_OK) {
        printf("%32llu bytes free\n", static_cast<unsigned long long>(free_bytes));
    }
    return 0;
}

struct Command {
    const char* name;
    int (*run)(const Arguments&);
    int least_words, most_words;
    const char* switches; // the letters it takes after '/'; null: a '/' is text
};

const Command COMMANDS[] = {
        {"CD", run_cd, 0, 1, ""},
        {"CHDIR", run_cd, 0, 1, ""},
        {"CLS", run_cls, 0, 0, ""},
        {"COPY", run_copy, 1, 2, "ABVY-"}, // every copy is binary, verified and unasked
        {"DEL", run_del, 1, 1, ""},
        {"DIR", run_dir, 0, 1, ""},
        {"ECHO", run_echo, 0, INT_MAX, nullptr},
        {"ERASE", run_del, 1, 1, ""},
        {"IF", run_if, 3, INT_MAX, nullptr},
        {"MD", run_md, 1, 1, ""},
        {"MKDIR", run_md, 1, 1, ""},
        {"RD", run_rd, 1, 1, ""},
        {"REN", run_ren, 2, 2, ""},
        {"RENAME", run_ren, 2, 2, ""},
        {"RMDIR", run_rd, 1, 1, ""},
        {"TYPE", run_type, 1, 1, ""},
};

std::vector<std::string> split_words(std::string_view text)
{
    std::vector<std::string> words;
    for (std::string word = next_word(text); !word.empty(); word = next_word(text)) {
        words.push_back(word);
    }
    return words;
}

const Command* command_named(std::string_view name)
{
    for (const Command& command : COMMANDS) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

// The words of a built-in command, or why it is refused.
void parse_arguments(const Command& command, InterpreterLine& p)
{
    for (std::string& word : split_words(p.rest)) {
        if (command.switches == nullptr || word[0] != '/') {
            p.words.push_back(std::move(word));
        } else if (word.size() == 1 ||
                   upper(word.substr(1)).find_first_not_of(command.switches) != std::string::npos) {
            p.kind = InterpreterLine::Kind::REFUSED;
            p.refusal = "Invalid switch - " + word;
            return;
        }
    }
    int count = static_cast<int>(p.words.size());
    if (count < command.least_words || count > command.most_words) {
        p.kind = InterpreterLine::Kind::REFUSED;
        p.refusal =
                count < command.least_words ? "Required parameter missing" : "Too many parameters";
    }
}

// One line without its redirections, taken apart.
void parse_command(std::string_view line, InterpreterLine& p)
{
    line = trim(line);
    if (!line.empty() && line[0] == '@') {
        line = trim(line.substr(1));
    }
    if (line.empty()) {
        p.kind = InterpreterLine::Kind::NOTHING;
        return;
    }
    if (is_bare_drive(line)) {
        p.kind = InterpreterLine::Kind::DRIVE;
        p.name = line;
        return;
    }
    // A command word ends where DOS ends it: CD\ and ECHO. are commands too.
    std::string name = upper(line.substr(0, line.find_first_of(" \t\\/.")));
    if (const Command* command = command_named(name)) {
        p.kind = InterpreterLine::Kind::BUILTIN;
        p.name = name;
        p.rest = line.substr(name.size());
        parse_arguments(*command, p);
        return;
    }
    p.kind = InterpreterLine::Kind::HOST;
    p.rest = line;
}

// The user's own command line: the job is to run it, so here a shell reads it.
int run_host_command(std::string_view line)
{
    int drive = dos_current_drive();
    std::string dir = std::string(1, static_cast<char>('A' + drive)) + ":" + dos_current_dir(drive);
    std::string host;
    if (!dos_to_host_path(dir, host)) {
        return report(DOS_NOT_READY, dir);
    }
    int status = child_run_host("/bin/sh", {"sh", "-c", std::string(line)}, host.c_str(), -1);
    if (status < 0) {
        printf("Cannot run /bin/sh: %s\n", strerror(errno));
        return INTERPRETER_FAILED;
    }
    return status;
}

int run_parsed(const InterpreterLine& p)
{
    switch (p.kind) {
    case InterpreterLine::Kind::NOTHING: return 0;
    case InterpreterLine::Kind::DRIVE: return change_drive(p.name[0]);
    case InterpreterLine::Kind::REFUSED: return say(p.refusal.c_str());
    case InterpreterLine::Kind::BUILTIN:
        return command_named(p.name)->run(Arguments{p.rest, p.words});
    case InterpreterLine::Kind::HOST: return run_host_command(p.rest);
    }
    return INTERPRETER_FAILED;
}

// One line, its redirections already in force.
int run_line(std::string_view line)
{
    InterpreterLine p;
    parse_command(line, p);
    return run_parsed(p);
}

} // namespace

bool interpreter_parse(const char* line, InterpreterLine& parsed)
{
    parsed = {};
    std::string text = line;
    if (!take_redirections(text, parsed)) {
        return false;
    }
    parse_command(text, parsed);
    return true;
}

int interpreter_run(const char* line)
{
    InterpreterLine parsed;
    if (!interpreter_parse(line, parsed)) {
        return say("Syntax error");
    }
    Streams streams;
    if (redirect(parsed, streams) != 0) {
        return INTERPRETER_FAILED;
    }
    return restore(streams, run_parsed(parsed));
}

} // namespace fh
