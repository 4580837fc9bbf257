#include "siblings/listers/lzh_listing.h"

#include <cstdio>
#include <ctime>
#include <memory>

#include <sys/stat.h>

extern "C" {
#include <lhasa.h>
}

namespace fh {
namespace {

struct FileClose {
    void operator()(FILE* file) const
    {
        fclose(file);
    }
};

struct StreamFree {
    void operator()(LHAInputStream* stream) const
    {
        lha_input_stream_free(stream);
    }
};

struct ReaderFree {
    void operator()(LHAReader* reader) const
    {
        lha_reader_free(reader);
    }
};

// The stored name as the header holds it. liblhasa lowers the case of a
// level 0 name and changes its separators, so for levels 0 and 1, whose
// name lies at byte 22 after its length, the header's own bytes are taken;
// a level 2 or 3 header keeps path and name apart.
std::string stored_name(const LHAFileHeader& h)
{
    std::string name;
    if (h.header_level <= 1 && h.raw_data_len >= 22 && h.raw_data_len >= 22u + h.raw_data[21]) {
        name.assign(reinterpret_cast<const char*>(h.raw_data) + 22, h.raw_data[21]);
    } else {
        name = std::string(h.path != nullptr ? h.path : "") +
               (h.filename != nullptr ? h.filename : "");
    }
    for (char& c : name) {
        if (c == '/' || static_cast<unsigned char>(c) == 0xFF) {
            c = '\\';
        }
    }
    if (std::string(h.compress_method) == LHA_COMPRESS_TYPE_DIR && !name.empty() &&
        name.back() != '\\') {
        name += '\\';
    }
    return name;
}

ArchiveEntry entry_of(const LHAFileHeader& h)
{
    ArchiveEntry e;
    e.size = h.length;
    e.packed = h.compressed_length;
    e.method = h.compress_method;
    e.crc = h.crc;
    // An archive's times are the local times of DOS; liblhasa made them
    // host times as local ones, so local time gives them back.
    time_t stamp = h.timestamp;
    tm local{};
    localtime_r(&stamp, &local);
    e.year = local.tm_year + 1900;
    e.month = local.tm_mon + 1;
    e.day = local.tm_mday;
    e.hour = local.tm_hour;
    e.minute = local.tm_min;
    e.second = local.tm_sec;
    // LZH names carry no code page: DOS archives hold code page 437.
    e.name = cp437_listing_text(stored_name(h));
    return e;
}

// What is wrong at `offset`, where the last header's data ended, in an
// archive of `size` bytes: nothing when the archive ends there or its end
// mark (a zero byte) stands there.
std::string damage_at(FILE* file, uint64_t offset, uint64_t size, bool any_entry)
{
    if (offset > size) {
        return "the archive is cut short: its last file ends " + std::to_string(offset - size) +
               " bytes past its end";
    }
    if (offset == size) {
        return size == 0 ? "not an LZH archive" : std::string();
    }
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 && fgetc(file) == 0) {
        return {};
    }
    return any_entry ? "the header at byte " + std::to_string(offset) + " is damaged or cut short"
                     : std::string("not an LZH archive");
}

} // namespace

bool list_lzh(const std::string& host_path, ArchiveListing& listing)
{
    std::unique_ptr<FILE, FileClose> file(fopen(host_path.c_str(), "rb"));

    struct stat st {};

    if (file == nullptr || fstat(fileno(file.get()), &st) != 0) {
        listing.messages.push_back("LHA: " + listing.archive + " cannot be read");
        return false;
    }
    std::unique_ptr<LHAInputStream, StreamFree> stream(lha_input_stream_from_FILE(file.get()));
    std::unique_ptr<LHAReader, ReaderFree> reader(stream != nullptr ? lha_reader_new(stream.get())
                                                                    : nullptr);
    if (reader == nullptr) {
        listing.messages.push_back("LHA: not enough memory");
        return false;
    }
    // Where each header's data ends, so that the end of the list can be
    // told from a header that could not be read or data cut short.
    uint64_t offset = 0;
    while (LHAFileHeader* h = lha_reader_next_file(reader.get())) {
        offset += h->raw_data_len + h->compressed_length;
        listing.entries.push_back(entry_of(*h));
    }
    std::string damage = damage_at(file.get(), offset, static_cast<uint64_t>(st.st_size),
                                   !listing.entries.empty());
    if (!damage.empty()) {
        listing.messages.push_back("LHA: " + listing.archive + ": " + damage);
    }
    return damage.empty();
}

} // namespace fh
