#include "fileops/summaries.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <unistd.h>

#include "frame/host_link.h"
#include "frame/sheet.h"
#include "platform/dos_files.h"

namespace fh {

namespace {

// The caller's summary buffer and the work lines hold 256 characters.
constexpr int SUMMARY_MAX = 256;
constexpr int LINE_SIZE = 256;
// A directory of 63 characters and an 8.3 name, with room to spare.
constexpr int PATH_SIZE = 80;
constexpr int DATA_HEADER_SIZE = 255;
constexpr int MATRIX_RECORD_SIZE = 128;
constexpr int MATRIX_TEXT_SIZE = 127;
// Counts are 16-bit in this system: no matrix file holds more text records.
constexpr long MATRIX_RECORDS_MAX = 32767;
constexpr unsigned GRAPHICS_MARK = 0x82A5;

// Bytes read from a header file at once: a saved sheet's first line, a
// data file's header with its field records, and the first text records of
// a matrix file all lie within them.
constexpr long WINDOW_SIZE = 2048;

// The entry's file, open for reading bytes: opened by its path and closed
// on every path out, or lent open by the caller. Its bytes come through a
// window read with one pread, so that a header's few reads and seeks cost
// one system call instead of one each.
class SummaryFile {
  public:
    explicit SummaryFile(int lent) : handle_(lent), owned_(false) {}

    explicit SummaryFile(const FileEntry& entry)
    {
        const char* directory = entry_directory(entry);
        char path[PATH_SIZE];
        int length = snprintf(path, sizeof path, "%s%.12s", directory, entry.name);
        // A path longer than DOS allows cannot name a file: as if it were missing.
        if (length > 0 && length < PATH_SIZE) {
            handle_ = dos_open_read(path);
        }
    }

    ~SummaryFile()
    {
        if (handle_ >= 0 && owned_) {
            dos_close(handle_);
        }
    }

    SummaryFile(const SummaryFile&) = delete;
    SummaryFile& operator=(const SummaryFile&) = delete;

    // True when all `length` bytes were read; a file that failed to open
    // reads as an empty one, so that both take the too-short path.
    bool read(void* buffer, long length)
    {
        if (handle_ < 0 || length < 0) {
            return false;
        }
        bool inside = position_ >= window_at_ && position_ + length <= window_at_ + window_length_;
        if (!inside && length > WINDOW_SIZE) {
            long n = dos_read_at(handle_, position_, buffer, static_cast<size_t>(length));
            position_ += std::max(n, 0L);
            return n == length;
        }
        if (!inside) {
            // One pread, not a loop to the end of the file: a window cut
            // short is read on from where it ends if a read goes past it.
            ssize_t n = 0;
            do {
                n = pread(handle_, window_, WINDOW_SIZE, static_cast<off_t>(position_));
            } while (n < 0 && errno == EINTR);
            window_at_ = position_;
            window_length_ = std::max<long>(n, 0);
        }
        long available = std::min(length, window_at_ + window_length_ - position_);
        memcpy(buffer, window_ + (position_ - window_at_), static_cast<size_t>(available));
        position_ += available;
        return available == length;
    }

    bool seek(int64_t offset)
    {
        if (handle_ < 0 || offset < 0) {
            return false;
        }
        position_ = offset;
        return true;
    }

