// The link table is written by another program, so host_link_check is all
// that stands between its bytes and the module's pointers. Whatever the table
// and the geometry words hold, a link the check accepts must let the module
// follow every pointer as far as it does after take-over. The arena is a
// heap copy here: AddressSanitizer sees a read past its end, which it would
// not in the host's mapping.
//
// Input: up to 240 bytes over the table, then up to 2 bytes each over the
// values of the geometry words (as the host placed them); what the input
// leaves out stays as the host wrote it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "frame/host_link.h"
#include "frame/sheet.h"
#include "host/host_arena.h"
#include "platform/arena.h"
#include "tests/fuzz/fuzz_arena.h"

namespace {

constexpr size_t TABLE_SIZE = 60 * 4;
constexpr int GEOMETRY_SLOTS[] = {1, 2, 3, 4, 6, 10, 23};
constexpr size_t GEOMETRY_COUNT = std::size(GEOMETRY_SLOTS);

struct Pristine {
    std::string link;
    uint8_t table[TABLE_SIZE];
    uint32_t geometry_at[GEOMETRY_COUNT];
    uint8_t geometry[GEOMETRY_COUNT][2];
};
Pristine pristine;

uint32_t entry_linear(const uint8_t* table, int slot)
{
    const uint8_t* e = table + 4 * slot;
    return fh::far_to_linear(static_cast<uint32_t>(e[0] | e[1] << 8 | e[2] << 16 | e[3] << 24));
}

// Reads the first and the last byte of an extent the check vouched for.
void touch(const void* at, size_t length)
{
    const auto* p = static_cast<const volatile uint8_t*>(at);
    (void)p[0];
    (void)p[length - 1];
}

void touch_text(const char* text)
{
    if (strlen(text) >= 256) {
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fh::HostArena arena = fh::fuzz_arena("/tmp");
    auto* copy = new uint8_t[fh::ARENA_SIZE];
    memcpy(copy, fh::arena_base(), fh::ARENA_SIZE);
    fh::arena_use(copy);
    pristine.link = arena.link_text;
    memcpy(pristine.table, fh::arena_at(fh::ARENA_HOST_START), TABLE_SIZE);
    for (size_t i = 0; i < GEOMETRY_COUNT; ++i) {
        pristine.geometry_at[i] = entry_linear(pristine.table, GEOMETRY_SLOTS[i]);
        memcpy(pristine.geometry[i], fh::arena_at(pristine.geometry_at[i]), 2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t* table = fh::arena_at(fh::ARENA_HOST_START);
    memcpy(table, pristine.table, TABLE_SIZE);
    for (size_t i = 0; i < GEOMETRY_COUNT; ++i) {
        memcpy(fh::arena_at(pristine.geometry_at[i]), pristine.geometry[i], 2);
    }
    size_t n = std::min(size, TABLE_SIZE);
    memcpy(table, data, n);
    for (size_t i = 0; i < GEOMETRY_COUNT && n < size; ++i) {
        size_t m = std::min<size_t>(size - n, 2);
        memcpy(fh::arena_at(pristine.geometry_at[i]), data + n, m);
        n += m;
    }

    const char* link = pristine.link.c_str();
    std::string error;
    if (!fh::host_link_check(link, error)) {
        if (error.empty()) {
            abort(); // the module would end without a reason
        }
        return 0;
    }
    fh::host_link_open(link); // reads the activated line and its words
    size_t lines = static_cast<size_t>(fh::sheet_lines + fh::extra_lines);
    touch(fh::sheet, lines * static_cast<size_t>(fh::line_length));
    (void)fh::shadow_line_of(static_cast<int>(lines));
    touch(fh::activate_buffer, 80);
    touch(fh::tutstack_buffer, 80);
    touch(fh::colour_table, 256);
    touch(fh::screen_memory, static_cast<size_t>(fh::window_rows + 2) * 160);
    (void)fh::cursor_shape(3);
    for (const char* text : {fh::data_path, fh::tutor_file_name, fh::system_parameters,
                             fh::temp_path, fh::system_path, fh::header_title}) {
        touch_text(text);
    }
    for (int code = 0; code < 256; ++code) {
        touch_text(fh::key_name(code));
    }
    return 0;
}
