// A drovo file from outside, turned into text as the tutor program does:
// its keys, its member list and its first member. The text holds only
// lines ended by CR LF with no other control byte, whatever the keys, the
// names or the directory say. The command split gives back what it split.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "viewers/drovo_text.h"
#include "viewers/drovo_directory.h"

namespace {

// Names as the host gives them, with a blank for "the character itself"
// and one with control bytes that must never come through.
const char* fuzz_key_name(int code)
{
    switch (code) {
    case 13: return "Enter";
    case 180: return "F3";
    case 7: return "Bad\r\nName";
    case 0: return "";
    default: return code < 32 ? "Ctrl" : " ";
    }
}

void check_text(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        bool line_end = (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ||
                        (c == '\n' && i > 0 && text[i - 1] == '\r');
        if ((c < ' ' && !line_end) || c == 127) {
            abort();
        }
    }
    if (!text.empty() && !text.ends_with("\r\n")) {
        abort();
    }
}

void check_split(std::string_view argument)
{
    fh::KplayRequest request;
    if (!fh::kplay_split_command(argument, request)) {
        return;
    }
    std::string again = request.drovo + (request.has_member ? "-" + request.member : "") + "," +
                        request.output;
    if (again != argument || request.output.find(',') != std::string::npos) {
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view file(reinterpret_cast<const char*>(data), size);
    fh::KplayRequest request{"C:\\X.TUT", "", "T:\\FH.TMP", false};
    std::string text;
    fh::kplay_text(file, request, fuzz_key_name, text);
    check_text(text);
    if (fh::drovo_is_family(file) && size >= fh::DROVO_HEAD_SIZE + fh::DROVO_RECORD_SIZE) {
        request.member = fh::drovo_member_record(file.substr(fh::DROVO_HEAD_SIZE)).name;
        request.has_member = true;
        text.clear();
        fh::kplay_text(file, request, fuzz_key_name, text);
        check_text(text);
    }
    check_split(file.substr(0, 300));
    return 0;
}