  private:
    int handle_ = -1;
    bool owned_ = true;
    int64_t position_ = 0;
    int64_t window_at_ = 0;
    long window_length_ = 0;
    char window_[WINDOW_SIZE];
};

unsigned word_at(const unsigned char* bytes)
{
    return bytes[0] | static_cast<unsigned>(bytes[1]) << 8;
}

int16_t short_at(const unsigned char* bytes)
{
    return static_cast<int16_t>(word_at(bytes));
}

uint32_t long_at(const unsigned char* bytes)
{
    return word_at(bytes) | static_cast<uint32_t>(word_at(bytes + 2)) << 16;
}

// Word `index` of a header's text as a decimal number. Words are split at
// blanks and commas as the matrix loader splits them, so that both read the
// same counts from one header.
bool header_number(const char* header, int index, long& value)
{
    char text[LINE_SIZE + 1];
    snprintf(text, sizeof text, "%s", header);
    char* words[10];
    if (split_words(text, words, 10) <= index) {
        return false;
    }
    char* end = nullptr;
    value = strtol(words[index], &end, 10);
    return end != words[index];
}

void summarise_sheet_file(SummaryFile& file, char* summary)
{
    char header[15] = {};
    if (!file.read(header, 14) || memcmp(header, "TAVIK61ED", 9) != 0) {
        return;
    }
    long n = 0;
    // A line length the line buffer cannot hold is no sheet's: blank.
    if (!header_number(header, 1, n) || n < 1 || n > LINE_SIZE - 1) {
        return;
    }
    char line[LINE_SIZE] = {};
    if (!file.seek(n + 1) || !file.read(line, n - 1)) {
        return;
    }
    char upper[LINE_SIZE];
    memcpy(upper, line, sizeof upper);
    upcase_name(upper);
    if (strncmp(upper, "SAVE ", 5) != 0) {
        return;
    }
    const char* slash = nullptr;
    for (long i = 5; i <= n - 6 && line[i] != '\0'; ++i) {
        if (line[i] == '/') {
            slash = line + i;
            break;
        }
    }
    if (slash == nullptr) {
        return;
    }
    // The blank after the "/" belongs to the SAVE command, not to the title.
    for (const char* p = slash + 2; p <= line + n - 2 && *p != '\0'; ++p) {
        *summary++ = *p;
    }
}

void summarise_data_file(SummaryFile& file, FileEntry& entry, char* summary)
{
    unsigned char header[DATA_HEADER_SIZE];
    if (!file.read(header, DATA_HEADER_SIZE) || memcmp(header, "TAVIK 61B DATA", 14) != 0) {
        entry.file_type = FT_TEXT;
        return;
    }
    int records = short_at(header + 30);
    int record_length = short_at(header + 32);
    uint32_t first_record = long_at(header + 34);
    // A record length outside the line buffer describes no data file.
    if (record_length < 0 || record_length > LINE_SIZE - 1) {
        entry.file_type = FT_TEXT;
        return;
    }
    if (records <= 0) {
        return;
    }
    int j = 0;
    for (int k = 0; k < records && j < SUMMARY_MAX; ++k) {
        char line[LINE_SIZE] = {};
        char copy[LINE_SIZE] = {};
        bool complete = (k > 0 || file.seek(first_record)) && file.read(line, record_length);
        // Field records that start outside the file describe no data file.
        if (!complete && k == 0) {
            entry.file_type = FT_TEXT;
            return;
        }
        // A file cut short keeps the names of the records it still holds.
        if (!complete) {
            break;
        }
        memcpy(copy, line, sizeof copy);
        squeeze_blanks(line, copy);
        for (const char* p = line; *p != '\0' && j < SUMMARY_MAX; ++p) {
            summary[j++] = *p;
        }
        if (j > 0 && j < SUMMARY_MAX) {
            summary[j] = ';';
        }
        ++j;
    }
    // When the texts filled the summary the last separator fell outside it.
    if (j > 0 && j <= SUMMARY_MAX) {
        summary[j - 1] = ' ';
    }
}

// Gathers no further than `limit` characters: the caller cuts the rest off,
// and a long run of blank records need not be read to the end.
void summarise_matrix_file(SummaryFile& file, FileEntry& entry, char* summary, int limit)
{
    char record[MATRIX_RECORD_SIZE + 1] = {};
    if (!file.read(record, MATRIX_RECORD_SIZE) || memcmp(record, "MATRIX61D", 9) != 0) {
        entry.file_type = FT_TEXT;
        return;
    }
    long text_records = 0;
    // A header without a third number lists no text records.
    header_number(record, 3, text_records);
    text_records = std::min(text_records, MATRIX_RECORDS_MAX);
    int length = 0;
    for (long k = 1; k <= text_records && length < limit; ++k) {
        // The text records end where the file ends, whatever the header says.
        if (!file.read(record, MATRIX_RECORD_SIZE)) {
            break;
        }
        record[MATRIX_TEXT_SIZE] = '\0';
        if (length > 0 && length < SUMMARY_MAX - 2) {
            summary[length++] = ';';
            summary[length++] = ' ';
        }
        for (const char* p = record; *p != '\0' && length < SUMMARY_MAX; ++p) {
            if (*p != ' ') {
                summary[length++] = *p;
            }
        }
    }
}

const char* graphics_mode_name(unsigned mode)
{
    switch (mode) {
    case 13: return "CGA";
    case 16: return "EGA";
    case 18: return "VGA";
    default: return nullptr;
    }
}

void summarise_graphics_file(SummaryFile& file, FileEntry& entry, char* summary)
{
    unsigned char words[8];
    // A file too short for its mode word, or for the three words after the
    // mark, names no mode.
    if (!file.read(words, 2)) {
        entry.file_type = FT_TEXT;
        return;
    }
    bool marked = word_at(words) == GRAPHICS_MARK;
    if (marked && !file.read(words + 2, 6)) {
        entry.file_type = FT_TEXT;
        return;
    }
    unsigned mode = word_at(marked ? words + 2 : words);
    char text[40];
    int length = 0;
    if (const char* name = graphics_mode_name(mode); name != nullptr) {
        length = snprintf(text, sizeof text, "MODE=%s", name);
    } else {
        entry.file_type = FT_TEXT;
    }
    if (marked) {
        length += snprintf(text + length, sizeof text - static_cast<size_t>(length), " (%dx%d)",
                           static_cast<int>(word_at(words + 4)),
                           static_cast<int>(word_at(words + 6)));
    }
    memcpy(summary, text, static_cast<size_t>(length));
}

enum class SummaryKind { NONE, SHEET, DATA, MATRIX, GRAPHICS };

// The kind a name promises, first rule that applies: the name alone decides,
// so that no other file is ever opened.
SummaryKind summary_kind(const char* name)
{
    // One pass over the name's dots finds every extension the rules look for.
    bool sheet = false, data = false, matrix = false, graphics = false, bare_m = false;
    bool first_m = true;
    for (const char* dot = strchr(name, '.'); dot != nullptr; dot = strchr(dot + 1, '.')) {
        sheet = sheet || strncmp(dot + 1, "EDT", 3) == 0;
        data = data || strncmp(dot + 1, "QDA", 3) == 0;
        matrix = matrix || strncmp(dot + 1, "MAT", 3) == 0;
        graphics = graphics || strncmp(dot + 1, "SPX", 3) == 0;
        // Only the first ".M" counts: a bare ".M" extension after it does not.
        if (first_m && dot[1] == 'M') {
            bare_m = dot[2] == '\0';
            first_m = false;
        }
    }
    if (sheet) {
        return SummaryKind::SHEET;
    }
    if (data) {
        return SummaryKind::DATA;
    }
    if (matrix) {
        return SummaryKind::MATRIX;
    }
    if (graphics) {
        return SummaryKind::GRAPHICS;
    }
    return bare_m ? SummaryKind::MATRIX : SummaryKind::NONE;
}

} // namespace

void squeeze_blanks(char* destination, const char* source)
{
    const char* end = source + strlen(source);
    while (end > source && end[-1] == ' ') {
        --end;
    }
    while (source < end && *source == ' ') {
        ++source;
    }
    char* out = destination;
    // The first character kept is never a blank, so out[-1] has been written
    // whenever it is looked at.
    for (; source < end; ++source) {
        if (*source != ' ' || out[-1] != ' ') {
            *out++ = *source;
        }
    }
    *out = '\0';
}

bool has_summary(const char* name)
{
    return summary_kind(name) != SummaryKind::NONE;
}

namespace {

void summarise(SummaryFile* lent, FileEntry& entry, char* buffer, int width)
{
    if (width <= 0) {
        buffer[0] = '\0';
        return;
    }
    // The buffer holds 256 characters; a wider column shows no more of them.
    width = std::min(width, SUMMARY_MAX);
    // A directory named like a host file has no header to read; taking it
    // for a broken file would make ENTER show it as text instead of entering it.
    SummaryKind kind =
            entry.file_type == FT_DIRECTORY ? SummaryKind::NONE : summary_kind(entry.name);
    if (kind != SummaryKind::NONE) {
        std::optional<SummaryFile> opened;
        SummaryFile& file = lent != nullptr ? *lent : opened.emplace(entry);
        switch (kind) {
        case SummaryKind::SHEET: summarise_sheet_file(file, buffer); break;
        case SummaryKind::DATA: summarise_data_file(file, entry, buffer); break;
        case SummaryKind::MATRIX: summarise_matrix_file(file, entry, buffer, width); break;
        case SummaryKind::GRAPHICS: summarise_graphics_file(file, entry, buffer); break;
        case SummaryKind::NONE: break;
        }
    }
    buffer[width] = '\0';
}

} // namespace

void make_summary(FileEntry& entry, char* buffer, int width)
{
    summarise(nullptr, entry, buffer, width);
}

void make_summary_from(int fd, FileEntry& entry, char* buffer, int width)
{
    SummaryFile file(fd);
    summarise(&file, entry, buffer, width);
}

} // namespace fh
