// A fresh arena built by the host's own code, with a key script, for tests
// that call the module's functions in-process.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "host/host_arena.h"

namespace fh {

// Prints the screen to standard error when the process ends: a death test
// that runs out of keys while a message waits shows what was on screen.
void show_screen_at_exit();

class ArenaTest : public ::testing::Test {
protected:
    ~ArenaTest() override;
    void SetUp() override;
    // Rebuilds the arena with `options` (keys and temp dir are kept) and
    // takes the link over as the module does at start-up.
    void start(HostOptions options);
    // Replaces the keys still to come with the key script `notation`
    // (as tavik --keys takes it).
    void set_keys(const std::string& notation);
    // Moves the run's clock so that it now reads `when` (UTC,
    // "YYYY-MM-DD HH:MM:SS") and runs on from there.
    void set_clock(const char* when);
    // Screen row `row` (from 1) as CP437 bytes, trailing blanks removed.
    std::string row_text(int row) const;
    // Attribute byte of the cell at (row, column).
    int cell_attr(int row, int column) const;
    // Text part of sheet line `line`, trailing blanks removed.
    std::string sheet_text(int line) const;
    // Writes `text` into sheet line `line` from column 1 (test set-up).
    void put_sheet(int line, const std::string& text);

    HostOptions options;
    HostArena arena;
    std::string temp_dir;
};

} // namespace fh
