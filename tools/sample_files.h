// Writing sample files: whole or not at all, with the dates the tests need.
#pragma once
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fhsamples {

// A failure on the file system; the message names the file.
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct WriteOptions {
    std::optional<std::time_t> mtime;
    bool read_only = false;
};

// Writes `bytes` to a temporary name beside `path` and renames it into place,
// so that a reader never sees a half-written file: on any failure the
// temporary file is removed and FileError is thrown.
void write_atomically(const std::string& path, std::string_view bytes,
                      const WriteOptions& options = {});

// Sets the modification (and access) time of a file or directory.
void set_mtime(const std::string& path, std::time_t when);

// A local time; the DOS directory entries the module reads carry local times.
std::time_t local_time(int year, int month, int day, int hour, int minute, int second);
// "YYYY-MM-DD HH:MM:SS" as a local time; nothing when the text is not one.
std::optional<std::time_t> parse_local_time(const std::string& text);

// True when an executable `name` is found along PATH.
bool program_on_path(const std::string& name);
// Runs a program found along PATH in `directory` with its output silenced;
// its exit status, or -1 when it could not be run or was killed.
int run_program(const std::string& directory, const std::vector<std::string>& argv);

} // namespace fhsamples
