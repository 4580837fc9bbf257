// DOS devices and the places that output to a DOS name goes. NUL discards,
// CON is the console, and the printers and serial ports go where the host
// mapped them: TAVIK_DEVICE_LPT1=FILE appends to a host file,
// TAVIK_DEVICE_LPT1=|COMMAND pipes to a print command; a port the host
// mapped to nothing is not ready. PRN is LPT1 and AUX is COM1, as in DOS.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace fh {

// Followed by LPT1-3 or COM1-4: the environment variable of a mapping.
constexpr const char* DEVICE_ENV_PREFIX = "TAVIK_DEVICE_";

// The device a DOS name or path names, in any directory, with or without an
// extension or colon: "NUL", "CON", "LPT1"-"LPT3" or "COM1"-"COM4" (PRN
// gives LPT1, AUX COM1); "" for a file name.
std::string device_of(std::string_view path);

// An open place for output: a file, a device, or the pipe of a print command.
struct DosOutput {
    int fd = -1;
    pid_t command = -1; // the print command reading the pipe, or -1
};

// Opens the file or device `dos_path` for output: a file is replaced, or
// appended to with `append`; a device is always appended to. DOS_OK, or an
// error code with errno set (a read-only file, a directory or anything but a
// regular file is refused, a port mapped to nothing is DOS_NOT_READY).
int dos_output_open(const char* dos_path, bool append, DosOutput& out);
// Writes all of `data`; DOS_OK, DOS_DISK_FULL or DOS_WRITE_FAULT.
int dos_output_write(DosOutput& out, const void* data, size_t size);
// Closes it, waiting for a print command; DOS_OK, or an error code when the
// last data could not be written or the print command failed.
int dos_output_close(DosOutput& out);
// Opens the file or device `dos_path` for input (NUL reads as empty, CON is
// the console; a printer or port cannot be read); DOS_OK with the
// descriptor in `fd`, or an error code.
int dos_input_open(const char* dos_path, int& fd);

} // namespace fh
