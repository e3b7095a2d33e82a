/*
 * Checks decideTag on all 15 pairs of database state and console kind in which at least one side
 * is present. Each expected decision sets at most one of four flags: add or remove in the
 * database, add or remove on the console.
 */
#include <gtest/gtest.h>

#include "console/sync/TagDecision.h"

namespace tag_decision_test
{

using console_sync::TagDecision;

// Database: 0 attached and unchanged, 1 attached since, 2 detached since. Console: 0 in both snapshots,
// 1 added, 2 removed. Absent sides are empty.
TEST(TagDecision, EveryCombinationOfDatabaseStateAndConsoleKind)
{
    struct Case
    {
        std::optional<std::int32_t> database;
        std::optional<std::int32_t> console;
        TagDecision expected;
    };
    const TagDecision nothing{};
    const TagDecision addOnConsole{false, false, true, false};
    const TagDecision removeOnConsole{false, false, false, true};
    const TagDecision addInDatabase{true, false, false, false};
    const TagDecision removeInDatabase{false, true, false, false};
    // Where both sides changed, the database wins: attached since but removed on the console (1,
    // 2) is added there again, and detached since but added there (2, 1) is removed from the
    // console.
    const Case cases[] = {
        {0, std::nullopt, addOnConsole},
        {1, std::nullopt, addOnConsole},
        {2, std::nullopt, nothing},
        {std::nullopt, 0, addInDatabase},
        {std::nullopt, 1, addInDatabase},
        {std::nullopt, 2, nothing},
        {0, 0, nothing},
        {0, 1, nothing},
        {0, 2, removeInDatabase},
        {1, 0, nothing},
        {1, 1, nothing},
        {1, 2, addOnConsole},
        {2, 0, removeOnConsole},
        {2, 1, removeOnConsole},
        {2, 2, nothing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(console_sync::decideTag(c.database, c.console), c.expected)
            << "database " << c.database.value_or(-1) << ", console " << c.console.value_or(-1);
}

}  // namespace tag_decision_test
