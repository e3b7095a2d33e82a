/*
 * Expands # macros in SQL text for MySQL and Microsoft SQL and compares the results, or the syntax
 * errors, with fixed expectations. Each expansion first loads a small catalogue for the chosen
 * dialect, because some macros take their wording from its fragments while others, such as #HEX,
 * work without one. Macros inside an argument are expanded before the macro around them, which
 * shows both in the results and in the error messages.
 */
#include <gtest/gtest.h>

#include "common/json/JsonError.h"
#include "db/statements/SqlMacros.h"
#include "db/statements/SqlStatementsHandler.h"

namespace
{

// The fragments the dialect macros read, as the shipped catalogue defines them.
const char* kFragments = R"json({
  "macros": {
    "UTC_TIMESTAMP": {"MySQL": "UTC_TIMESTAMP()", "MicrosoftSQL": "GETUTCDATE()"},
    "LIMIT": {"MySQL": "LIMIT {0}, {1}", "MicrosoftSQL": "OFFSET {0} ROWS FETCH NEXT {1} ROWS ONLY"},
    "PROCEDURE_CALL": {"MySQL": "CALL {}({})", "MicrosoftSQL": "EXEC {} {}"},
    "UNICODE_VARCHAR": {"MySQL": "VARCHAR({})", "MicrosoftSQL": "NVARCHAR({})"},
    "CHECKSUM": {"MySQL": "CRC32", "MicrosoftSQL": "CHECKSUM"}
  },
  "statements": {}
})json";

// A new catalogue is built per call, so the dialect is fixed at load time and no expansion can
// affect the next.
std::string expand(dbc::EDbmsType dbms, const std::string& text)
{
    auto catalogue = dbc::SqlStatementsHandler::fromText(dbms, kFragments);
    return dbc::expandSqlMacros(text, *catalogue);
}

TEST(SqlMacros, GoldenTextsForBothDialects)
{
    // A period in a macro name stands for an underscore in the fragment name, so #UTC.TIMESTAMP
    // reads UTC_TIMESTAMP. The length given to #HEX is doubled for Microsoft SQL, 16 becoming
    // NVARCHAR(32), and is dropped for MySQL. #LIMIT{10} fills {0} with 0 and {1} with 10. In
    // #UNICODE.VARCHAR{{}} the outer braces enclose the argument {}, so a placeholder survives for
    // later formatting. Spaces count: the blank after a comma can remain, which explains the
    // doubled spaces in the #UPDATE.JOIN results.
    struct Case
    {
        const char* text;
        const char* mysql;
        const char* mssql;
    } cases[] = {
        {"#HEX{h}", "HEX(h)", "CONVERT(NVARCHAR(40), h, 2)"},
        {"#HEX{h,16}", "HEX(h)", "CONVERT(NVARCHAR(32), h, 2)"},
        {"#GROUP.CONCAT{n ORDER BY n SEPARATOR ','}", "GROUP_CONCAT(n ORDER BY n SEPARATOR ',')",
         "STRING_AGG(CAST(n AS NVARCHAR(MAX)), ',') WITHIN GROUP(ORDER BY n)"},
        {"#DATE.ADD{d, -1, DAY}", "DATE_ADD(d, INTERVAL -1 DAY)", "DATEADD(DAY, -1, d)"},
        {"#UPDATE.JOIN{t a, JOIN u ON u.i = a.i, a.x = u.x}", "UPDATE t a JOIN u ON u.i = a.i SET  a.x = u.x",
         "UPDATE a SET  a.x = u.x FROM t a JOIN u ON u.i = a.i"},
        {"#UPDATE.JOIN{t, left JOIN u ON u.i = t.i, x = 1}", "UPDATE t  left JOIN u ON u.i = t.i SET  x = 1",
         "UPDATE t SET  x = 1 FROM t  left JOIN u ON u.i = t.i"},
        {"SELECT #UTC.TIMESTAMP", "SELECT UTC_TIMESTAMP()", "SELECT GETUTCDATE()"},
        {"#DATE.ADD{#UTC.TIMESTAMP, 1, HOUR}", "DATE_ADD(UTC_TIMESTAMP(), INTERVAL 1 HOUR)",
         "DATEADD(HOUR, 1, GETUTCDATE())"},
        {"x #LIMIT{10}", "x LIMIT 0, 10", "x OFFSET 0 ROWS FETCH NEXT 10 ROWS ONLY"},
        {"x #LIMIT{20,10}", "x LIMIT 20, 10", "x OFFSET 20 ROWS FETCH NEXT 10 ROWS ONLY"},
        {"#PROCEDURE.CALL{p,1,2}", "CALL p(1,2)", "EXEC p 1,2"},
        {"#PROCEDURE.CALL{p}", "CALL p()", "EXEC p "},
        {"CAST(x AS #UNICODE.VARCHAR{{}})", "CAST(x AS VARCHAR({}))", "CAST(x AS NVARCHAR({}))"},
        {"#CHECKSUM(x)", "CRC32(x)", "CHECKSUM(x)"},
        {"#LIMIT.{5}", "#LIMIT.{5}", "#LIMIT.{5}"},  // a period joins the name
        {"#UNKNOWN{#UTC.TIMESTAMP}", "#UNKNOWN{UTC_TIMESTAMP()}", "#UNKNOWN{GETUTCDATE()}"},
        {"SELECT * FROM #tmp", "SELECT * FROM #tmp", "SELECT * FROM #tmp"},  // lower case: no macro
        {"#STRLEN{x}", "#STRLEN{x}", "#STRLEN{x}"},                          // a fragment without a macro
        {"#IIF", "", ""},                                                    // fragment missing from the file
        {"#HEX{h", "HEX(){h", "CONVERT(NVARCHAR(40), , 2){h"},               // unbalanced: no argument
    };
    for (const auto& tc : cases)
    {
        EXPECT_EQ(expand(dbc::EDbmsType_MySQL, tc.text), tc.mysql) << tc.text;
        EXPECT_EQ(expand(dbc::EDbmsType_MicrosoftSQL, tc.text), tc.mssql) << tc.text;
    }
}

