/*
 * Decodes a family's directory from bytes the caller has loaded, keeping nothing between calls.
 * The head is tested for the mark, its count is capped by the file's size, and that many records
 * are then decoded one by one.
 */
#include "viewers/drovo_directory.h"

#include <algorithm>

namespace fh {

namespace {

constexpr std::string_view FAMILY_MARK = "TAVIK 61B DROVOS@";
constexpr size_t COUNT_AT = 18;
constexpr size_t COUNT_SIZE = 4;

} // namespace

bool drovo_is_family(std::string_view head)
{
    return head.size() >= DROVO_HEAD_SIZE &&
           head.substr(0, DROVO_HEAD_SIZE).find(FAMILY_MARK) != std::string_view::npos;
}

int drovo_member_count(std::string_view head)
{
    // The start is clamped because substr throws when it lies past the end. Four digits at most
    // keep the count within 9999.
    std::string_view field = head.substr(std::min(head.size(), COUNT_AT), COUNT_SIZE);
    size_t at = field.find_first_not_of(' ');
    int count = 0;
    for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at) {
        count = count * 10 + (field[at] - '0');
    }
    return count;
}

size_t drovo_records_present(int count, uint64_t file_size)
{
    // Below 22 bytes the unsigned subtraction would wrap. A 60-byte file gives (60 - 22) / 18 = 2,
    // so a stated 3 becomes 2.
    uint64_t whole =
            file_size < DROVO_HEAD_SIZE ? 0 : (file_size - DROVO_HEAD_SIZE) / DROVO_RECORD_SIZE;
    return count <= 0
                   ? 0
                   : static_cast<size_t>(std::min<uint64_t>(whole, static_cast<uint64_t>(count)));
}

DrovoMember drovo_member_record(std::string_view record)
{
    DrovoMember member;
    if (record.size() < DROVO_RECORD_SIZE) {
        return member;
    }
    // Low byte first: 0x34 0x12 is 4660.
    member.size = static_cast<uint8_t>(record[0]) | static_cast<uint8_t>(record[1]) << 8;
    std::string_view name = record.substr(2, DROVO_NAME_MAX);
    member.name = name.substr(0, name.find(' '));
    return member;
}

std::string drovo_shown_text(std::string_view text)
{
    std::string shown;
    for (char c : text) {
        shown += static_cast<unsigned char>(c) < ' ' || c == 127 ? '?' : c;
    }
    return shown;
}

} // namespace fh
