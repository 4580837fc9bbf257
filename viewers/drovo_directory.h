// The directory at the front of a drovo family file: the mark, the number
// of members and an 18-byte record per member (its length and name). The
// module's drovo display and the tutor program read it alike.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fh {

// The bytes that tell a family from a single drovo, and where the member
// records begin.
constexpr size_t DROVO_HEAD_SIZE = 22;
constexpr size_t DROVO_RECORD_SIZE = 18;
constexpr size_t DROVO_NAME_MAX = DROVO_RECORD_SIZE - 2;

struct DrovoMember {
    std::string name;
    uint32_t size = 0; // bytes of its keys
};

// True when `head` holds the whole head and the family's mark lies in it.
bool drovo_is_family(std::string_view head);
// The number of members the head states: blanks skipped, then the digits
// up to the first other byte; 0 without digits.
int drovo_member_count(std::string_view head);
// How many member records the family reads: the stated number, or fewer
// when the file ends before them (only whole records count).
size_t drovo_records_present(int count, uint64_t file_size);
// The member of an 18-byte record: its name ends at the first blank or at
// the record's end.
DrovoMember drovo_member_record(std::string_view record);
// A text from the file as it may be shown: a control byte (and 127) as ?,
// so that none reaches a screen or a listing.
std::string drovo_shown_text(std::string_view text);

} // namespace fh
