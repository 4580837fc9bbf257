// Specifications are whatever the user typed on the sheet. For any sheet and
// any limits the host hands over, collecting them must stay inside the sheet,
// the line buffers and the text space, and leave names and values that can
// be looked up; running out of room ends in the message, not in a crash.
// The sheet and its shadow index are heap blocks of just the size the host
// link vouches for, so that AddressSanitizer sees a line read past them.
//
// Input: the specification limit (1 byte), the text space (2 bytes, little
// endian, up to 32767 as tavik allows), the line length (1 byte, taken into
// 2..255), the activated line among the lines given (1 byte), the line whose
// text stands under it as its shadow (1 byte, 0 for none), then the sheet's
// lines, separated by line feeds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "frame/host_link.h"
#include "frame/sheet_options.h"
#include "host/host_arena.h"
#include "platform/session.h"
#include "tests/fuzz/fuzz_arena.h"

namespace {

constexpr size_t HEADER = 6;

// The key that "Press any key!" waits for, for as many failures as one
// input can have.
void give_keys()
{
    int fd = memfd_create("keys", 0);
    std::string keys(1000, 'x');
    if (fd < 0 || write(fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
        abort();
    }
    fh::session_state()->script_fd = fd;
    fh::session_start();
}

void check_text(const char* text)
{
    (void)strlen(text); // within the text space, or AddressSanitizer says so
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fh::HostArena arena = fh::fuzz_arena("/tmp");
    fh::host_link_open(arena.link_text.c_str());
    give_keys();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < HEADER) {
        return 0;
    }
    fh::spec_limit = data[0];
    fh::spec_text_size = (data[1] | data[2] << 8) & 0x7FFF;
    fh::line_length = 2 + data[3] % 254;
    std::string_view rest(reinterpret_cast<const char*>(data + HEADER), size - HEADER);
    std::vector<std::string_view> texts;
    for (;;) {
        size_t end = rest.find('\n');
        texts.push_back(rest.substr(0, end));
        if (end == std::string_view::npos || texts.size() == size_t{fh::HOST_MAX_SHEET_LINES}) {
            break;
        }
        rest.remove_prefix(end + 1);
    }

    int lines = static_cast<int>(texts.size());
    auto length = static_cast<size_t>(fh::line_length);
    std::vector<char> sheet(static_cast<size_t>(lines) * length, ' ');
    for (size_t i = 0; i < texts.size(); ++i) {
        memcpy(&sheet[i * length + 1], texts[i].data(), std::min(texts[i].size(), length - 1));
    }
    int line = data[4] % lines + 1;
    std::vector<uint8_t> shadows(static_cast<size_t>(lines + 1) * 2);
    shadows[static_cast<size_t>(line) * 2] = static_cast<uint8_t>(data[5] % (lines + 1));
    fh::sheet = sheet.data();
    fh::sheet_lines = lines;
    fh::extra_lines = 0;
    fh::shadow_index = shadows.data();
    fh::session_state()->script_pos = 0;

    int count = fh::collect_specifications(line);
    if (count < 0) {
        return 0;
    }
    if (count != fh::spec_count || count > fh::spec_limit) {
        abort();
    }
    for (int i = 0; i < count; ++i) {
        check_text(fh::spec_names[i]);
        check_text(fh::spec_values[i]);
        if (fh::spec_shadows[i] != nullptr) {
            check_text(fh::spec_shadows[i]);
        }
    }
    for (const char* name : {"SORT", "", "A", count > 0 ? fh::spec_names[count - 1] : "X"}) {
        int i = fh::find_specification(name);
        if (i < -1 || i >= count) {
            abort();
        }
    }
    return 0;
}
