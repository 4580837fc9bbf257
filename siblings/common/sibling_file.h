// The file a sibling program is asked to show, opened only when it is one:
// a regular file, taken without waiting on a pipe or a device.
#pragma once
#include <cstdint>

namespace fh {

// The handle of the file at `dos_path`, with its length in `size`; -1 after
// a bottom-row message and a key when it is missing, a directory or no
// regular file to read.
int sibling_open_file(const char* dos_path, int64_t& size);

} // namespace fh
