// DOS file handles over the drive map: open, read, seek, write, close.
#pragma once
#include <cstddef>
#include <cstdint>

namespace fh {

// Opens an existing regular file of a full DOS path for reading; a handle
// (0 or more) or -1. Never blocks: FIFOs, devices and directories are refused.
int dos_open_read(const char* dos_path);
// Reads up to `length` bytes; the number read, 0 at the end, -1 on error.
long dos_read(int handle, void* buffer, size_t length);
// Moves to byte `offset` from the start; false on error.
bool dos_seek(int handle, int64_t offset);
void dos_close(int handle);

} // namespace fh
