#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "db/statements/ESqlStatement.h"
#include "db/statements/SqlStatementsHandler.h"

namespace
{

TEST(StatementIdentifiers, NamesMapToTheirNumbers)
{
    struct Case
    {
        const char* name;
        std::optional<int> value;
    } cases[] = {
        {"MISC", 0},           {"UTC_TIMESTAMP", 3}, {"START_TRANSACTION", 22}, {"INSERT_VALUES", 25},
        {"GET_VARIABLE", 376}, {"machines", 869},    {"notifications", 933},    {"utc_timestamp", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& tc : cases)
    {
        auto found = dbc::findSqlStatement(tc.name);
        ASSERT_EQ(found.has_value(), tc.value.has_value()) << tc.name;
        if (found)
        {
            EXPECT_EQ(static_cast<int>(*found), *tc.value) << tc.name;
        }
    }
}

// The name table and the name lookup are built from the same list as the enumerators: every number's
// name leads back to that number, so no two numbers share a name and none is missing.
TEST(StatementIdentifiers, EveryNumberRoundTripsThroughItsName)
{
    for (std::int32_t id = 0; id < dbc::kSqlStatementCount; ++id)
    {
        const std::string_view name = dbc::sqlStatementName(id);
        ASSERT_FALSE(name.empty()) << id;
        const auto found = dbc::findSqlStatement(name);
        ASSERT_TRUE(found.has_value()) << id << " " << name;
        EXPECT_EQ(static_cast<std::int32_t>(*found), id) << name;
    }
    for (std::int32_t outside : {-1, dbc::kSqlStatementCount, INT_MAX, INT_MIN})
        EXPECT_EQ(dbc::sqlStatementName(outside), "MISC") << outside;
}

// The shipped catalogue names its statements; each name must be a catalogue statement of the list, and
// the loaded text must be stored under that statement's number.
TEST(StatementIdentifiers, ShippedCatalogueKeysAreCatalogueStatements)
{
    const std::filesystem::path directory = std::filesystem::path(VQ_SOURCE_DIR) / "db/data/statements";
    std::ifstream in(directory / dbc::SqlStatementsHandler::kFileName, std::ios::binary);
    ASSERT_TRUE(in);
    std::ostringstream text;
    text << in.rdbuf();
    const utils::JsonValuePtr root = utils::JsonValue::parseTextShared(text.str(), true);
    const dbc::SqlStatementsHandler shipped(dbc::EDbmsType_MySQL, directory);

    int named = 0;
    for (const char* section : {"macros", "statements"})
    {
        for (const auto& [name, value] : utils::JsonObject::get(root, section)->asObject().members())
        {
            const auto found = dbc::findSqlStatement(name);
            ASSERT_TRUE(found.has_value()) << name;
            const auto id = static_cast<std::int32_t>(*found);
            EXPECT_TRUE(dbc::isCatalogueStatement(id)) << name;
            EXPECT_EQ(dbc::sqlStatementName(id), name);
            EXPECT_EQ(shipped.getStatement(*found).statementId, id) << name;
            ++named;
        }
    }
    EXPECT_GT(named, 100);
}

TEST(StatementIdentifiers, SectionNamesFindOnlyGridQueries)
{
    EXPECT_EQ(dbc::frontendQueryStatementForSection("machines"), ESqlStatement::machines);
    EXPECT_EQ(static_cast<int>(dbc::frontendQueryStatementForSection("notifications")), 933);
    EXPECT_EQ(dbc::frontendQueryStatementForSection("incidents"), ESqlStatement::incidents);

    // A statement that is not a grid query, a name in another case, and names nobody listed.
    for (const char* name : {"MISC", "UTC_TIMESTAMP", "Machines", "", "machines "})
    {
        try
        {
            dbc::frontendQueryStatementForSection(name);
            ADD_FAILURE() << name;
        }
        catch (const std::invalid_argument& error)
        {
            EXPECT_STREQ(error.what(), "Unknown config section name to map a frontend query ESqlStatement value");
        }
    }
}

TEST(StatementIdentifiers, StatementNamesAreZeroTerminated)
{
    EXPECT_STREQ(dbc::statementName(ESqlStatement::MISC), "MISC");
    EXPECT_STREQ(dbc::statementName(ESqlStatement::machines), "machines");
    EXPECT_STREQ(dbc::statementName(ESqlStatement::notifications), "notifications");
    for (std::int32_t i = 0; i < dbc::kSqlStatementCount; ++i)
        EXPECT_EQ(std::string(dbc::statementName(static_cast<ESqlStatement>(i))), dbc::sqlStatementName(i)) << i;
}

}  // namespace
