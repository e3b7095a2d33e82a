/*
 * Checks how an account's access rights are compared with those the server needs, and how the gaps
 * are reported. missingRights is tested alone on pairs of granted and required types.
 * validateConsolePermissions is tested through the lines it sends to a recording reporter, where
 * the errors carry the final list and the debug lines show the separate checks. Where a check has
 * a required and an alternative set, the one with fewer gaps is reported.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/application/ConsolePermissions.h"
#include "common/utils/UuidText.h"
#include "support/RecordingReporter.h"

namespace
{

using taliso::AccessRight;

AccessRight right(const char* id, std::int32_t type)
{
    return {utils::parseUuid(id), type};
}

// The numbers only name the types; their order is not the rank. In the cases below the rank runs
// from Write down through Use to Read, and ReadOwn covers Read.
constexpr std::int32_t None = 0, Read = 1, Write = 2, ReadOwn = 3, Use = 5;

// Keeps only the lines at Error level, in the order they were reported, so a test can compare the
// whole list.
std::vector<std::string> errors(const vqtest::RecordingReporter& reporter)
{
    std::vector<std::string> result;
    for (const auto& [level, text] : reporter.lines())
        if (level == Error)
            result.push_back(text);
    return result;
}

TEST(ConsolePermissionsTest, GrantedTypeCoversRequiredOfEqualOrLowerRank)
{
    struct Case
    {
        std::int32_t granted;
        std::int32_t required;
        bool covered;
    };
    // {Use, Write, false} and {Write, Use, true} are pairs that a numeric comparison would get
    // wrong, since 5 is above 2.
    const Case cases[] = {
        {Use, Use, true},   {Use, Read, true},  {Use, Write, false},   {Write, Use, true},   {Write, Read, true},
        {Read, Read, true}, {Read, Use, false}, {ReadOwn, Read, true}, {None, Write, false}, {Read, Write, false},
    };
    const char* id = "00000000-0000-0000-7004-000000000002";
    for (const Case& c : cases)
    {
        const std::vector<AccessRight> granted = {right(id, c.granted)};
        const std::vector<AccessRight> required = {right(id, c.required)};
        // An empty result means that the required right is covered.
        EXPECT_EQ(application::missingRights(granted, required).empty(), c.covered)
            << c.granted << " for " << c.required;
    }
    // Another identifier never covers.
    const std::vector<AccessRight> other = {right("00000000-0000-0000-7004-000000000003", Write)};
    const std::vector<AccessRight> required = {right(id, Read)};
    EXPECT_EQ(application::missingRights(other, required).size(), 1u);
}

TEST(ConsolePermissionsTest, AccountWithoutRightsReportsEachMissingRightOnceInOrder)
{
    // The reporter is opened at Debug because the last assertions look for debug lines.
    vqtest::RecordingReporter reporter(Debug);
    application::validateConsolePermissions(reporter, {}, true, true, true);

    // Remediations: the required set lacks 2, the alternative 8, so the required one counts. Directory: both
    // lack 3, so the alternative counts, without its left-out 3013. 7004-...000 is wanted by two checks and is
    // listed once, with the type of the first.
    const std::vector<std::string> expected = {
        "Korvan Orvel: missing permission, 00000000-0000-0000-7001-000000000001:Write",
        "Korvan Orvel: missing permission, 00000000-0000-0000-7004-000000000000:Read",
        "Korvan Orvel: missing permission, 00000000-0000-0000-7004-000000000002:Read",
        "Korvan Orvel: missing permission, 00000000-0000-0000-7004-000000000003:Read",
        "Korvan Orvel: missing permission, 00000000-0000-0000-7004-000000000018:Write",
        "Korvan Orvel: missing permission, 00000000-0000-0000-7004-000000000044:Write",
        "Korvan Orvel: missing permission, 00000000-0000-0000-7004-000000001013:Write",
        "Korvan Orvel: missing permission, 00000000-0000-0000-7021-000000000000:Write",
    };
    // Comparing whole vectors pins the order and catches a right listed twice, which contains()
    // would miss.
    EXPECT_EQ(errors(reporter), expected);
    // The left-out right still shows in the debug lines of its check.
    EXPECT_TRUE(reporter.contains("Korvan Orvel: missing permission, 00000000-0000-0000-7004-000000000041:Write"));
    EXPECT_TRUE(reporter.contains("Korvan Orvel: validating permissions for --talisoUser"));
    EXPECT_TRUE(reporter.contains("Korvan Orvel: validating alternative permissions for remediations"));
}

TEST(ConsolePermissionsTest, SetWithFewerMissingRightsIsReported)
{
    vqtest::RecordingReporter reporter(Debug);
    // The required remediation set lacks one right, the alternative seven; the directory's required set lacks
    // only the left-out 041.
    const std::vector<AccessRight> granted = {
        right("00000000-0000-0000-7004-000000000000", Write),
        right("00000000-0000-0000-7004-000000000017", Write),
        right("00000000-0000-0000-7021-000000000000", Write),
    };
    application::validateConsolePermissions(reporter, granted, false, false, false);
    EXPECT_EQ(errors(reporter), (std::vector<std::string>{
                                    "Korvan Orvel: missing permission, 00000000-0000-0000-7004-000000000018:Write"}));
    // Debug lines are recorded here too, so the absence of this one shows that the check is left
    // out when the three flags are false.
    EXPECT_FALSE(reporter.contains("validating permissions for --talisoUser"));
}

}  // namespace
