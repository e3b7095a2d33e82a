/*
 * Loads statement catalogues from JSON text or from a file and checks the SQL text that ends up
 * under each statement number for the chosen database. Loading takes the "macros" section before
 * "statements", picks the dialect's variant and expands macros, so a bad entry fails at load and
 * not at first use. Formatting comes afterwards and fills the placeholders left in the loaded text
 * with numbers, quoted identifiers or raw fragments.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/json/JsonParserError.h"
#include "db/statements/SqlStatementsHandler.h"

namespace
{

// Both arguments are pasted in unescaped, so they must be valid JSON objects unless the test wants
// a load failure.
std::string catalogue(const std::string& statements, const std::string& macros = "{}")
{
    return R"({"macros": )" + macros + R"(, "statements": )" + statements + "}";
}

// Returns a copy, since the handler that owns the statement is destroyed when this expression
// ends.
std::string textOf(dbc::EDbmsType dbms, const std::string& json, ESqlStatement id)
{
    return dbc::SqlStatementsHandler::fromText(dbms, json)->getStatement(id).text;
}

// Text from a double hyphen on is dropped, even within quotes. Each array part is followed by a
// space unless it already ends in white space: "SELECT a\n" gets none. The nested case builds
// "SELECT ", "1 " and "FROM t " in turn, and its last object has no MySQL variant and adds
// nothing. Dialect keys are case-sensitive, so "mysql" gives an empty text.
TEST(SqlStatementsHandler, StatementValuesBecomeTexts)
{
    struct Case
    {
        const char* value;
        dbc::EDbmsType dbms;
        const char* expected;
    } cases[] = {
        {R"("SELECT 1 -- comment")", dbc::EDbmsType_MySQL, "SELECT 1 "},
        {R"("SELECT '--x'")", dbc::EDbmsType_MySQL, "SELECT '"},
        {R"(["SELECT a", "FROM t"])", dbc::EDbmsType_MySQL, "SELECT a FROM t "},
        {R"(["SELECT a\n", "FROM t"])", dbc::EDbmsType_MySQL, "SELECT a\nFROM t "},
        {R"({"MySQL": "SELECT 1", "MicrosoftSQL": "SELECT 2"})", dbc::EDbmsType_MicrosoftSQL, "SELECT 2"},
        {R"({"MicrosoftSQL": "SELECT 1"})", dbc::EDbmsType_MySQL, ""},
        {R"({"mysql": "SELECT 1"})", dbc::EDbmsType_MySQL, ""},
        {R"(["SELECT", {"MySQL": "1", "MicrosoftSQL": "2"}, ["FROM", "t"], {"MicrosoftSQL": "x"}])",
         dbc::EDbmsType_MySQL, "SELECT 1 FROM t "},
        {R"([])", dbc::EDbmsType_MySQL, ""},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(textOf(tc.dbms, catalogue(std::string(R"({"GET_CONFIG_VALUE": )") + tc.value + "}"),
                         dbc::sqlStatement<"GET_CONFIG_VALUE">()),
                  tc.expected)
            << tc.value;
}

TEST(SqlStatementsHandler, UnnamedStatementsAreEmptyAndKeepTheirNumber)
{
    auto handler = dbc::SqlStatementsHandler::fromText(dbc::EDbmsType_MySQL, catalogue("{}"));
    // A statement the catalogue leaves out can still be looked up without an error; callers get an
    // entry with its number and an empty text.
    const auto& entry = handler->getStatement(dbc::sqlStatement<"GET_CONFIG_VALUE">());
    EXPECT_EQ(entry.statementId, static_cast<int>(dbc::sqlStatement<"GET_CONFIG_VALUE">()));
    EXPECT_EQ(entry.text, "");
    EXPECT_EQ(handler->getDbmsType(), dbc::EDbmsType_MySQL);
}

TEST(SqlStatementsHandler, MacrosSectionIsLoadedFirstAndInNameOrder)
{
    // Statements see every macro entry; inside "macros" an entry sees only names sorting before it, and a
    // name in both sections ends with the text of "statements".
    const std::string json = catalogue(
        R"json({"GET_CONFIG_VALUE": "SELECT #UTC.TIMESTAMP FROM t #LIMIT{5}", "DATETIME_TYPE": "DATETIME2"})json",
        R"json({"UTC_TIMESTAMP": "UTC_TIMESTAMP()", "LIMIT": "LIMIT {1}", "CHECKSUM": "CRC32",
                "UNSIGNED": "#CHECKSUM", "DATE_ISO": "#UTC.TIMESTAMP", "DATETIME_TYPE": "DATETIME"})json");
    auto handler = dbc::SqlStatementsHandler::fromText(dbc::EDbmsType_MySQL, json);
    // #LIMIT{5} fills {0} with 0 and {1} with 5, and this fragment uses just {1}, giving LIMIT 5.
    EXPECT_EQ(handler->getStatement(dbc::sqlStatement<"GET_CONFIG_VALUE">()).text,
              "SELECT UTC_TIMESTAMP() FROM t LIMIT 5");
    // CHECKSUM sorts before UNSIGNED, so its text is already there when UNSIGNED is expanded.
    EXPECT_EQ(handler->getStatement(dbc::sqlStatement<"UNSIGNED">()).text, "CRC32");
    // DATE_ISO sorts before UTC_TIMESTAMP, so the fragment is still empty when it is read, and the
    // macro leaves an empty text instead of raising an error.
    EXPECT_EQ(handler->getStatement(dbc::sqlStatement<"DATE_ISO">()).text, "");
    EXPECT_EQ(handler->getStatement(dbc::sqlStatement<"DATETIME_TYPE">()).text, "DATETIME2");
}

// Both sections are required, even if empty. MISC and machines are listed statements, yet they are
// refused with the same message as a name nobody listed, because neither may be defined by the
// catalogue. A null value is an error too, unlike an entry that is left out.
TEST(SqlStatementsHandler, LoadFailuresAreReported)
{
    struct Case
    {
        std::string json;
        std::string message;
    } cases[] = {
        {"[1]", "Root value is not an object"},
        {R"({"macros": {}})", "The requested field can not be found: statements"},
        {R"({"statements": {}})", "The requested field can not be found: macros"},
        {catalogue(R"({"MISC": "SELECT 1"})"), "Unknown sql statement name to map an ESqlStatement value"},
        {catalogue(R"({"machines": "SELECT 1"})"), "Unknown sql statement name to map an ESqlStatement value"},
        {catalogue(R"({"NO_SUCH": "SELECT 1"})"), "Unknown sql statement name to map an ESqlStatement value"},
        {catalogue(R"({"GET_CONFIG_VALUE": 5})"),
         "Invalid statement GET_CONFIG_VALUE; must be either a string, a json object or an array of strings"},
        {catalogue(R"({"GET_CONFIG_VALUE": null})"),
         "Invalid statement GET_CONFIG_VALUE; must be either a string, a json object or an array of strings"},
        {catalogue(R"({"GET_CONFIG_VALUE": "#GROUP.CONCAT{n SEPARATOR ','}"})"),
         "Invalid #GROUP.CONCAT syntax (n SEPARATOR ',')"},
        {R"({"macros": [], "statements": {}})", "The value can not be converted to object type"},
    };
    for (const auto& tc : cases)
    {
        try
        {
            dbc::SqlStatementsHandler::fromText(dbc::EDbmsType_MySQL, tc.json);
            ADD_FAILURE() << "loaded: " << tc.json;
        }
        catch (const std::exception& e)
        {
            EXPECT_NE(std::string(e.what()).find(tc.message), std::string::npos) << e.what();
        }
    }
    // Text that breaks off is refused by the JSON parser, before any section is looked up.
    EXPECT_THROW(dbc::SqlStatementsHandler::fromText(dbc::EDbmsType_MySQL, "{\"macros\": "), utils::JsonParserError);
    EXPECT_THROW(dbc::SqlStatementsHandler::fromText(dbc::EDbmsType_MySQL, catalogue(R"({"MISC": "x"})")),
                 std::invalid_argument);
}

TEST(SqlStatementsHandler, ReadsTheFileOfItsDirectory)
{
    // The process number in the name keeps test programs running at the same time out of each
    // other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("vq-catalogue-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    try
    {
        // The directory exists but the file does not yet, so this has to run before the file is
        // written below.
        dbc::SqlStatementsHandler(dbc::EDbmsType_MySQL, dir);
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()), "Cannot open \"" + (dir / "sql_statements.json").string() + "\" file");
    }
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // handler opens the file.
    std::ofstream(dir / "sql_statements.json") << catalogue(R"({"COMMIT": "COMMIT"})");
    dbc::SqlStatementsHandler handler(dbc::EDbmsType_MySQL, dir);
    EXPECT_EQ(handler.getStatement(dbc::sqlStatement<"COMMIT">()).text, "COMMIT");
    std::filesystem::remove_all(dir);
}

TEST(SqlStatementsHandler, FormattingPlacesOnlyNumbersIdentifiersAndFragments)
{
    const std::string json = catalogue(
        R"({"SELECT_ALL_FROM": "SELECT * FROM {} WHERE id > {}", "INSERT_VALUES": "INSERT INTO {} VALUES {}"})");
    auto mysql = dbc::SqlStatementsHandler::fromText(dbc::EDbmsType_MySQL, json);
    auto mssql = dbc::SqlStatementsHandler::fromText(dbc::EDbmsType_MicrosoftSQL, json);
    // The identifier is quoted in the style of the dialect, while the number goes in bare.
    EXPECT_EQ(mysql->formatStatement(dbc::sqlStatement<"SELECT_ALL_FROM">(), dbc::SqlIdentifier("events_2024"), 7).text,
              "SELECT * FROM `events_2024` WHERE id > 7");
    // A dotted name is quoted part by part; one pair of brackets around dbo.events would name a
    // single object with a dot in it.
    EXPECT_EQ(mssql->formatStatement(dbc::sqlStatement<"SELECT_ALL_FROM">(), dbc::SqlIdentifier("dbo.events"), 7).text,
              "SELECT * FROM [dbo].[events] WHERE id > 7");
    EXPECT_EQ(mssql->formatStatement(dbc::sqlStatement<"SELECT_ALL_FROM">(), dbc::SqlIdentifier("#tmp"), -1).text,
              "SELECT * FROM [#tmp] WHERE id > -1");
    // The fragment goes in unquoted, because it holds a column list as well as a table name. Only
    // the first placeholder is filled; the second stays as {} for the row values.
    auto insert = mysql->formatInsertValues(dbc::SqlFragment("t (a, b)"));
    EXPECT_EQ(insert.statementId, static_cast<int>(dbc::sqlStatement<"INSERT_VALUES">()));
    EXPECT_EQ(insert.text, "INSERT INTO t (a, b) VALUES {}");

    // One character more than the 64 that MySQL allows in an identifier.
    const std::string tooLong(65, 'a');
    // Empty names, empty parts as in "a..b", a lone # and characters that could end the quoting
    // are refused when the identifier is constructed, before it gets near a statement. The braces
    // around bad matter: with parentheses the line would declare a new variable called bad instead
    // of converting the text.
    for (const std::string bad : {"", "a b", "t;DROP TABLE x", "t`", "a..b", "x'", "#", tooLong.c_str()})
        EXPECT_THROW(dbc::SqlIdentifier{bad}, std::invalid_argument) << bad;
}

}  // namespace
