/*
 * Checks two text splitters by tables: one cuts a script into SQL statements, the other an
 * argument list at its outer commas. They treat blanks differently: statements are trimmed and
 * empty ones dropped, arguments are kept as written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/grid/SqlTextSplit.h"

namespace
{

using Pieces = std::vector<std::string>;

// The last statement needs no semicolon, and double quotes protect a semicolon as single ones do.
TEST(GridBuildSqlTextSplit, StatementsAreCutAtSemicolonsOutsideLiterals)
{
    struct Case
    {
        const char* text;
        Pieces expected;
    } cases[] = {
        {"SELECT 1; SELECT 2;", {"SELECT 1", "SELECT 2"}},
        {" ;  ; \n ", {}},
        {"", {}},
        {"SELECT a FROM t WHERE a = 'x;y'; DELETE FROM u", {"SELECT a FROM t WHERE a = 'x;y'", "DELETE FROM u"}},
        // A doubled quote and a backslash-escaped quote stay inside the literal.
        {"SELECT 'it''s;here'; SELECT 2", {"SELECT 'it''s;here'", "SELECT 2"}},
        {R"(SELECT 'a\';b'; SELECT 3)", {R"(SELECT 'a\';b')", "SELECT 3"}},
        {"SELECT ''; SELECT \"x;y\"", {"SELECT ''", "SELECT \"x;y\""}},
        {"\tCREATE TABLE t (a INT);\n INSERT INTO t VALUES (1),(2);",
         {"CREATE TABLE t (a INT)", "INSERT INTO t VALUES (1),(2)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(json_generator::splitSqlStatements(c.text), c.expected) << c.text;
}

// There is one piece more than there are outer commas: "a,,b" gives three, and an empty text gives
// one empty piece. Braces nest, so a comma counts only once all of them are closed.
TEST(GridBuildSqlTextSplit, ArgumentsAreCutAtCommasOutsideBraces)
{
    struct Case
    {
        const char* text;
        Pieces expected;
    } cases[] = {
        {"a,b{c,d},e", {"a", "b{c,d}", "e"}},
        {"", {""}},
        {"a,,b", {"a", "", "b"}},
        {" a , b ", {" a ", " b "}},
        {"#APPEND_IF_TRUE{x, #WHERE{a, b}}, y", {"#APPEND_IF_TRUE{x, #WHERE{a, b}}", " y"}},
        {"a,", {"a", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(json_generator::splitOutsideBraces(c.text), c.expected) << c.text;
}

}  // namespace
