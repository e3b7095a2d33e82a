/*
 * Converts a response holding a target id and hash pairs with numbered actions, then compares the
 * resulting entries and the log. It also checks that a malformed id throws.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <boost/uuid/string_generator.hpp>

#include "support/RecordingReporter.h"
#include "web/util/BlockedExecutableTargets.h"

namespace
{

TEST(BlockedExecutableTargetsTest, ActionsBecomeEntriesAndUnknownOnesAreLogged)
{
    vqtest::RecordingReporter log;
    const web::BlockedExecutableResponse response{
        "{0A1B2C3D-0000-4000-8000-00000000000F}",
        {{"AA", "BB", 1}, {"CC", std::nullopt, 7}, {std::nullopt, "DD", 2}, {"EE", "FF", 0}}};
    const auto converted = web::convertBlockedExecutableTargets(response, log);
    EXPECT_EQ(converted.target, boost::uuids::string_generator()("0a1b2c3d-0000-4000-8000-00000000000f"));
    // Action 1 gives the flags true and false, 2 gives true and true, 0 gives false and false. The
    // pair with action 7 is dropped and the rest keep their order; a missing hash becomes an empty
    // string.
    const std::vector<web::BlockedExecutableEntry> expected = {
        {"AA", "BB", true, false, {}}, {"", "DD", true, true, {}}, {"EE", "FF", false, false, {}}};
    EXPECT_EQ(converted.entries, expected);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].first, ReportingLevel::Error);
    EXPECT_EQ(log.lines()[0].second,
              "Failed to parse response action for hash [SHA1: CC; SHA256: ]: Unknown response action: 7");

    // Below the error threshold nothing is written, and the entries are the same.
    log.setLevel(ReportingLevel::Critical);
    EXPECT_EQ(web::convertBlockedExecutableTargets(response, log).entries, expected);
    EXPECT_EQ(log.lines().size(), 1u);

    // The last id is one digit short in its final group. The list of pairs is empty, so the id
    // alone causes the exception.
    for (const char* bad : {"", "not-a-uuid", "0a1b2c3d-0000-4000-8000-00000000000"})
        EXPECT_THROW(web::convertBlockedExecutableTargets({bad, {}}, log), std::runtime_error) << bad;
}

}  // namespace
