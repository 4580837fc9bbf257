#include "siblings/datafile/data_open.h"

#include <algorithm>
#include <cstdio>

#include "console/screen.h"
#include "frame/module_main.h"
#include "siblings/common/sibling_main.h"

namespace fh {
namespace {

constexpr int STATUS_ROW = 2;
constexpr int SCREEN_COLUMNS = 80;

} // namespace

bool open_data_file(const char* dos_path, OpenDataFile& data)
{
    int64_t size = 0;
    int handle = open_shown_file(dos_path, size);
    if (handle < 0) {
        return false;
    }
    data.handle = handle;
    data.reader = [handle](uint64_t offset, char* buffer, size_t length) {
        return dos_read_at(handle, static_cast<int64_t>(offset), buffer, length);
    };
    // The size the stamp gives is the open file's own, which a search
    // before the open may have seen otherwise.
    if (!dos_file_stamp(handle, data.stamp)) {
        message_wait_key(" %s cannot be read!", dos_path);
        return false;
    }
    std::string detail;
    std::string wrong = read_data_file(data.reader, data.stamp.size, data.file, detail);
    if (!wrong.empty()) {
        // How, with its numbers, above; what, in the message below.
        char text[256];
        int length = snprintf(text, sizeof text, " %s: %s", dos_path, detail.c_str());
        clear_row(STATUS_ROW, COLOUR_HINT);
        write_at(text, std::clamp(length, 0, SCREEN_COLUMNS), COLOUR_HINT, STATUS_ROW, 1);
        message_wait_key(" %s %s!", dos_path, wrong.c_str());
        return false;
    }
    return true;
}

} // namespace fh
