/*
 * Checks the link through which a module shares variables with its host. A decimal text gives the
 * far address of a table, whose 4-byte entries point at the host's values. Opening the link fills
 * the module's own variables, and writing back stores some of them through the table again. The
 * fixture follows the same table to damage or inspect the host's side directly.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "console/screen.h"
#include "frame/host_link.h"
#include "frame/sheet.h"
#include "platform/arena.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

// The text is a signed 32-bit number, so an address with its top bit set arrives as a negative
// one. White space and a plus sign may stand in front.
TEST(LinkAddress, ParsesAsTheHostWritesIt)
{
    struct Row {
        const char* text;
        uint32_t address;
    };
    const Row rows[] = {
        {"268435456", 0x10000000},
        {"  -123", 0xFFFFFF85},     // segment FFFF, offset FF85
        {"\t+77", 77},
        {"12abc", 12},              // digits stop at the first other character
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(link_address(row.text), row.address);
    }
}

// The helpers are public because the spoil functions call them through a HostLinkTest reference,
// which a derived test could not do with protected members.
class HostLinkTest : public ArenaTest {
public:
    // Far pointer stored in table entry `slot`.
    uint8_t* entry_bytes(int slot)
    {
        return arena_at(far_to_linear(link_address(arena.link_text.c_str())) + 4 * slot);
    }
    uint8_t* entry_target(int slot)
    {
        uint8_t* e = entry_bytes(slot);
        // Stored low byte first: bytes 0 and 1 are the offset, 2 and 3 the segment.
        uint32_t far = static_cast<uint32_t>(e[0] | e[1] << 8 | e[2] << 16 | e[3] << 24);
        return arena_at(far_to_linear(far));
    }
};

TEST_F(HostLinkTest, TheHostsTableIsAccepted)
{
    std::string error;
    EXPECT_TRUE(host_link_check(arena.link_text.c_str(), error)) << error;
}

TEST_F(HostLinkTest, BadLinksAreRefusedWithAReason)
{
    struct Row {
        const char* name;
        std::string link;
        void (*spoil)(HostLinkTest&);
    };
    const Row rows[] = {
        {"not a number", "FH", nullptr},
        {"empty", "", nullptr},
        {"table beyond the arena", std::to_string(static_cast<int32_t>(0xFFFFFFF0u)), nullptr},
        {"pointer beyond the arena", "", [](HostLinkTest& t) {
             memset(t.entry_bytes(0), 0xFF, 4); // the sheet at FFFF:FFFF
         }},
        {"line length over 255", "", [](HostLinkTest& t) {
             // 0x012C is 300.
             t.entry_target(1)[0] = 0x2C;
             t.entry_target(1)[1] = 0x01;
         }},
        {"activated line below the sheet", "", [](HostLinkTest& t) {
             t.entry_target(4)[0] = 0xFF;
             t.entry_target(4)[1] = 0x7F;
         }},
        {"data path without its end", "", [](HostLinkTest& t) {
             memset(t.entry_target(11), 'A', 300);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Started afresh for each row, since the row before may have overwritten table entries or
        // host values.
        start(options);
        // An empty link together with a spoil function stands for the real link; without one, the
        // empty text itself is tested.
        std::string link = row.link.empty() && row.spoil ? arena.link_text : row.link;
        if (row.spoil) {
            row.spoil(*this);
        }
        std::string error;
        EXPECT_FALSE(host_link_check(link.c_str(), error));
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(HostLinkTest, WriteBackStoresTheModulesValuesOverASiblingsChange)
{
    // These are the module's own copies: the host's values stay as they are until the write back.
    sheet_row = 5;
    tutor_position = 0x12345678;
    entry_target(3)[0] = 9; // a sibling module changed the host's sheet_row
    host_link_write_back(arena.link_text.c_str());
    EXPECT_EQ(entry_target(3)[0], 5);
    const uint8_t* p = entry_target(19);
    EXPECT_EQ(static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24), 0x12345678u);
}

TEST_F(HostLinkTest, WriteBackTouchesOnlyTheBackSlots)
{
    line_length = 7;        // not a Back slot
    spec_limit = 1;         // nor this
    host_link_write_back(arena.link_text.c_str());
    // Still the values the host started with, although the module's copies are now 7 and 1.
    EXPECT_EQ(entry_target(1)[0], 255);
    EXPECT_EQ(entry_target(32)[0], 100);
}

TEST_F(HostLinkTest, OpenTakesTheCommandWordsOfTheActivatedLine)
{
    HostOptions o;
    o.words = {"FH", "C:\\DATA\\*.EDT"};
    o.line = 5;
    o.first_line = 3;
    start(o);
    EXPECT_EQ(sheet_row, 3);
    ASSERT_EQ(command_word_count, 2);
    EXPECT_STREQ(command_words[1], "C:\\DATA\\*.EDT");
    EXPECT_EQ(strlen(blank_line), 255u);
}

} // namespace
} // namespace fh
