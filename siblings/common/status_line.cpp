/*
 * Lays out the status row by reserving the trailing text's room first, then fitting the path into
 * what remains.
 */
#include "siblings/common/status_line.h"

#include <algorithm>

namespace fh {
namespace {

constexpr char ELLIPSIS[] = "...";
constexpr size_t ELLIPSIS_LENGTH = sizeof ELLIPSIS - 1;

} // namespace

std::string path_within(const std::string& path, size_t width)
{
    if (path.size() <= width) {
        return path;
    }
    if (width <= ELLIPSIS_LENGTH) {
        return path.substr(path.size() - width);
    }
    return ELLIPSIS + path.substr(path.size() - (width - ELLIPSIS_LENGTH));
}

bool keeps_name(const std::string& path, size_t width)
{
    // Without a separator, npos + 1 wraps to 0, so the whole path counts as the name.
    size_t name = path.size() - (path.find_last_of("\\:") + 1);
    // "C:\A\B.TXT" needs min(10, 5 + 3) = 8.
    return width >= std::min(path.size(), name + ELLIPSIS_LENGTH);
}

size_t path_room(const std::string& rest, size_t width)
{
    // A blank before the path and one after it.
    size_t taken = rest.size() + 2;
    // The sizes are unsigned: subtracting unchecked would wrap to a huge room.
    return width > taken ? width - taken : 0;
}

std::string status_text(const std::string& path, size_t path_width, const std::string& rest,
                        size_t width)
{
    size_t room = path_room(rest, width);
    std::string shown = path_within(path, room);
    // Padding stops at `room`, so it never pushes `rest` off the row.
    shown.resize(std::max(shown.size(), std::min(path_width, room)), ' ');
    std::string text = " " + shown + " " + rest;
    text.resize(std::min(text.size(), width));
    return text;
}

} // namespace fh
