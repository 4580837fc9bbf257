/*
 * Vets a DOS path in stages before opening it, each failure giving its own message, a key wait and
 * -1.
 */
#include "siblings/common/sibling_file.h"

#include "frame/module_main.h"
#include "platform/dos_files.h"

namespace fh {

int sibling_open_file(const char* dos_path, int64_t& size)
{
    uint8_t attributes = 0;
    if (dos_get_attributes(dos_path, attributes) != DOS_OK) {
        message_wait_key(" File %s not found!", dos_path);
        return -1;
    }
    if ((attributes & DOS_DIRECTORY) != 0) {
        message_wait_key(" %s is a directory, not a file!", dos_path);
        return -1;
    }
    // A search lists regular files alone, and the open takes nothing else.
    DosFound found{};
    int handle = -1;
    // The search runs first, so when it fails nothing is opened; size is written only once both
    // have succeeded.
    if (dos_find_one(dos_path, DOS_SEARCH_ALL, found) != DOS_OK ||
        (handle = dos_open_read(dos_path)) < 0) {
        message_wait_key(" %s is no file to read (a pipe, a device, no access)!", dos_path);
        return -1;
    }
    size = found.size;
    return handle;
}

} // namespace fh
