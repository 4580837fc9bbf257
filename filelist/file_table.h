// The file table of the current selection: reading a directory into it, the
// counters the screen and the commands use, and the page index.
#pragma once
#include <cstdint>

namespace fh {

constexpr uint8_t FE_GROUPED = 0x01;
constexpr uint8_t FE_MARKED = 0x02;
constexpr uint8_t FE_DELETED = 0x04;

constexpr uint8_t DOS_ATTR_READ_ONLY = 0x01;
constexpr uint8_t DOS_ATTR_HIDDEN = 0x02;
constexpr uint8_t DOS_ATTR_SYSTEM = 0x04;
constexpr uint8_t DOS_ATTR_DIRECTORY = 0x10;
constexpr uint8_t DOS_ATTR_ARCHIVE = 0x20;

// file_type codes: what showing the entry does.
constexpr int FT_DIRECTORY = 0;
constexpr int FT_TEXT = 1;
constexpr int FT_DATA = 2;
constexpr int FT_GRAPHICS = 3;
constexpr int FT_ZIP = 4;
constexpr int FT_LZH = 5;
constexpr int FT_MATRIX = 6;
constexpr int FT_DROVO = 7;

// One file or directory found.
struct FileEntry {
    uint16_t search_order;
    char name[13];
    uint8_t attrib;
    int64_t size;           // true size: DOS's 32 bits cannot show today's files
    uint16_t year;          // years since 1900
    uint16_t month, day, hour, minute, second;
    uint8_t flags;
    int16_t file_type;
    char* summary;          // owned, at least one character
    int16_t group_key;
    char* directory;        // owned; Where results only, else null
    FileEntry* next;        // while entries are collected
};

} // namespace fh
