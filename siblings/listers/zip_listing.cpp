#include "siblings/listers/zip_listing.h"

#include <algorithm>
#include <charconv>
#include <future>
#include <memory>
#include <optional>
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

template <class Number> bool to_number(std::string_view text, Number& value, int base = 10)
{
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value, base);
    return !text.empty() && error == std::errc() && stop == end;
}

// "YYYY-MM-DD" or "HH:MM": the numbers between the separators.
bool fields_of(std::string_view text, char separator, std::initializer_list<int*> fields)
{
    for (int* field : fields) {
        size_t end = std::min(text.find(separator), text.size());
        if (!to_number(text.substr(0, end), *field)) {
            return false;
        }
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return text.empty();
}

// One entry line of unzip -v: length, method, size, ratio, date
// (YYYY-MM-DD), time (HH:MM), CRC, then two blanks and the name.
bool parse_entry(std::string_view line, ArchiveEntry& e, std::string_view& name)
{
    size_t at = 0;
    std::string_view length = word(line, at), method = word(line, at), size = word(line, at);
    word(line, at); // the ratio, which the listing works out itself
    std::string_view date = word(line, at), time = word(line, at), crc = word(line, at);
    if (!to_number(length, e.size) || method.empty() || !to_number(size, e.packed) ||
        crc.size() != 8 || !to_number(crc, e.crc, 16) ||
        !fields_of(date, '-', {&e.year, &e.month, &e.day}) ||
        !fields_of(time, ':', {&e.hour, &e.minute}) || line.compare(at, 2, "  ") != 0) {
        return false;
    }
    e.method = pkunzip_method(std::string(method));
    name = line.substr(at + 2);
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

// Takes unzip's standard output apart a line at a time, as it comes: the
// comment between the Archive: line and the column heads, the entries
// between the rules, and any other line (a warning) as a message. Where
// each name unzip printed lies in the output goes to `printed`, in the
// entries' order (the output grows meanwhile, so a view of it would not
// last).
class UnzipListingReader {
  public:
    struct Span {
        size_t at = 0, size = 0;
    };

    UnzipListingReader(const std::string& host_path, ArchiveListing& listing)
        : host_path_(host_path), listing_(listing)
    {}

    // Reads the whole lines of `output` not read yet, and its last line
    // too when the output is `complete`.
    void read(std::string_view output, bool complete)
    {
        while (read_ < output.size()) {
            size_t end = output.find('\n', read_);
            if (end == std::string_view::npos && !complete) {
                return;
            }
            end = std::min(end, output.size());
            line(output.substr(read_, end - read_), read_);
            read_ = std::min(end + 1, output.size());
        }
    }

    const std::vector<Span>& printed() const
    {
        return printed_;
    }

  private:
    void line(std::string_view line, size_t at)
    {
        ArchiveEntry e;
        std::string_view name;
        if (part_ == BEFORE && starts_with(line, "Archive:  ")) {
            part_ = COMMENT;
        } else if (part_ == COMMENT && starts_with(line, " Length   Method")) {
            return;
        } else if (part_ == COMMENT && starts_with(line, "--------  ------")) {
            part_ = ENTRIES;
        } else if (part_ == COMMENT) {
            listing_.comment.push_back(utf8_listing_text(std::string(line)));
        } else if (part_ == ENTRIES && starts_with(line, "--------  ")) {
            part_ = TOTALS;
        } else if (part_ == TOTALS) {
            part_ = AFTER;
        } else if (part_ == ENTRIES && parse_entry(line, e, name)) {
            listing_.entries.push_back(std::move(e));
            printed_.push_back({at + static_cast<size_t>(name.data() - line.data()), name.size()});
        } else if (!line.empty()) {
            listing_.messages.push_back(message_line(line, host_path_, listing_.archive));
        }
    }

    enum { BEFORE, COMMENT, ENTRIES, TOTALS, AFTER } part_ = BEFORE;

    const std::string& host_path_;
    ArchiveListing& listing_;
    size_t read_ = 0; // where the first line not read yet begins
    std::vector<Span> printed_;
};

struct ZipClose {
    void operator()(zip_t* archive) const
    {
        zip_discard(archive);
    }
};

// The names as the archive says they are encoded: UTF-8 where an entry's
// flag says so, code page 437 otherwise (libzip's strict reading), in code
// page 437; none when libzip cannot read the central directory.
std::optional<std::vector<std::string>> central_names(const std::string& host_path)
{
    int error = 0;
    std::unique_ptr<zip_t, ZipClose> archive(zip_open(host_path.c_str(), ZIP_RDONLY, &error));
    if (archive == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    names.reserve(static_cast<size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name =
                zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_STRICT);
        if (name == nullptr) {
            return std::nullopt;
        }
        names.push_back(utf8_listing_text(name));
        std::replace(names.back().begin(), names.back().end(), '/', '\\');
    }
    return names;
}

// The central directory's names replace the ones unzip printed, which it
// passes through or recodes depending on the system that made the entry,
// when both list the same number of entries; otherwise unzip's are taken as
// code page 437.
void take_names(std::optional<std::vector<std::string>> names, std::string_view output,
                const std::vector<UnzipListingReader::Span>& printed, ArchiveListing& listing)
{
    bool same = names && names->size() == listing.entries.size();
    for (size_t i = 0; i < listing.entries.size(); ++i) {
        ArchiveEntry& e = listing.entries[i];
        e.name = same ? std::move((*names)[i])
                      : cp437_listing_text(
                                std::string(output.substr(printed[i].at, printed[i].size)));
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
    // The central directory is read while unzip runs.
    auto names = std::async(std::launch::async, central_names, host_path);
    std::string output, errors;
    // Its listing is taken apart as it comes, while unzip goes on writing.
    UnzipListingReader reader(argument, listing);
    int status = child_capture_host(
            UNZIP, {UNZIP, "-v", argument}, output, errors,
            [&reader](const std::string& so_far) { reader.read(so_far, false); });
    if (status < 0) {
        listing.messages.push_back("PKUNZIP: " + std::string(UNZIP) + " could not be started");
        return false;
    }
    reader.read(output, true);
    for (std::string_view line : lines_of(errors)) {
        listing.messages.push_back(message_line(line, argument, listing.archive));
    }
    take_names(names.get(), output, reader.printed(), listing);
    return status == 0 && listing.messages.empty();
}

} // namespace fh
