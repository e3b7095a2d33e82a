/*
 * Checks how access rights, each a UUID with an access type, are translated into other rights.
 * Helpers build rights from short descriptions, so the tables stay readable, and compare results
 * as sets. translateRight is tested row by row, translateUserRights with whole lists and a mode,
 * and finally the matching of a single table row.
 */
#include "common/vocabulary/rights/AccessRightTranslation.h"

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>

namespace
{

using taliso::AccessRight;

// "7022:31/2" -> 00000000-0000-0000-7022-000000000031 type 2; "7022:all/5" -> ffffffff-...-7022-0... type 5.
AccessRight r(const std::string& description)
{
    // The description needs both separators. The family fills the fourth group of the UUID and the
    // last part is padded with zeros on the left to 12 characters. Its digits are copied as text,
    // not converted, so 31 stays the hex digits 31.
    const auto colon = description.find(':');
    const auto slash = description.find('/');
    const auto family = description.substr(0, colon);
    const auto last = description.substr(colon + 1, slash - colon - 1);
    const int type = std::stoi(description.substr(slash + 1));
    const std::string text = last == "all" ? fmt::format("ffffffff-ffff-ffff-{}-000000000000", family)
                                           : fmt::format("00000000-0000-0000-{}-{:0>12}", family, last);
    return AccessRight{boost::uuids::string_generator()(text), type};
}

std::set<AccessRight> rights(std::initializer_list<const char*> descriptions)
{
    std::set<AccessRight> out;
    for (const char* text : descriptions)
        out.insert(r(text));
    return out;
}

// Runs translateUserRights on short descriptions and returns the result as a set.
std::set<AccessRight> translate(std::initializer_list<const char*> input, int mode)
{
    std::vector<AccessRight> in;
    for (const char* text : input)
        in.push_back(r(text));
    const auto result = utils::translateUserRights(in, mode);
    // The order has to be checked on the returned list, because the set built next sorts its
    // elements and drops duplicates.
    EXPECT_TRUE(std::is_sorted(result.begin(), result.end()));
    return {result.begin(), result.end()};
}

// The three sets are the expected additions for the grant rights 7004:43 and 7004:44 and are
// combined with unite. They are built before main runs, so a malformed description would end the
// program before a test starts.
const std::set<AccessRight> baseGrant = rights({"7022:30/1"});
const std::set<AccessRight> listA =
    rights({"7022:2/2",  "7022:3/2",  "7022:28/5", "7022:29/5", "7022:all/5", "7022:10/2", "7022:11/2", "7022:4/2",
            "7022:13/2", "7022:14/2", "7022:16/2", "7022:19/2", "7022:20/1",  "7022:23/2", "7022:24/1", "7022:26/2",
            "7022:27/2", "7022:37/2", "7022:31/2", "7022:32/2", "7022:33/2",  "7022:34/2"});
const std::set<AccessRight> listB =
    rights({"7022:1/2", "7022:6/2", "7022:7/2", "7022:8/5", "7022:18/2", "7022:20/2", "7022:22/2", "7022:24/2",
            "7004:0/5", "7004:2008/2", "7004:2002/2", "7004:2035/2", "7004:2043/2", "7004:2044/2", "7022:40/5",
            "7004:2039/5", "7004:2049/2", "7022:39/1"});

std::set<AccessRight> unite(std::initializer_list<std::set<AccessRight>> sets)
{
    std::set<AccessRight> out;
    for (const auto& s : sets)
        out.insert(s.begin(), s.end());
    return out;
}

TEST(AccessRightTranslationTest, MainTableRows)
{
    struct Case
    {
        const char* input;
        std::set<AccessRight> expected;
    };
    // The new rights take over the access type of the input: 7022:4/2 gives four rights of type 2.
    // The input itself disappears unless its row lists it, as 7022:28 and 7022:29 do. A right
    // without a row, such as 7022:99, comes back unchanged.
    const Case cases[] = {
        {"7022:4/2", rights({"7022:31/2", "7022:32/2", "7022:33/2", "7022:34/2"})},
        {"7004:42/5", rights({"7004:4035/5", "7004:4002/5", "7004:4008/5", "7004:4043/5", "7004:4044/5"})},
        {"7004:18/1", rights({"7004:2035/1", "7004:2002/1", "7004:2008/1", "7004:2043/1", "7004:2044/1", "7004:2039/1",
                              "7004:2049/1"})},
        {"7022:5/2", rights({"7022:6/2", "7022:7/2", "7022:8/2", "7022:40/2"})},
        {"7022:9/2", rights({"7022:10/2", "7022:11/2"})},
        {"7022:12/2", rights({"7022:13/2", "7022:14/2"})},
        {"7022:15/2", rights({"7022:16/2"})},
        {"7022:17/2", rights({"7022:18/2", "7022:19/2", "7022:20/2"})},
        {"7022:21/2", rights({"7022:22/2", "7022:23/2", "7022:24/2"})},
        {"7022:25/2", rights({"7022:26/2", "7022:27/2"})},
        {"7022:28/5", rights({"7022:all/5", "7022:28/5"})},
        {"7022:29/1", rights({"7022:all/1", "7022:29/1"})},
        {"7022:38/2", rights({"7022:28/2", "7022:29/2", "7022:all/2"})},
        {"7022:36/2", rights({"7022:37/2"})},
        {"7022:99/2", rights({"7022:99/2"})},
    };
    for (const auto& c : cases)
    {
        const auto result = utils::translateRight(r(c.input));
        EXPECT_EQ(std::set<AccessRight>(result.begin(), result.end()), c.expected) << c.input;
    }
}

TEST(AccessRightTranslationTest, UserRightsByMode)
{
    // The grant table's pass keeps 7022:4/2 itself, because no grant row matches it.
    EXPECT_EQ(translate({"7022:4/2"}, 0), rights({"7022:4/2", "7022:31/2", "7022:32/2", "7022:33/2", "7022:34/2"}));
    EXPECT_EQ(translate({"1234:5/2"}, 0), rights({"1234:5/2"}));
    EXPECT_EQ(translate({}, 0), rights({}));
    // Mode 1 adds 7022:39/1 even when the user has no rights; modes 0 and 3 leave an empty list
    // empty.
    EXPECT_EQ(translate({}, 1), rights({"7022:39/1"}));
    EXPECT_EQ(translate({}, 3), rights({}));

    // The access type decides what 7004:43 grants: type 1 adds the base grant, type 2 adds list A
    // as well, and type 5 adds nothing. The right itself is kept in each case.
    EXPECT_EQ(translate({"7004:43/1"}, 3), unite({rights({"7004:43/1"}), baseGrant}));
    EXPECT_EQ(translate({"7004:43/2"}, 3), unite({rights({"7004:43/2"}), baseGrant, listA}));
    EXPECT_EQ(translate({"7004:43/5"}, 3), rights({"7004:43/5"}));
    // 7004:44 with type 2 brings list B in addition to what 7004:43 with type 2 brings.
    EXPECT_EQ(translate({"7004:44/2"}, 0), unite({rights({"7004:44/2"}), baseGrant, listA, listB}));

    // Mode 1: 7022:22 gains 7022:37 and is kept; 7004:2009 becomes 7022:40 (and stays from the other passes).
    EXPECT_EQ(translate({"7022:22/2", "7004:2009/5"}, 1),
              rights({"7022:22/2", "7022:37/2", "7004:2009/5", "7022:40/5", "7022:39/1"}));
    // Mode 2 also derives 7022:40 from 7004:2009, but it adds neither 7022:39 nor, for 7022:22,
    // the right 7022:37.
    EXPECT_EQ(translate({"7004:2009/5"}, 2), rights({"7004:2009/5", "7022:40/5"}));
    EXPECT_EQ(translate({"7022:22/2"}, 2), rights({"7022:22/2"}));
}

TEST(AccessRightTranslationTest, WholeRightKeysNeedTheAccessType)
{
    // A row's key is either a whole right or a bare UUID. The whole right matches with the same
    // access type alone, while the UUID matches any type, here 9 although the key was taken from a
    // right of type 2.
    utils::RightTranslation row{r("7004:43/2"), nullptr, false};
    EXPECT_TRUE(row.matches(r("7004:43/2")));
    EXPECT_FALSE(row.matches(r("7004:43/1")));
    utils::RightTranslation byUuid{r("7004:43/2").id, nullptr, false};
    EXPECT_TRUE(byUuid.matches(r("7004:43/9")));
}

}  // namespace
