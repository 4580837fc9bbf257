// The state every program of a run shares beside the BIOS data area, and the
// choice of faces (terminal or headless, keyboard or key script) made once at
// start-up.
#pragma once
#include <cstdint>

namespace fh {

constexpr uint32_t SESSION_MAGIC = 0x4B564154; // "TAVK"
constexpr int SESSION_DRIVES = 26;
constexpr int SESSION_MOUNT_MAX = 1024;
// Exit status of a program whose key script ran out while it waited for a key.
constexpr int SESSION_SCRIPT_DONE = 3;
// Most keyboard bytes a program that ends gives back unread.
constexpr int SESSION_GIVEN_BACK_MAX = 256;

// Lives at ARENA_PLATFORM; written by the host, read and updated by all.
struct SessionState {
    uint32_t magic;
    uint32_t headless;                             // non-zero: nothing is drawn on a terminal
    int32_t script_fd;                             // inherited key script, or -1 for the keyboard
    uint32_t script_done;                          // set when a program found the script used up
    uint64_t script_pos;                           // next byte of the script to read
    int64_t clock_offset_ns;                       // added to the real clock by every program
    int64_t stepped_clock_ns; // non-zero: the run's time, moved only by its waits
    uint8_t current_drive;                         // 0 = A:
    uint8_t screen_rows;                           // rows of the emulated screen
    char drive_made;                               // a drive the run made, not yet said, or 0
    char current_dir[SESSION_DRIVES][68];          // per drive, "\" for the root
    char mount[SESSION_DRIVES][SESSION_MOUNT_MAX]; // host directory, "" = no drive
    // A program on the emulated screen gets its keys from the process that
    // relays them (relay_pid, 0 for none). When it ends it says so
    // (keys_closing), the relay answers that it sends no more (keys_closed),
    // and the program leaves what it has not read in given_back, for the
    // program that started it: a key typed is never lost with the program
    // it went to.
    int32_t relay_pid;
    uint32_t keys_closing;
    uint32_t keys_closed;
    uint32_t given_back_count;
    uint8_t given_back[SESSION_GIVEN_BACK_MAX];
};

// The shared state, or null when the arena holds none.
SessionState* session_state();

// Picks the renderer and key source for this process; call after the arena
// is attached.
void session_start();
// Hands the terminal back, flushes and ends the process with `status`.
[[noreturn]] void session_exit(int status);
// Called with the exit status of a program of the run that has ended: when
// the key script ran out in it, the run ends here too (status 3), the screen
// as that program left it, so that the reports show where the script ran out.
void session_end_where_script_ran_out(int status);

} // namespace fh
