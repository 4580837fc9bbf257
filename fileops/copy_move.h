// Copy and move; and the resolution of typed paths that several commands use.
#pragma once

namespace fh {

// Set by the last successful resolve_path.
extern char resolved_path[64];
extern char path_drive[3];
extern char path_dir[64];
extern char path_name[9];
extern char path_ext[5];

// Turns a typed path into a full path and its parts (a name without an
// extension is a directory); 1, or -1 after a message.
int resolve_path(const char* text);
// 1 when `text` names a printer or serial port (LPT1-3, COM1-4, with or
// without a colon), else 0.
int is_device_name(const char* text);

} // namespace fh
