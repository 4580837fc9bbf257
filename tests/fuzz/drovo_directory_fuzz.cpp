// A .TUT file's head and member records from outside, read a record at a
// time, up to the stated number or the file's end: the count stays a
// 4-digit number, no record is taken past the end, and every name ends
// before a blank within its record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "viewers/drovo_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view file(reinterpret_cast<const char*>(data), size);
    std::string_view head = file.substr(0, fh::DROVO_HEAD_SIZE);
    if (!fh::drovo_is_family(head)) {
        return 0;
    }
    int count = fh::drovo_member_count(head);
    if (count < 0 || count > 9999) {
        abort();
    }
    size_t read = 0;
    for (size_t at = fh::DROVO_HEAD_SIZE;
         read < static_cast<size_t>(count) && at + fh::DROVO_RECORD_SIZE <= size;
         at += fh::DROVO_RECORD_SIZE, ++read) {
        fh::DrovoMember member = fh::drovo_member_record(file.substr(at, fh::DROVO_RECORD_SIZE));
        if (member.name.size() > fh::DROVO_NAME_MAX || member.name.find(' ') != std::string::npos ||
            file.substr(at + 2, member.name.size()) != member.name) {
            abort();
        }
    }
    if (read != fh::drovo_records_present(count, size)) {
        abort();
    }
    return 0;
}
