#include "fileops/copy_move.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "frame/host_link.h"
#include "frame/module_main.h"
#include "frame/sheet.h"
#include "platform/dos_names.h"

namespace fh {

char resolved_path[64];
char path_drive[3];
char path_dir[64];
char path_name[9];
char path_ext[5];

int resolve_path(const char* text)
{
    char w[256];
    snprintf(w, sizeof w, "%s", text);
    upcase_name(w);
    std::string path = w;
    bool wild = path.find_first_of("*?") != std::string::npos;
    bool dotted = path.find('.') != std::string::npos;
    if (path.find(':') != std::string::npos) {
        if (path.size() == 2) {
            path += "*.*";
        }
    } else if (!path.empty() && path[0] == '\\') {
        path = std::string(1, data_path[0]) + ":" + path;
    } else {
        path = data_path + path;
    }
    if (wild && !dotted) {
        path += ".*";
    }
    std::string full;
    if (dos_full_path(path, full) != DOS_OK) {
        hard_error = 0;
        message_wait_key(" Bad path or device not ready! (%s)", text);
        return -1;
    }
    size_t slash = full.rfind('\\');
    std::string file = full.substr(slash + 1);
    size_t dot = file.find('.');
    snprintf(resolved_path, sizeof resolved_path, "%s", full.c_str());
    snprintf(path_drive, sizeof path_drive, "%.2s", full.c_str());
    snprintf(path_dir, sizeof path_dir, "%s", full.substr(2, slash - 1).c_str());
    snprintf(path_name, sizeof path_name, "%s", file.substr(0, dot).c_str());
    snprintf(path_ext, sizeof path_ext, "%s", dot == std::string::npos ? "" : file.substr(dot).c_str());
    if (path_ext[0] == '\0' && path_name[0] != '\0') {
        std::string dir = std::string(path_dir) + path_name + "\\";
        snprintf(path_dir, sizeof path_dir, "%s", dir.c_str());
        path_name[0] = '\0';
    }
    return 1;
}

int is_device_name(const char* text)
{
    char w[8];
    if (strlen(text) > 5) {
        return 0;
    }
    snprintf(w, sizeof w, "%s", text);
    upcase_name(w);
    static const char* const DEVICES[] = {"LPT1", "LPT2", "LPT3", "COM1", "COM2", "COM3", "COM4"};
    for (const char* d : DEVICES) {
        if (strncmp(w, d, 4) == 0 && (w[4] == '\0' || (w[4] == ':' && w[5] == '\0'))) {
            return 1;
        }
    }
    return 0;
}

} // namespace fh
