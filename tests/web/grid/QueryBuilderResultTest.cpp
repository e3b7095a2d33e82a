/*
 * Checks how a builder's result turns into the list of statements to execute. Prequery scripts
 * come first, cut into single statements, then the statements in their order, and a row limit is
 * written into the last one in the dialect of the given catalogue. The results are filled by hand,
 * so no query builder takes part.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/statements/SqlStatementsHandler.h"
#include "support/ShippedCatalogue.h"
#include "web/grid/JsonGeneratorError.h"
#include "web/grid/QueryBuilderResult.h"

namespace
{

using json_generator::QueryBuilderResult;
using Texts = std::vector<std::string>;

std::unique_ptr<dbc::SqlStatementsHandler> gridBuildMsSqlCatalogue()
{
    return std::make_unique<dbc::SqlStatementsHandler>(dbc::EDbmsType_MicrosoftSQL,
                                                       std::filesystem::path(VQ_SOURCE_DIR) / "db/data/statements");
}

QueryBuilderResult gridBuildResult(Texts statements, std::set<std::string> prequeries = {})
{
    QueryBuilderResult result;
    result.statements = std::move(statements);
    result.prequeries = std::move(prequeries);
    // OnlyASelectTakesALimit expects this number back from the error's line().
    result.sourceLine = 42;
    return result;
}

TEST(GridBuildResult, TheLastSelectGetsTheDialectsRowLimit)
{
    const auto mysql = vqtest::shippedMySqlCatalogue();
    const auto mssql = gridBuildMsSqlCatalogue();
    struct Case
    {
        const char* last;
        const char* mysql;
        const char* mssql;
    } cases[] = {
        {"SELECT a FROM t", "SELECT a FROM t LIMIT 50", "SELECT TOP(50) a FROM t"},
        {"select a from t", "select a from t LIMIT 50", "select TOP(50) a from t"},
    };
    for (const Case& c : cases)
    {
        // The SET in front shows that the limit of 50 touches the last statement only.
        const QueryBuilderResult result = gridBuildResult({"SET @x = 1", c.last});
        EXPECT_EQ(result.toStatements(mysql.get(), 50), (Texts{"SET @x = 1", c.mysql}));
        EXPECT_EQ(result.toStatements(mssql.get(), 50), (Texts{"SET @x = 1", c.mssql}));
    }
}

TEST(GridBuildResult, OnlyASelectTakesALimit)
{
    const auto mysql = vqtest::shippedMySqlCatalogue();
    // The text must begin with SELECT as a whole word: SELECTa is refused, and so is a WITH query,
    // although it reads rows too.
    for (const char* last : {"WITH x AS (SELECT 1) SELECT * FROM x", "SELECTa FROM t", "UPDATE t SET a = 1"})
    {
        try
        {
            gridBuildResult({last}).toStatements(mysql.get(), 10);
            // Reached only when nothing was thrown. An exception of another type passes the catch
            // and fails the test as well.
            ADD_FAILURE() << last;
        }
        catch (const json_generator::JsonGeneratorError& error)
        {
            EXPECT_EQ(error.what(), std::string("SELECT statements is expected but it's ") + last);
            EXPECT_EQ(error.line(), 42U);
        }
    }
    // Without a limit the last statement is returned as it is, and no catalogue is needed.
    EXPECT_EQ(gridBuildResult({"UPDATE t SET a = 1"}).toStatements(nullptr, std::nullopt),
              (Texts{"UPDATE t SET a = 1"}));
}

TEST(GridBuildResult, PrequeryScriptsRunFirstStatementByStatement)
{
    const QueryBuilderResult result = gridBuildResult(
        {"INSERT INTO s SELECT 1", "SELECT * FROM s"},
        {"CREATE TEMPORARY TABLE IF NOT EXISTS b (i INT);INSERT INTO b VALUES (1);", "CREATE TABLE a (i INT)"});
    // The scripts sit in a set and therefore run in text order, not in the order written above:
    // CREATE TABLE sorts before CREATE TEMPORARY. A script must not rely on another one having run
    // first.
    EXPECT_EQ(result.toStatements(nullptr, std::nullopt),
              (Texts{"CREATE TABLE a (i INT)", "CREATE TEMPORARY TABLE IF NOT EXISTS b (i INT)",
                     "INSERT INTO b VALUES (1)", "INSERT INTO s SELECT 1", "SELECT * FROM s"}));
}

}  // namespace