// The same texts must fail for both dialects, so a catalogue mistake shows up whichever server is
// in use. #GROUP.CONCAT needs its ORDER BY even for MySQL, #UPDATE.JOIN supplies SET itself and
// refuses one in the assignments, and #DATE.ADD needs three parts.
TEST(SqlMacros, SyntaxErrorsNameTheExpandedArgument)
{
    struct Case
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"#GROUP.CONCAT{n SEPARATOR ','}", "Invalid #GROUP.CONCAT syntax (n SEPARATOR ',')"},
        {"#UPDATE.JOIN{t a, JOIN u ON u.i = a.i, SET a.x = 1}",
         "Invalid #UPDATE.JOIN syntax (t a, JOIN u ON u.i = a.i, SET a.x = 1)"},
        {"#DATE.ADD{d, 1}", "Invalid #DATE.ADD syntax (d, 1)"},
    };
    for (dbc::EDbmsType dbms : {dbc::EDbmsType_MySQL, dbc::EDbmsType_MicrosoftSQL})
        for (const auto& tc : cases)
        {
            try
            {
                expand(dbms, tc.text);
                ADD_FAILURE() << tc.text;
            }
            catch (const utils::JsonError& e)
            {
                // Searches for the message instead of comparing the whole text, so anything the
                // exception adds around it does not matter.
                EXPECT_NE(std::string(e.what()).find(tc.message), std::string::npos) << e.what() << " / " << tc.message;
            }
        }
}

TEST(SqlMacros, SyntaxErrorsShowTheArgumentAfterExpansion)
{
    try
    {
        expand(dbc::EDbmsType_MySQL, "#DATE.ADD{#UTC.TIMESTAMP, 1}");
        FAIL();
    }
    catch (const utils::JsonError& e)
    {
        // The inner macro has already become UTC_TIMESTAMP() when the outer one finds its third
        // part missing, so the message differs from the text in the catalogue.
        EXPECT_NE(std::string(e.what()).find("Invalid #DATE.ADD syntax (UTC_TIMESTAMP(), 1)"), std::string::npos);
    }
}

TEST(SqlMacros, CurrentRulesVersionIsNotAMacro)
{
    // An unrecognised name stays in the text as written, whereas a known macro whose fragment is
    // missing, such as #IIF above, turns into nothing.
    EXPECT_EQ(expand(dbc::EDbmsType_MySQL, "#CURRENT.RULES.VERSION"), "#CURRENT.RULES.VERSION");
}

}  // namespace
