/*
 * Checks both halves of the list's date and time display: format specifications are turned into
 * numeric codes, and those codes, held in two globals, decide how an entry's fields are printed.
 */
#include <gtest/gtest.h>

#include "filelist/date_time.h"
#include "filelist/file_table.h"

namespace fh {
namespace {

TEST(DateTime, SpecificationValuesGiveTheirCodes)
{
    EXPECT_EQ(date_format_code("YYMMDD"), 4);
    EXPECT_EQ(date_format_code("MM/DD/YY"), 5);
    // Code 1 comes from a four-digit year picture, yet the rows below print its year as stored: 94
    // gives "07.03.94".
    EXPECT_EQ(date_format_code("DD.MM.YYYY"), 1);
    EXPECT_EQ(time_format_code("HH:MM:SS"), 1);
    EXPECT_EQ(time_format_code("HH.MM"), 4);
    EXPECT_EQ(time_format_code("hh:mm"), 2);
}

TEST(DateTime, EachFormatPrintsItsFieldsInOrder)
{
    struct Row {
        int date, time;
        uint16_t year;
        const char* text;
    };
    const Row rows[] = {
        {1, 2, 94, "07.03.94 09:05 "},
        {2, 1, 94, "07/03/94 09:05:30 "},
        {3, 3, 94, "070394 09.05.30 "},
        {4, 4, 94, "940307 09.05 "},
        {5, 2, 94, "03/07/94 09:05 "},
        {1, 2, 101, "07.03.101 09:05 "},  // the year is never cut here
        {4, 2, 100, "1000307 09:05 "},
        {9, 2, 94, "09:05 "},              // a code outside the table: no date
        {1, 0, 94, "07.03.94 "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // The formatter takes only the buffer and the entry, so both codes must be set before the
        // call.
        date_format = row.date;
        time_format = row.time;
        FileEntry e{};
        e.year = row.year;
        // Single-digit values that all differ expose a missing leading zero or swapped fields.
        e.month = 3;
        e.day = 7;
        e.hour = 9;
        e.minute = 5;
        e.second = 30;
        char out[32];
        format_date_time(out, e);
        EXPECT_STREQ(out, row.text);
    }
}

} // namespace
} // namespace fh
