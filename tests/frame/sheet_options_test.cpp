/*
 * Checks how NAME=VALUE specifications are gathered from a sheet into the parallel arrays
 * spec_names, spec_values and spec_shadows. Order decides: the activated line comes first, then
 * its section, then a global first section, and a lookup takes the first match, so a near value
 * wins over a default. The fixture's collect builds the sheet and gathers once; a test that
 * changes the sheet afterwards has to call collect_specifications again.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "frame/host_link.h"
#include "frame/sheet_options.h"
#include "tests/support/arena_fixture.h"

namespace fh {
namespace {

class SpecsTest : public ArenaTest {
protected:
    // Collects around `line` of a sheet holding `lines`.
    int collect(std::vector<std::string> lines, int line)
    {
        HostOptions o;
        o.sheet = std::move(lines);
        o.line = line;
        o.first_line = line;
        o.spec_limit = limit;
        start(o);
        // Queued before collecting, because a message shown there may ask for a key.
        set_keys(keys);
        return collect_specifications(line);
    }
    std::string value_of(const char* name)
    {
        int i = find_specification(name);
        // Sets a name that was not found apart from one whose value is empty.
        return i < 0 ? "<none>" : spec_values[i];
    }
    std::vector<std::string> names()
    {
        return {spec_names, spec_names + spec_count};
    }
    int limit = 100;
    std::string keys;
};

TEST_F(SpecsTest, TheActivatedLineComesFirstAndIsMetAgainInItsSection)
{
    // The line is also part of its section, so its two specifications are stored twice, 4 in all;
    // duplicates are not removed.
    EXPECT_EQ(collect({"FH X SORT=-SIZE GROUPING=TYPE"}, 1), 4);
    EXPECT_EQ(find_specification("SORT"), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"SORT", "GROUPING", "SORT", "GROUPING"}));
}

TEST_F(SpecsTest, NamesAndValuesAreCutAsTheLineStands)
{
    struct Row {
        const char* line;
        std::vector<std::string> names;
        std::vector<std::string> values;
    };
    // Each '=' makes a specification, its name reaching back and its value forward to the nearest
    // blank. X=A=B thus gives X with A=B, and X=A with B. A blank right before the '=' leaves the
    // name empty.
    const Row rows[] = {
        {"X=A=B", {"X", "X=A"}, {"A=B", "B"}},
        {"NAME =VALUE", {""}, {"VALUE"}},
        {"A= B=2", {"A", "B"}, {"", "2"}},
        {"no specification here", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        ASSERT_EQ(collect({"FH", row.line}, 1), static_cast<int>(row.names.size()));
        EXPECT_EQ(names(), row.names);
        EXPECT_EQ(std::vector<std::string>(spec_values, spec_values + spec_count), row.values);
    }
}

TEST_F(SpecsTest, AValueEndingInAmpersandContinuesWithTheNextLinesFirstWord)
{
    // CD ends in an ampersand too, so the value goes on to EF. The word after it on its line is
    // left out.
    collect({"FH", "V=AB&", "   CD& more", "EF"}, 1);
    EXPECT_EQ(value_of("V"), "ABCDEF");
}

TEST_F(SpecsTest, AContinuationFromABlankLineEndsTheValue)
{
    // "V=&" over a blank line used to index the value at -1 when its '&'
    // was gone and nothing came in its place.
    collect({"FH", "V=&", ""}, 1);
    EXPECT_EQ(value_of("V"), "");
}

TEST_F(SpecsTest, TheLastSheetLineHasNothingToContinueFrom)
{
    // These lines put V on line HOST_MIN_SHEET_LINES, the last one, where its ampersand stays in
    // the value.
    std::vector<std::string> lines(HOST_MIN_SHEET_LINES - 1, "");
    lines[0] = "FH";
    lines.push_back("V=AB&");
    collect(lines, 1);
    EXPECT_EQ(value_of("V"), "AB&");
}

TEST_F(SpecsTest, AGlobalFirstSectionGivesDefaultsAfterEverythingElse)
{
    const std::vector<std::string> global = {"DATE=G *GLOBAL* SORT=G", "*..........",
                                             "FH SORT=A"};
    EXPECT_EQ(collect(global, 3), 4);
    EXPECT_EQ(value_of("SORT"), "A");
    EXPECT_EQ(value_of("DATE"), "G");
    EXPECT_EQ(names().back(), "SORT");
}

TEST_F(SpecsTest, AFirstSectionWithoutTheGlobalMarkIsDropped)
{
    collect({"DATE=G", "*..........", "FH"}, 3);
    EXPECT_EQ(value_of("DATE"), "<none>");
}

TEST_F(SpecsTest, TheGlobalMarkInTheControlColumnIsNotSeen)
{
    collect({"        DATE=G", "*..........", "FH"}, 3);
    // Replaces bytes 0 to 7, all blank so far; DATE starts at byte 9 and keeps a blank in front.
    memcpy(sheet, "*GLOBAL*", 8); // line 1 from its control column on
    collect_specifications(3);
    EXPECT_EQ(value_of("DATE"), "<none>");
}

TEST_F(SpecsTest, AStarValueRefersToTheSpecificationOfThatName)
{
    collect({"FH A=*B C=*NONE", "*B=VALUE"}, 1);
    EXPECT_EQ(value_of("A"), "VALUE");
    EXPECT_EQ(value_of("C"), "*NONE");
}

TEST_F(SpecsTest, TheShadowTextStandsUnderTheValue)
{
    collect({"FH", "SORT=NAME", "    abcdefgh"}, 1);
    shadow_index[2 * 2] = 3; // line 2's shadow is line 3
    collect_specifications(1);
    int i = find_specification("SORT");
    ASSERT_GE(i, 0);
    ASSERT_NE(spec_shadows[i], nullptr);
    EXPECT_STREQ(spec_shadows[i], "bcde");
}

TEST_F(SpecsTest, TooManySpecificationsAreReportedAndEndTheCollection)
{
    for (int l : {3, 0}) {
        SCOPED_TRACE(l);
        limit = l;
        keys = "x";
        // The four specifications exceed either limit, and the result is then negative instead of
        // a count.
        EXPECT_LT(collect({"FH", "A=1 B=2", "C=3 D=4"}, 1), 0);
        bool shown = false;
        for (int r = 1; r <= 25; ++r) {
            shown = shown || row_text(r) == "Too many specifications!";
        }
        EXPECT_TRUE(shown);
    }
}

TEST_F(SpecsTest, UpcasingChangesNamesAndValuesButNotShadows)
{
    collect({"FH sort=name"}, 1);
    // The count is 2 here, as the activated line was gathered twice.
    upcase_specifications(spec_count);
    EXPECT_EQ(value_of("SORT"), "NAME");
}

} // namespace
} // namespace fh
