// What a lister found in an archive and the listing it writes of it, in the
// layouts of PKUNZIP -vb and LHA l (tools/FORMATS.md, "Archive listings").
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fh {

struct ArchiveEntry {
    uint64_t size = 0;   // bytes when extracted
    uint64_t packed = 0; // bytes in the archive
    std::string method;  // as the archive's own tools name it
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    uint32_t crc = 0;
    std::string name; // code page 437, directories ending in a backslash
};

struct ArchiveListing {
    std::string archive;               // the path as the user gave it (code page 437)
    std::vector<std::string> comment;  // the archive's comment lines
    std::vector<ArchiveEntry> entries; // in the archive's order
    std::vector<std::string> messages; // what went wrong, one line each
};

enum class ListingLayout { PKUNZIP, LHA };

// The whole listing, lines ending in CR LF as the viewer's DOS texts do.
std::string format_listing(const ArchiveListing& listing, ListingLayout layout);

// Code page 437 text with its control bytes shown as '?', so that a name
// or a message never breaks its line of the listing.
std::string cp437_listing_text(std::string text);
// UTF-8 text (a name the archive marks as UTF-8, a tool's message) as code
// page 437 for the listing; what the code page lacks is shown as '?'.
std::string utf8_listing_text(const std::string& text);

} // namespace fh
