#include "siblings/listers/zip_listing.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include <zip.h>

#include "platform/child.h"

namespace fh {
namespace {

constexpr const char* UNZIP = "/usr/bin/unzip";

// unzip's method names as PKUNZIP wrote them; the others are kept.
std::string pkunzip_method(const std::string& unzip_method)
{
    if (unzip_method.size() == 6 && unzip_method.compare(0, 5, "Defl:") == 0) {
        return "Deflat" + unzip_method.substr(5);
    }
    return unzip_method;
}

// The next blank-separated word of `line` from `at`, which moves past it.
std::string_view word(std::string_view line, size_t& at)
{
    at = line.find_first_not_of(' ', at);
    if (at == std::string_view::npos) {
        at = line.size();
        return {};
    }
    size_t end = std::min(line.find(' ', at), line.size());
    std::string_view w = line.substr(at, end - at);
    at = end;
    return w;
}

bool to_number(std::string_view text, uint64_t& value, int base = 10)
{
    if (text.empty()) {
        return false;
    }
    std::string copy(text);
    char* end = nullptr;
    value = std::strtoull(copy.c_str(), &end, base);
    return *end == '\0' && copy[0] != '-';
}

// One entry line of unzip -v: length, method, size, ratio, date
// (YYYY-MM-DD), time (HH:MM), CRC, then two blanks and the name.
bool parse_entry(std::string_view line, ArchiveEntry& e)
{
    size_t at = 0;
    std::string_view length = word(line, at), method = word(line, at), size = word(line, at);
    word(line, at); // the ratio, which the listing works out itself
    std::string_view date = word(line, at), time = word(line, at), crc = word(line, at);
    uint64_t crc_value = 0;
    if (!to_number(length, e.size) || method.empty() || !to_number(size, e.packed) ||
        !to_number(crc, crc_value, 16) || crc.size() != 8 ||
        sscanf(std::string(date).c_str(), "%4d-%2d-%2d", &e.year, &e.month, &e.day) != 3 ||
        sscanf(std::string(time).c_str(), "%2d:%2d", &e.hour, &e.minute) != 2 ||
        line.compare(at, 2, "  ") != 0) {
        return false;
    }
    e.method = pkunzip_method(std::string(method));
    e.crc = static_cast<uint32_t>(crc_value);
    e.name = std::string(line.substr(at + 2));
    return true;
}

bool starts_with(std::string_view line, std::string_view prefix)
{
    return line.substr(0, prefix.size()) == prefix;
}

std::vector<std::string_view> lines_of(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = std::min(text.find('\n'), text.size());
        lines.push_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

// A message of unzip's with the host path put back as the user gave it.
std::string message_line(std::string_view line, const std::string& host_path,
                         const std::string& shown)
{
    std::string text = utf8_listing_text(std::string(line));
    std::string host = utf8_listing_text(host_path);
    for (size_t at = text.find(host); !host.empty() && at != std::string::npos;
         at = text.find(host, at + shown.size())) {
        text.replace(at, host.size(), shown);
    }
    return text;
}

// Takes unzip's standard output apart: the comment between the Archive:
// line and the column heads, the entries between the rules, and any other
// line (a warning) as a message.
void read_unzip_listing(std::string_view output, const std::string& host_path,
                        ArchiveListing& listing)
{
    enum { BEFORE, COMMENT, ENTRIES, TOTALS, AFTER } part = BEFORE;

    for (std::string_view line : lines_of(output)) {
        ArchiveEntry e;
        if (part == BEFORE && starts_with(line, "Archive:  ")) {
            part = COMMENT;
        } else if (part == COMMENT && starts_with(line, " Length   Method")) {
            continue;
        } else if (part == COMMENT && starts_with(line, "--------  ------")) {
            part = ENTRIES;
        } else if (part == COMMENT) {
            listing.comment.push_back(utf8_listing_text(std::string(line)));
        } else if (part == ENTRIES && starts_with(line, "--------  ")) {
            part = TOTALS;
        } else if (part == TOTALS) {
            part = AFTER;
        } else if (part == ENTRIES && parse_entry(line, e)) {
            listing.entries.push_back(std::move(e));
        } else if (!line.empty()) {
            listing.messages.push_back(message_line(line, host_path, listing.archive));
        }
    }
}

struct ZipClose {
    void operator()(zip_t* archive) const
    {
        zip_discard(archive);
    }
};

// The names as the archive says they are encoded: UTF-8 where an entry's
// flag says so, code page 437 otherwise (libzip's strict reading). They
// replace the names unzip printed, which it passes through or recodes
// depending on the system that made the entry, only when the central
// directory lists the same entries.
void take_names(const std::string& host_path, ArchiveListing& listing)
{
    int error = 0;
    std::unique_ptr<zip_t, ZipClose> archive(zip_open(host_path.c_str(), ZIP_RDONLY, &error));
    if (archive == nullptr ||
        zip_get_num_entries(archive.get(), 0) != static_cast<zip_int64_t>(listing.entries.size())) {
        for (ArchiveEntry& e : listing.entries) {
            e.name = cp437_listing_text(e.name);
        }
        return;
    }
    for (size_t i = 0; i < listing.entries.size(); ++i) {
        const char* name = zip_get_name(archive.get(), i, ZIP_FL_ENC_STRICT);
        std::string text = name != nullptr ? utf8_listing_text(name)
                                           : cp437_listing_text(listing.entries[i].name);
        for (char& c : text) {
            if (c == '/') {
                c = '\\';
            }
        }
        listing.entries[i].name = std::move(text);
    }
}

} // namespace

bool list_zip(const std::string& host_path, ArchiveListing& listing)
{
    // unzip would take a path beginning with '-' as options, and it has no
    // "--"; its UNZIP variable could change what it lists.
    std::string argument = host_path[0] == '-' ? "./" + host_path : host_path;
    unsetenv("UNZIP");
    unsetenv("UNZIPOPT");
    setenv("LC_ALL", "C", 1);
    std::string output, errors;
    int status = child_capture_host(UNZIP, {UNZIP, "-v", argument}, output, errors);
    if (status < 0) {
        listing.messages.push_back("PKUNZIP: " + std::string(UNZIP) + " could not be started");
        return false;
    }
    read_unzip_listing(output, argument, listing);
    for (std::string_view line : lines_of(errors)) {
        listing.messages.push_back(message_line(line, argument, listing.archive));
    }
    take_names(host_path, listing);
    return status == 0 && listing.messages.empty();
}

} // namespace fh
