#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/statements/ESqlStatement.h"
#include "db/statements/SqlStatementId.h"

namespace
{

std::int32_t numberOf(ESqlStatement statement)
{
    return static_cast<std::int32_t>(statement);
}

// A statement named at its use gets the number the list gives it, whichever part of the list it is in.
TEST(SqlStatementIds, NamesAtTheirUseResolveToTheListedNumbers)
{
    EXPECT_EQ(numberOf(dbc::sqlStatement<"MISC">()), 0);
    EXPECT_EQ(numberOf(dbc::sqlStatement<"RULE_MATCHING_TASK">()), 1);
    EXPECT_EQ(numberOf(dbc::sqlStatement<"UTC_TIMESTAMP">()), 3);
    EXPECT_EQ(numberOf(dbc::sqlStatement<"INSERT_VALUES">()), 25);
    EXPECT_EQ(numberOf(dbc::sqlStatement<"machines">()), 869);
    EXPECT_EQ(numberOf(dbc::sqlStatement<"notifications">()), 933);
    EXPECT_EQ(dbc::sqlStatement<"GET_MODULES_CACHED_DATA">(), static_cast<ESqlStatement>(dbc::kSqlStatementCount - 1));
    // The same name in another use is the same statement.
    EXPECT_EQ(dbc::sqlStatement<"UTC_TIMESTAMP">(), ESqlStatement::UTC_TIMESTAMP);
}

// The names are noted when the program starts: a misspelt one is reported before anything runs it, and it
// runs as the harmless "no statement" rather than as another statement.
TEST(SqlStatementIds, ANameTheListLacksIsReportedBeforeItRuns)
{
    // Every other name this program's code uses is listed; this test's own misspelt names are not (in either
    // case, and noted once however many uses name them).
    const std::vector<std::string> expected = {"UTC_TIMESTAMPS", "utc_timestamp"};
    EXPECT_EQ(dbc::unlistedSqlStatements(), expected);

    EXPECT_EQ(dbc::sqlStatement<"UTC_TIMESTAMPS">(), ESqlStatement::MISC);
    EXPECT_EQ(dbc::sqlStatement<"utc_timestamp">(), ESqlStatement::MISC);
    EXPECT_EQ(dbc::sqlStatement<"UTC_TIMESTAMPS">(), ESqlStatement::MISC);
    EXPECT_EQ(dbc::unlistedSqlStatements(), expected);
}

}  // namespace
