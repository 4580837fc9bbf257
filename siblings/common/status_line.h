// The status row of a sibling program: what it says about the place in the
// file stays whole, and the file's path gives way to it.
#pragma once
#include <cstddef>
#include <string>

namespace fh {

// `path` within `width` characters: whole when it fits, else its end (the
// file's name first of all) behind "...".
std::string path_within(const std::string& path, size_t width);
// Whether path_within(path, width) shows the file's name whole.
bool keeps_name(const std::string& path, size_t width);
// The room " PATH REST" leaves the path in a row of `width` characters.
size_t path_room(const std::string& rest, size_t width);
// " PATH REST" within `width` characters: the path whole and padded to
// `path_width` where the row has room for that, else shortened by
// path_within; `rest` is cut at the row's end only when not even an empty
// path leaves it room.
std::string status_text(const std::string& path, size_t path_width, const std::string& rest,
                        size_t width);

} // namespace fh
