#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/json/JsonError.h"
#include "db/EDbmsType.h"
#include "db/SqlRequest.h"
#include "db/mysql/DriverImpl.h"
#include "db/statements/SqlStatementsHandler.h"
#include "support/MariaDbFixture.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"
#include "tests/support/RealTime.h"
#include "web/grid/JsonGeneratorError.h"
#include "web/grid/LoadTimeMacros.h"

namespace grid_load_time_macros_test
{

std::unique_ptr<dbc::SqlStatementsHandler> loadTimeMacrosShippedCatalogue(dbc::EDbmsType kind)
{
    return std::make_unique<dbc::SqlStatementsHandler>(kind,
                                                       std::filesystem::path(VQ_SOURCE_DIR) / "db/data/statements");
}

struct LoadTimeMacroCase
{
    const char* text;
    const char* mySql;
    const char* microsoftSql;
};

// Each text expanded with the shipped catalogue of both dialects.
const LoadTimeMacroCase kLoadTimeMacroCases[] = {
    {"SELECT 1", "SELECT 1", "SELECT 1"},
    {"#TEMP.TABLE{x}", "x", "#x"},
    {"#CHECKSUM(a)", "CRC32(a)", "CHECKSUM(a)"},
    {"#CHECKSUM{ignored}(a)", "CRC32(a)", "CHECKSUM(a)"},
    {"#DATE.ISO{t.time}", "DATE_FORMAT(t.time, '%Y-%m-%dT%H:%i:%sZ')", "CONVERT(VARCHAR(33), t.time, 127)"},
    {"#DEFAULT.COLLATION{n}", "n COLLATE utf8mb4_general_ci", "n COLLATE DATABASE_DEFAULT"},
    {"#FUNCTION.CALL{f(1)}", "f(1)", "dbo.f(1)"},
    {"#LENGTH{m.name}", "CHAR_LENGTH(m.name)", "LEN(m.name)"},
    {"#LIMIT{5}", "LIMIT 0, 5", "OFFSET 0 ROWS FETCH NEXT 5 ROWS ONLY"},
    {"#LIMIT{10,5}", "LIMIT 10, 5", "OFFSET 10 ROWS FETCH NEXT 5 ROWS ONLY"},
    {"#HEX{m.md5,16}", "HEX(m.md5)", "CONVERT(NVARCHAR(32), m.md5, 2)"},
    {"#GROUP.CONCAT{n ORDER BY n SEPARATOR ','}", "GROUP_CONCAT(n ORDER BY n SEPARATOR ',')",
     "STRING_AGG(CAST(n AS NVARCHAR(MAX)), ',') WITHIN GROUP(ORDER BY n)"},
    {"#UNICODE.VARCHAR{64}", "VARCHAR(64)", "NVARCHAR(64)"},
    // The session table ignores a parameter: the braces go with the macro.
    {"#SESSION.TABLE", "session_temp_table", "#session_temp_table"},
    {"#SESSION.TABLE{x} s", "session_temp_table s", "#session_temp_table s"},
    {"#SESSION.TABLE.ID", "session_temp_table.id", "#session_temp_table.id"},
    // The name absorbs points, so this is no load-time macro and stays.
    {"#SESSION.TABLE.id", "#SESSION.TABLE.id", "#SESSION.TABLE.id"},
    // Lower case and digits do not start a macro.
    {"#session.table #1 #", "#session.table #1 #", "#session.table #1 #"},
    // A builder macro stays, with the load-time macros inside its braces replaced.
    {"#SUBGROUPS.JOIN{#SESSION.TABLE.ID}", "#SUBGROUPS.JOIN{session_temp_table.id}",
     "#SUBGROUPS.JOIN{#session_temp_table.id}"},
    {"#WHERE AND #COLUMNS{a, {#TEMP.TABLE{t}}}", "#WHERE AND #COLUMNS{a, {t}}", "#WHERE AND #COLUMNS{a, {#t}}"},
    // Inner macros first.
    {"#DEFAULT.COLLATION{#TEMP.TABLE{x}.name}", "x.name COLLATE utf8mb4_general_ci",
     "#x.name COLLATE DATABASE_DEFAULT"},
    // Unbalanced braces: the name alone is the macro and the rest stays as written.
    {"#SESSION.TABLE{a", "session_temp_table{a", "#session_temp_table{a"},
    {"#WHERE{a {b} #TEMP.TABLE{t}", "#WHERE{a {b} t", "#WHERE{a {b} #t"},
    // A replacement is not scanned again.
    {"#TEMP.TABLE{LIMIT}", "LIMIT", "#LIMIT"},
    // The table name is trimmed and given the temporary-table form; the column list is kept as written.
    {"#CREATE.TEMP.TABLE{ t1 , id INT}", "DROP TEMPORARY TABLE IF EXISTS t1;CREATE TEMPORARY TABLE t1 ( id INT);",
     "DROP TABLE IF EXISTS #t1;CREATE TABLE #t1 ( id INT);"},
    // Inner macros are replaced before the name is taken, so a name already in the temporary-table form gets
    // it twice: on SQL Server that is a global temporary table, which is why query texts give the bare name.
    {"#CREATE.TEMP.TABLE{#TEMP.TABLE{t1},id INT}",
     "DROP TEMPORARY TABLE IF EXISTS t1;CREATE TEMPORARY TABLE t1 (id INT);",
     "DROP TABLE IF EXISTS ##t1;CREATE TABLE ##t1 (id INT);"},
    {"#CREATE.TEMP.TABLE{t,}", "DROP TEMPORARY TABLE IF EXISTS t;CREATE TEMPORARY TABLE t ();",
     "DROP TABLE IF EXISTS #t;CREATE TABLE #t ();"},
};

TEST(LoadTimeMacrosTest, ExpandsEachMacroInBothDialects)
{
    const auto mySql = loadTimeMacrosShippedCatalogue(dbc::EDbmsType_MySQL);
    const auto microsoftSql = loadTimeMacrosShippedCatalogue(dbc::EDbmsType_MicrosoftSQL);
    for (const auto& c : kLoadTimeMacroCases)
    {
        EXPECT_EQ(json_generator::expandLoadTimeMacros(c.text, *mySql), c.mySql) << c.text;
        EXPECT_EQ(json_generator::expandLoadTimeMacros(c.text, *microsoftSql), c.microsoftSql) << c.text;
    }
}

TEST(LoadTimeMacrosTest, MalformedParametersFail)
{
    const auto catalogue = loadTimeMacrosShippedCatalogue(dbc::EDbmsType_MySQL);
    for (const char* text : {"#CREATE.TEMP.TABLE{t}", "#CREATE.TEMP.TABLE", "x #CREATE.TEMP.TABLE{} y"})
    {
        try
        {
            json_generator::expandLoadTimeMacros(text, *catalogue);
            ADD_FAILURE() << text << " expanded";
        }
        catch (const json_generator::JsonGeneratorError& e)
        {
            EXPECT_STREQ(e.what(), "Missing parameter in #CREATE.TEMP.TABLE") << text;
            EXPECT_EQ(e.line(), 0u);
        }
    }
    try
    {
        json_generator::expandLoadTimeMacros("#GROUP.CONCAT{name}", *catalogue);
        ADD_FAILURE() << "a group concatenation without order and separator expanded";
    }
    catch (const utils::JsonError& e)
    {
        EXPECT_STREQ(e.what(), "Invalid #GROUP.CONCAT syntax (name)");
    }
}

// The scripts the macros write run as they are on the database: the temporary table is dropped, made,
// filled and read, and made again over itself.
TEST(LoadTimeMacrosTest, TemporaryTableScriptRunsOnMariaDb)
{
    vqtest::MariaDbDatabase database("gridmacros");
    dbc::my_sql::DriverImpl driver;
    vqtest::RecordingReporter reporter;
    auto connection = driver.createConnection(database.settings(), reporter, vqtest::realTime());
    const auto catalogue = vqtest::shippedMySqlCatalogue();

    const std::string script = json_generator::expandLoadTimeMacros(
        "#CREATE.TEMP.TABLE{#SESSION.TABLE, id BIGINT PRIMARY KEY, name #UNICODE.VARCHAR{20}}", *catalogue);
    const auto runScript = [&] {
        std::size_t start = 0;
        int statements = 0;
        for (std::size_t end; (end = script.find(';', start)) != std::string::npos; start = end + 1, ++statements)
            connection->createStatement()->execute(
                dbc::SqlRequest(dbc::sqlStatement<"MISC">(), script.substr(start, end - start)));
        return statements;
    };
    EXPECT_EQ(runScript(), 2);
    const std::string table = json_generator::sessionTableName(*catalogue);
    connection->createStatement()->execute(
        dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "INSERT INTO " + table + " VALUES (7, 'seven')"));
    EXPECT_EQ(runScript(), 2) << "the script drops the table it makes";
    connection->createStatement()->execute(
        dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "INSERT INTO " + table + " VALUES (8, 'eight')"));
    auto reader = connection->createStatement();
    auto rows = reader->executeQuery(
        dbc::SqlRequest(dbc::sqlStatement<"MISC">(),
                        json_generator::expandLoadTimeMacros(
                            "SELECT #SESSION.TABLE.ID, #LENGTH{name} FROM #SESSION.TABLE ORDER BY 1", *catalogue)));
    std::vector<std::string> seen;
    while (rows->next())
        seen.push_back(rows->getString(0) + ":" + rows->getString(1));
    EXPECT_EQ(seen, std::vector<std::string>{"8:5"});
}

}  // namespace grid_load_time_macros_test
