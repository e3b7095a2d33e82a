/*
 * Checks the parts of the SQL Server back end that work on plain values, so no server or driver is
 * needed. It covers building connection strings, quoting names and literals, and turning ODBC
 * diagnostics into exceptions that callers can classify. The tests share no state and can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "db/mssql/ConnectionImpl.h"
#include "db/mssql/OdbcConnectionString.h"
#include "db/mssql/OdbcDiagnostics.h"

namespace
{

using dbc::ms_sql::ConnectionImpl;

// Each case fills the settings and compares the whole string, so the order of the keys is checked
// as well.
TEST(OdbcConnectionString, ServerCredentialsAndQuoting)
{
    struct Case
    {
        const char* name;
        std::string host;
        std::uint16_t port;
        bool windows;
        std::string user;
        std::string password;
        std::string driver;
        std::string expected;
    };
    // Every value stands in braces, and a closing brace inside it is doubled while an opening one
    // is not. The driver name D} thus becomes {D}}}: the doubled brace, then the one that ends the
    // value. An empty password still gets its pair of braces.
    const Case cases[] = {
        {"port 0 is the host alone", "db.local", 0, false, "sa", "pw", "ODBC Driver 18 for SQL Server",
         "DRIVER={ODBC Driver 18 for SQL Server};SERVER={db.local};Language=us_english;Uid={sa};Pwd={pw}"},
        {"port after a comma", "db.local", 1433, false, "sa", "pw", "D",
         "DRIVER={D};SERVER={db.local,1433};Language=us_english;Uid={sa};Pwd={pw}"},
        {"windows authentication carries no credentials", "h", 0, true, "sa", "secret", "D",
         "DRIVER={D};SERVER={h};Language=us_english;Trusted_Connection=yes"},
        {"separators and braces stay inside the value", "h", 0, false, "u;x=1", "a;b}c{d", "D}",
         "DRIVER={D}}};SERVER={h};Language=us_english;Uid={u;x=1};Pwd={a;b}}c{d}"},
        {"empty password", "h", 0, false, "u", "", "D", "DRIVER={D};SERVER={h};Language=us_english;Uid={u};Pwd={}"},
    };
    for (const Case& c : cases)
    {
        dbc::ConnectionSettings s;
        s.host = c.host;
        s.port = c.port;
        s.useWindowsAuthentication = c.windows;
        s.user = c.user;
        s.password = c.password;
        s.driver = c.driver;
        EXPECT_EQ(dbc::ms_sql::buildConnectionString(s), c.expected) << c.name;
    }
}

TEST(OdbcConnectionString, UseStatementDoublesClosingBrackets)
{
    EXPECT_EQ(dbc::ms_sql::useDatabaseStatement("events"), "USE [events]");
    // Without the doubling, the first bracket would end the name and the rest would run as SQL of
    // its own.
    EXPECT_EQ(dbc::ms_sql::useDatabaseStatement("a]; DROP TABLE x; --"), "USE [a]]; DROP TABLE x; --]");
    // The two closing brackets become four and the one that ends the name makes five; the opening
    // bracket stays single.
    EXPECT_EQ(dbc::ms_sql::useDatabaseStatement("[x]]"), "USE [[x]]]]]");
}

TEST(SqlServerQuoting, LiteralsAndIdentifiers)
{
    EXPECT_EQ(ConnectionImpl::quoteStringText("it's", '\''), "N'it''s'");
    EXPECT_EQ(ConnectionImpl::quoteStringText("", '\''), "N''");
    // A zero byte cannot stand inside the literal, so the text is split around it and joined again
    // with char(0). The length 3 keeps the byte in the input.
    EXPECT_EQ(ConnectionImpl::quoteStringText(std::string("a\0b", 3), '\''), "N'a' + char(0) + 'b'");
    // With a double quote as delimiter the result is an identifier, which takes no N prefix.
    EXPECT_EQ(ConnectionImpl::quoteStringText("col\"x", '"'), "\"col\"\"x\"");
    EXPECT_EQ(ConnectionImpl::quoteStringText("ünïcode", '\''), "N'ünïcode'");
}

TEST(SqlServerQuoting, OpenLiteral)
{
    // A doubled quote closes and reopens the literal, so the number of quotes decides: four here
    // leave it closed, three in the next check leave it open.
    EXPECT_FALSE(ConnectionImpl::hasOpenLiteralText("name = 'O''Brien'"));
    EXPECT_TRUE(ConnectionImpl::hasOpenLiteralText("name = 'O''Brien"));
    EXPECT_TRUE(ConnectionImpl::hasOpenLiteralText("x = 'abc"));
    EXPECT_FALSE(ConnectionImpl::hasOpenLiteralText(""));
    // No escape character in this dialect: a backslash does not protect the quote.
    EXPECT_FALSE(ConnectionImpl::hasOpenLiteralText("x = 'a\\'"));
}

TEST(OdbcDiagnostics, RecordsAreJoinedAndClassified)
{
    using dbc::ms_sql::DiagnosticRecord;
    const auto e =
        dbc::ms_sql::makeDiagnosticException({DiagnosticRecord{"23000", 2627, "Violation of PRIMARY KEY constraint"},
                                              DiagnosticRecord{"01000", 3621, "The statement has been terminated."}},
                                             SQL_ERROR, "INSERT INTO t VALUES (1)");
    // Messages are joined by line breaks and states by semicolons, both in the order of the
    // records.
    EXPECT_EQ(e.getMessage(), "Violation of PRIMARY KEY constraint\nThe statement has been terminated.");
    EXPECT_EQ(e.getSqlState(), "23000;01000");
    // The code is that of the last record, so the 2627 of the actual violation is not what callers
    // see here.
    EXPECT_EQ(e.getErrorCode(), 3621);
    EXPECT_EQ(e.getStatement(), "INSERT INTO t VALUES (1)");
    EXPECT_TRUE(dbc::ms_sql::hasSqlState(e, "23000"));
    EXPECT_TRUE(dbc::ms_sql::hasSqlState(e, "01000"));
    // A state must match as a whole; the beginning of one is not enough.
    EXPECT_FALSE(dbc::ms_sql::hasSqlState(e, "2300"));
    EXPECT_FALSE(dbc::ms_sql::hasSqlState(e, "42000"));

    // A failure without any records still needs a message that can be shown.
    const auto none = dbc::ms_sql::makeDiagnosticException({}, 0, "");
    EXPECT_EQ(none.getSqlState(), "");
    EXPECT_EQ(none.getErrorCode(), 0);
    EXPECT_FALSE(none.getMessage().empty());
}

TEST(OdbcDiagnostics, ReturnCodesThatPass)
{
    // Only failures read the handle, so a null handle shows which codes pass.
    for (const SQLRETURN rc : {SQLRETURN(SQL_SUCCESS), SQLRETURN(SQL_SUCCESS_WITH_INFO), SQLRETURN(SQL_NO_DATA)})
        EXPECT_NO_THROW(dbc::ms_sql::checkResult(SQL_HANDLE_STMT, SQL_NULL_HANDLE, rc, "x")) << rc;
    // With the last argument true, codes are read as the bulk-copy functions return them: 1 is
    // success and 0 is failure, although 0 is SQL_SUCCESS for ordinary ODBC calls.
    EXPECT_NO_THROW(dbc::ms_sql::checkResult(SQL_HANDLE_DBC, SQL_NULL_HANDLE, 1, "", true));
    EXPECT_THROW(dbc::ms_sql::checkResult(SQL_HANDLE_STMT, SQL_NULL_HANDLE, SQL_ERROR, "x"),
                 dbc::ms_sql::MicrosoftSQLException);
    EXPECT_THROW(dbc::ms_sql::checkResult(SQL_HANDLE_DBC, SQL_NULL_HANDLE, 0, "", true),
                 dbc::ms_sql::MicrosoftSQLException);
}

TEST(OdbcDiagnostics, LostPreparedPlan)
{
    struct Case
    {
        const char* states;
        std::int32_t code;
        bool lost;
    };
    // State 24000 is enough by itself, anywhere in the list, while 42000 counts only together with
    // code 8179. States are compared whole, so 240001 does not match, and 8179 with another state
    // or with none does not count either.
    const Case cases[] = {
        {"24000", 0, true},     {"01000;24000", 0, true}, {"42000", 8179, true},       {"42000", 102, false},
        {"42S02", 8179, false}, {"240001", 0, false},     {"23000;42000", 8179, true}, {"", 8179, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dbc::ms_sql::isLostPreparedPlan(dbc::ms_sql::MicrosoftSQLException("m", c.states, c.code, "")),
                  c.lost)
            << c.states << " " << c.code;
}

}  // namespace
