// Key scripts come from the user's --keys and --keys-file texts, so the
// parser must take any bytes, and plain typing must come through unchanged.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string bytes, error;
    bool parsed = fh::key_script_parse(text, bytes, error);
    if (!parsed && error.empty()) {
        abort(); // tavik would refuse the script without saying why
    }
    bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return c >= ' ' && c <= '~' && c != '<';
    });
    if (plain && (!parsed || bytes != text)) {
        abort();
    }
    return 0;
}
