// The host's side of the link: lays out the table and everything it points
// to in a new arena, with defaults a user (or a test) can override.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fh {

constexpr int HOST_LINE_LENGTH = 255;
constexpr int HOST_MIN_SHEET_LINES = 200;
// What fits in conventional memory with room for the rest of the link.
constexpr int HOST_MAX_SHEET_LINES = 4000;

struct HostOptions {
    std::vector<std::string> words;                   // written into the activated line
    std::vector<std::pair<char, std::string>> drives; // letter, host directory
    std::string cwd_dos;                              // data_path; "" = the working directory
    std::vector<std::string> sheet;                   // sheet lines (CP437 text)
    int line = 1;                                     // the activated line
    int first_line = 1;                               // sheet line on the window's top row
    int rows = 23;                                    // window_rows
    int64_t clock_offset_ns = 0;
    bool stepped_clock = false; // the clock moves only by the run's waits
    int tutor_mode = 0;         // 1 records into tutor_file, 2 plays it
    std::string tutor_file;     // a host path
    int32_t tutor_position = 0;
    int tutor_delay = 0;
    int tutor_display = 0;
    std::vector<std::pair<std::string, std::string>> params;
    int spec_limit = 100;
    int spec_size = 2000;
    std::vector<uint8_t> colour_table; // 256 attributes, or empty for ours
    std::string program_dir;           // mounted as S:, system_path
    std::string state_dir;             // mounted as E:, edisk
    std::string temp_dir;              // mounted as T:, temp_path
    bool headless = true;
    int script_fd = -1;
    std::string title = "TAVIK 61B";
};

struct HostArena {
    int fd = -1;
    std::string link_text;
};

// Builds the arena; false with `error` set when the options do not fit.
bool host_arena_build(const HostOptions& options, HostArena& arena, std::string& error);
// The readable default attribute of colour code `code`.
uint8_t host_default_colour(int code);

} // namespace fh
