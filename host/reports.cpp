/*
 * Turns what a module left in the shared arena into text. Sheet, state and path reports start from
 * `link_text`, a decimal far pointer to a table of far pointers; `entry` follows one slot of it,
 * and `word`, `text` or `read32` takes the value there. Screen reports bypass the link and read
 * the video cells directly. Nothing is cached, so the arena must still be mapped at each call.
 */
#include "host/reports.h"

#include <cstdio>
#include <cstring>

#include "platform/arena.h"
#include "platform/bios.h"
#include "platform/cp437.h"

namespace fh {
namespace {

// `slot` indexes the link's pointer table; `is_long` selects a signed 32-bit read instead of a
// signed 16-bit one.
struct BackValue {
    int slot;
    const char* name;
    bool is_long;
};

constexpr BackValue BACK_VALUES[] = {
        {3, "sheet_row", false},      {4, "first_line", false},      {5, "line_count", false},
        {6, "window_rows", false},    {7, "sheet_column", false},    {8, "first_column", false},
        {9, "column_count", false},   {10, "window_columns", false}, {14, "tutor_mode", false},
        {16, "tutor_delay", false},   {17, "tutor_display", false},  {18, "tutor_flag", false},
        {19, "tutor_position", true}, {22, "slot_22", false},        {24, "slot_24", false},
        {47, "slot_47", false},       {48, "slot_48", false},        {57, "alarm_count", false},
};

// Assembles the bytes lowest first, so 78 56 34 12 reads as 0x12345678 and `linear` needs no
// alignment.
uint32_t read32(uint32_t linear)
{
    const uint8_t* p = arena_at(linear);
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
}

// Table and value are both far pointers, so each is made linear before use. Pointers take four
// bytes: slot 3 is read at table + 12.
uint32_t entry(const std::string& link_text, int slot)
{
    uint32_t table = far_to_linear(static_cast<uint32_t>(std::stol(link_text)));
    return far_to_linear(read32(table + 4 * static_cast<uint32_t>(slot)));
}

// The cast restores the sign: bytes FF FF give -1, not 65535.
int word(const std::string& link_text, int slot)
{
    const uint8_t* p = arena_at(entry(link_text, slot));
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

// Copies up to the first zero byte, so the buffer must hold one.
std::string text(const std::string& link_text, int slot)
{
    return reinterpret_cast<const char*>(arena_at(entry(link_text, slot)));
}

} // namespace

int report_screen_rows()
{
    return video_rows();
}

std::string report_screen_row(int row)
{
    // Rows count from 1, and a cell is a character byte followed by its attribute byte; with 80
    // columns, row 2 starts at byte 160.
    const uint8_t* cells = video_cells() + (row - 1) * VIDEO_COLUMNS * 2;
    std::string bytes;
    for (int c = 0; c < VIDEO_COLUMNS; ++c) {
        bytes += static_cast<char>(cells[c * 2]);
    }
    return cp437_to_utf8(bytes);
}

std::string report_attribute_row(int row)
{
    const uint8_t* cells = video_cells() + (row - 1) * VIDEO_COLUMNS * 2;
    std::string hex;
    char pair[3];
    for (int c = 0; c < VIDEO_COLUMNS; ++c) {
        snprintf(pair, sizeof pair, "%02x", cells[c * 2 + 1]);
        hex += pair;
    }
    return hex;
}

std::string report_sheet(const std::string& link_text)
{
    int length = word(link_text, 1);
    // The line count is the sum of two slots.
    int lines = word(link_text, 2) + word(link_text, 23);
    const char* sheet = reinterpret_cast<const char*>(arena_at(entry(link_text, 0)));
    std::string out;
    for (int n = 0; n < lines; ++n) {
        // Each line's first byte is not text and is skipped, leaving `length - 1` characters.
        std::string line(sheet + static_cast<long>(n) * length + 1,
                         static_cast<size_t>(length - 1));
        // On an all-blank line the search gives npos, which plus 1 wraps to 0, so the whole line
        // is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        out += cp437_to_utf8(line) + "\n";
    }
    return out;
}

std::string report_state(const std::string& link_text)
{
    std::string out;
    for (const BackValue& v : BACK_VALUES) {
        long value = v.is_long ? static_cast<int32_t>(read32(entry(link_text, v.slot)))
                               : word(link_text, v.slot);
        out += std::string(v.name) + "=" + std::to_string(value) + "\n";
    }
    out += "data_path=" + cp437_to_utf8(text(link_text, 11)) + "\n";
    out += "activate_buffer=" + cp437_to_utf8(text(link_text, 33)) + "\n";
    out += "tutstack_buffer=" + cp437_to_utf8(text(link_text, 41)) + "\n";
    return out;
}

std::string report_data_path(const std::string& link_text)
{
    return text(link_text, 11);
}

} // namespace fh
