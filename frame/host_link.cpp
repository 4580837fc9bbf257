/*
 * Connects the module to its host through a table of far pointers in shared memory, whose address
 * arrives as decimal text. One slot table drives the whole exchange: host_link_check validates it,
 * host_link_read loads the module's variables from it, and host_link_write_back stores the changed
 * values. The check must succeed before the others run, because they follow the addresses without
 * testing them. Buffers are used in place in the arena, while numbers are copied in and, where
 * marked, copied back.
 */
#include "frame/host_link.h"

#include <cstring>

#include "console/screen.h"
#include "frame/sheet.h"
#include "platform/arena.h"

namespace fh {

// These variables are null or 0 until host_link_read fills them. The pointers then aim into the
// arena, which owns the memory, so they must not be freed here.
char* sheet = nullptr;
int line_length = 0, sheet_lines = 0, sheet_row = 0, first_line = 0, line_count = 0;
int window_rows = 0, sheet_column = 0, first_column = 0, column_count = 0, window_columns = 0;
char* data_path = nullptr;
int tutor_mode = 0, tutor_delay = 0, tutor_display = 0, tutor_flag = 0;
char* tutor_file_name = nullptr;
int32_t tutor_position = 0;
uint8_t* shadow_index = nullptr;
int extra_lines = 0, spec_text_size = 0, spec_limit = 0, format_setting = 0;
int screen_write_mode = 0;
char* system_parameters = nullptr;
uint8_t* key_names = nullptr;
char* activate_buffer = nullptr;
char* tutstack_buffer = nullptr;
uint8_t* screen_memory = nullptr;
uint8_t* colour_table = nullptr;
int current_colour = 0, scroll_top = 0, interruptible = 0, header_highlight = 0;
char* temp_path = nullptr;
char* system_path = nullptr;
int screen_off = 0, alarm_count = 0;
char* header_title = nullptr;
uint8_t* cursor_shapes = nullptr;
std::string link_text;

namespace {

// Entries in the host's table, 4 bytes each; the indices in SLOTS must stay below this.
constexpr int LINK_SLOTS = 60;
constexpr size_t LINK_TEXT_MAX = 256;  // a path or title text with its NUL

// A POINTER entry's address is itself the value wanted; WORD and LONG entries hold the address of
// a 16-bit or 32-bit number.
enum class SlotKind { POINTER, WORD, LONG };

// What a pointer entry must provide, for the check.
enum class Extent { NONE, TEXT, BUFFER, SHEET, SHADOWS, KEY_NAMES, COLOURS, SHAPES, VIDEO };

// `kind` decides the type `variable` is cast to, so the two must agree: an int for WORD, an
// int32_t for LONG. With `back` set, the value is stored to the host again at the end.
struct Slot {
    int index;
    SlotKind kind;
    bool back;
    void* variable; // char*/uint8_t* for pointers, int or int32_t for values
    Extent extent;
};

// Slots handed back without the module using them.
struct PassThrough {
    int slot22, slot24, slot47, slot48;
};

PassThrough pass;

// No pointer entry is marked `back`: the module writes straight into the host's buffers. A change
// to a number marked false stays inside the module.
const Slot SLOTS[] = {
        {0, SlotKind::POINTER, false, &sheet, Extent::SHEET},
        {1, SlotKind::WORD, false, &line_length, Extent::NONE},
        {2, SlotKind::WORD, false, &sheet_lines, Extent::NONE},
        {3, SlotKind::WORD, true, &sheet_row, Extent::NONE},
        {4, SlotKind::WORD, true, &first_line, Extent::NONE},
        {5, SlotKind::WORD, true, &line_count, Extent::NONE},
        {6, SlotKind::WORD, true, &window_rows, Extent::NONE},
        {7, SlotKind::WORD, true, &sheet_column, Extent::NONE},
        {8, SlotKind::WORD, true, &first_column, Extent::NONE},
        {9, SlotKind::WORD, true, &column_count, Extent::NONE},
        {10, SlotKind::WORD, true, &window_columns, Extent::NONE},
        {11, SlotKind::POINTER, false, &data_path, Extent::TEXT},
        {14, SlotKind::WORD, true, &tutor_mode, Extent::NONE},
        {15, SlotKind::POINTER, false, &tutor_file_name, Extent::TEXT},
        {16, SlotKind::WORD, true, &tutor_delay, Extent::NONE},
        {17, SlotKind::WORD, true, &tutor_display, Extent::NONE},
        {18, SlotKind::WORD, true, &tutor_flag, Extent::NONE},
        {19, SlotKind::LONG, true, &tutor_position, Extent::NONE},
        {20, SlotKind::POINTER, false, &shadow_index, Extent::SHADOWS},
        {22, SlotKind::WORD, true, &pass.slot22, Extent::NONE},
        {23, SlotKind::WORD, false, &extra_lines, Extent::NONE},
        {24, SlotKind::WORD, true, &pass.slot24, Extent::NONE},
        {25, SlotKind::POINTER, false, &system_parameters, Extent::TEXT},
        {27, SlotKind::POINTER, false, &key_names, Extent::KEY_NAMES},
        {31, SlotKind::WORD, false, &spec_text_size, Extent::NONE},
        {32, SlotKind::WORD, false, &spec_limit, Extent::NONE},
        {33, SlotKind::POINTER, false, &activate_buffer, Extent::BUFFER},
        {35, SlotKind::WORD, false, &format_setting, Extent::NONE},
        {37, SlotKind::WORD, false, &screen_write_mode, Extent::NONE},
        {38, SlotKind::POINTER, false, &screen_memory, Extent::VIDEO},
        {40, SlotKind::POINTER, false, &colour_table, Extent::COLOURS},
        {41, SlotKind::POINTER, false, &tutstack_buffer, Extent::BUFFER},
        {43, SlotKind::WORD, false, &current_colour, Extent::NONE},
        {44, SlotKind::WORD, false, &scroll_top, Extent::NONE},
        {45, SlotKind::WORD, false, &interruptible, Extent::NONE},
        {46, SlotKind::WORD, false, &header_highlight, Extent::NONE},
        {47, SlotKind::WORD, true, &pass.slot47, Extent::NONE},
        {48, SlotKind::WORD, true, &pass.slot48, Extent::NONE},
        {49, SlotKind::POINTER, false, &temp_path, Extent::TEXT},
        {54, SlotKind::POINTER, false, &system_path, Extent::TEXT},
        {56, SlotKind::WORD, false, &screen_off, Extent::NONE},
        {57, SlotKind::WORD, true, &alarm_count, Extent::NONE},
        {58, SlotKind::POINTER, false, &header_title, Extent::TEXT},
        {59, SlotKind::POINTER, false, &cursor_shapes, Extent::SHAPES},
};

// Bytes are joined low byte first, so the result does not depend on alignment or on the byte order
// of the processor: 34 12 gives 0x1234.
uint16_t load16(uint32_t linear)
{
    const uint8_t* p = arena_at(linear);
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t load32(uint32_t linear)
{
    return load16(linear) | static_cast<uint32_t>(load16(linear + 2)) << 16;
}

// Only the low 16 bits are kept: -1 is stored as FF FF, and 70000 would come back as 4464.
void store16(uint32_t linear, int value)
{
    uint8_t* p = arena_at(linear);
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

// Linear address held by table entry `index`.
uint32_t entry_address(uint32_t table, int index)
{
    return far_to_linear(load32(table + 4 * static_cast<uint32_t>(index)));
}

size_t slot_size(SlotKind kind)
{
    return kind == SlotKind::LONG ? 4 : kind == SlotKind::WORD ? 2 : 1;
}

// Tests each byte's place before reading it, so a text close to the end of the arena passes if its
// NUL still lies inside. `max` counts the NUL: with 256, the longest text has 255 characters.
bool text_fits(uint32_t at, size_t max)
{
    for (size_t i = 0; i < max && arena_contains(at, i + 1); ++i) {
        if (*arena_at(at + static_cast<uint32_t>(i)) == 0) {
            return true;
        }
    }
    return false;
}

// Word values as the check reads them, before any module variable is set.
struct Geometry {
    int line_length, sheet_lines, extra_lines, window_rows;
};

// Needs a geometry that geometry_error has accepted: a negative line count would turn into a huge
// size in the cast below.
bool extent_fits(Extent extent, uint32_t at, const Geometry& g)
{
    size_t lines = static_cast<size_t>(g.sheet_lines + g.extra_lines);
    switch (extent) {
    case Extent::NONE: return arena_contains(at, 1);
    case Extent::TEXT: return text_fits(at, LINK_TEXT_MAX);
    case Extent::BUFFER: return arena_contains(at, LINK_BUFFER_SIZE);
    case Extent::SHEET: return arena_contains(at, lines * static_cast<size_t>(g.line_length));
    // Line numbers start at 1 and index the shadow words directly, so word 0 exists as well: 100
    // lines need 202 bytes.
    case Extent::SHADOWS: return arena_contains(at, (lines + 1) * 2);
    case Extent::COLOURS: return arena_contains(at, 256);
    case Extent::SHAPES: return arena_contains(at, 8);
    // 80 columns of 2 bytes make 160 bytes a row; with 21 window rows, 23 rows or 3680 bytes must
    // fit.
    case Extent::VIDEO: return arena_contains(at, static_cast<size_t>(g.window_rows + 2) * 160);
    case Extent::KEY_NAMES:
        if (!arena_contains(at, 256 * 4)) {
            return false;
        }
        for (uint32_t code = 0; code < 256; ++code) {
            // A zero far pointer means a key without a name and is accepted; key_name returns ""
            // for it.
            uint32_t far = load32(at + 4 * code);
            if (far != 0 && !text_fits(far_to_linear(far), LINK_TEXT_MAX)) {
                return false;
            }
        }
        return true;
    }
    return false;
}

// Follows the entry's address without a test, so the value entries must have been checked already.
// The word is signed: FF FF reads as -1.
int16_t word_at(uint32_t table, int index)
{
    return static_cast<int16_t>(load16(entry_address(table, index)));
}

// Fills `g` and returns the first complaint, or an empty string when the numbers agree with each
// other.
std::string geometry_error(uint32_t table, Geometry& g)
{
    g = {word_at(table, 1), word_at(table, 2), word_at(table, 23), word_at(table, 6)};
    int row = word_at(table, 3);
    int first = word_at(table, 4);
    int columns = word_at(table, 10);
    if (g.line_length < 2 || g.line_length > 255) {
        return "line length " + std::to_string(g.line_length) + " is outside 2..255";
    }
    if (g.sheet_lines < 1 || g.extra_lines < 0) {
        return "the sheet has no lines";
    }
    if (g.window_rows < 3 || g.window_rows + 2 > ARENA_VIDEO_MAX_ROWS) {
        return "window rows " + std::to_string(g.window_rows) + " do not fit the screen";
    }
    // Eight screen columns are kept besides the window, so it can be 72 wide at most.
    if (columns < 1 || columns + 8 > 80) {
        return "window columns " + std::to_string(columns) + " do not fit 80 screen columns";
    }
    // Row 1 of the window shows line `first`: with first 41 and row 5 the activated line is 45,
    // the line host_link_open reads.
    if (row < 1 || row > g.window_rows || first < 1 ||
        first + row - 1 > g.sheet_lines + g.extra_lines) {
        return "the activated line is outside the sheet";
    }
    return "";
}

} // namespace

// Arithmetic wraps at 32 bits, so a host that prints the address as a signed number gets the same
// bits back: "-1" gives 0xFFFFFFFF. Reading stops at the first character that is not a digit.
uint32_t link_address(const char* text)
{
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    uint32_t value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + static_cast<uint32_t>(*text++ - '0');
    }
    return negative ? 0u - value : value;
}

// The stages build on each other: the text, the table, the value entries, the geometry read
// through them, and last the buffers sized by that geometry. The module's variables stay
// untouched, and `error` is empty on success.
bool host_link_check(const char* text, std::string& error)
{
    // Skips the same blanks and sign as link_address; ten digits are enough for any 32-bit number.
    const char* p = text + strspn(text, " \t");
    p += (*p == '-' || *p == '+');
    size_t digits = strspn(p, "0123456789");
    if (digits == 0 || digits > 10) {
        error = "the link text \"" + std::string(text) + "\" is not a host link address";
        return false;
    }
    uint32_t table = far_to_linear(link_address(text));
    if (!arena_contains(table, LINK_SLOTS * 4)) {
        error = "the host link table lies outside the shared memory";
        return false;
    }
    // Value entries come first because geometry_error loads numbers through them.
    for (const Slot& s : SLOTS) {
        if (s.kind != SlotKind::POINTER &&
            !arena_contains(entry_address(table, s.index), slot_size(s.kind))) {
            error = "host link entry " + std::to_string(s.index) +
                    " lies outside the shared memory";
            return false;
        }
    }
    Geometry g{};
    error = geometry_error(table, g);
    if (!error.empty()) {
        error = "the host link is inconsistent: " + error;
        return false;
    }
    for (const Slot& s : SLOTS) {
        if (s.kind == SlotKind::POINTER &&
            !extent_fits(s.extent, entry_address(table, s.index), g)) {
            error = "host link entry " + std::to_string(s.index) +
                    " points outside the shared memory";
            return false;
        }
    }
    return true;
}

// Expects a text that host_link_check has accepted. WORD values are sign-extended into int, so
// 0xFFFF arrives as -1.
void host_link_read(const char* text)
{
    uint32_t table = far_to_linear(link_address(text));
    for (const Slot& s : SLOTS) {
        uint32_t at = entry_address(table, s.index);
        switch (s.kind) {
        case SlotKind::POINTER: *static_cast<uint8_t**>(s.variable) = arena_at(at); break;
        case SlotKind::WORD:
            *static_cast<int*>(s.variable) = static_cast<int16_t>(load16(at));
            break;
        case SlotKind::LONG:
            *static_cast<int32_t*>(s.variable) = static_cast<int32_t>(load32(at));
            break;
        }
    }
}

// The link must be read first, since first_line and sheet_row choose the sheet line fetched here.
void host_link_open(const char* text)
{
    host_link_read(text);
    memset(blank_line, ' ', sizeof blank_line - 1);
    blank_line[sizeof blank_line - 1] = '\0';
    read_sheet_line(activated_line_text, first_line + sheet_row - 1);
    split_command_words();
}

// Finds the table again from `text`, which must be the one given to host_link_read, or the values
// would go to other addresses.
void host_link_write_back(const char* text)
{
    uint32_t table = far_to_linear(link_address(text));
    for (const Slot& s : SLOTS) {
        if (!s.back) {
            continue;
        }
        uint32_t at = entry_address(table, s.index);
        if (s.kind == SlotKind::LONG) {
            auto value = static_cast<uint32_t>(*static_cast<int32_t*>(s.variable));
            // The low word goes first, matching load32.
            store16(at, static_cast<int>(value & 0xFFFF));
            store16(at + 2, static_cast<int>(value >> 16));
        } else {
            store16(at, *static_cast<int*>(s.variable));
        }
    }
}

// `line` may run from 0 to sheet_lines + extra_lines, the range the SHADOWS check covers.
int shadow_line_of(int line)
{
    return shadow_index[line * 2] | shadow_index[line * 2 + 1] << 8;
}

// Only the low byte of `code` counts: 0x13B finds the name of 0x3B. The text returned lies in the
// arena and belongs to the host.
const char* key_name(int code)
{
    const uint8_t* p = key_names + 4 * (code & 0xFF);
    uint32_t far = static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
    return far == 0 ? "" : reinterpret_cast<const char*>(arena_at(far_to_linear(far)));
}

// `index` runs from 0 to 3: the SHAPES check covers 8 bytes, 2 for each shape.
int cursor_shape(int index)
{
    return cursor_shapes[index * 2] | cursor_shapes[index * 2 + 1] << 8;
}

} // namespace fh
