/*
 * Runs the real DriverImpl against a scripted ODBC driver whose log records connects, prepares and
 * executions as text. A typical test opens a connection, calls reset() to choose the next answers
 * and empty the log, makes one call and compares the log or the result. Bulk copy goes to a second
 * stub library with its own log and reset, so those tests have to watch both.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>

#include "common/reporting/IReporting.h"
#include "db/mssql/DriverImpl.h"
#include "db/mssql/MicrosoftSQLException.h"
#include "support/SqlRequests.h"
#include "tests/support/RealTime.h"

namespace
{

using dbc::ms_sql::MicrosoftSQLException;

using vqtest::misc;

// Server behaviour that only SQL Server shows, played by a scripted ODBC driver under the real driver manager.
class OdbcScriptedServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings below name the same path as the driver, so the driver manager gets this
        // already loaded instance and the log and reset pointers act on the driver in use.
        library = dlopen(VQ_FAKE_ODBC_DRIVER, RTLD_NOW);
        ASSERT_NE(library, nullptr);
        log = reinterpret_cast<const char* (*)()>(dlsym(library, "fakeOdbcLog"));
        reset = reinterpret_cast<void (*)(const char*, const char*, const char*, int)>(dlsym(library, "fakeOdbcReset"));
        reset("", "Latin1_General_CI_AS", "Latin1_General_CS_AS", 0);
        // The locator answers with the bulk-copy stub whatever driver name it is asked for.
        driver = std::make_unique<dbc::ms_sql::DriverImpl>(
            [](const std::string&) { return std::optional<std::string>(VQ_BCP_STUB); });
        settings.driver = VQ_FAKE_ODBC_DRIVER;
        settings.host = "sql.example";
        settings.port = 1433;
        settings.user = "sa";
        // The password and the database name contain the characters that end a quoted value, } and
        // ], so missing escaping would break the connection string or the USE statement.
        settings.password = "pa;ss}";
        settings.database = "Ev]ents";
    }
    void TearDown() override
    {
        // The connection goes before the driver that created it, and the library last, because log
        // and reset point into it.
        connection.reset();
        driver.reset();
        dlclose(library);
    }

    // The returned reference is valid only until the connection member is replaced or reset, so a
    // second call to open() invalidates it.
    dbc::Connection& open()
    {
        connection = driver->createConnection(settings, DummyIReporting::instance(), vqtest::realTime());
        return *connection;
    }
    std::string logText() const { return log(); }

    void* library = nullptr;
    const char* (*log)() = nullptr;
    // Takes the identity value, the database's collation, the case-sensitive collation the server
    // knows, and a number whose effect depends on the statement: how many executions lose their
    // plan, or whether long values come without a total length.
    void (*reset)(const char*, const char*, const char*, int) = nullptr;
    std::unique_ptr<dbc::ms_sql::DriverImpl> driver;
    dbc::ConnectionSettings settings;
    dbc::ConnectionPtr connection;
};

TEST_F(OdbcScriptedServerTest, SessionIsOpenedWithQuotedValuesAndItsDatabase)
{
    open();
    // A closing bracket inside a value is doubled before the final one is added: pa;ss} becomes
    // {pa;ss}}} and Ev]ents becomes [Ev]]ents]. The semicolon needs no escape within braces.
    EXPECT_EQ(logText(), std::string("attr 1219=1\n"
                                     "connect DRIVER={") +
                             VQ_FAKE_ODBC_DRIVER +
                             "};SERVER={sql.example,1433};Language=us_english;Uid={sa};Pwd={pa;ss}}}\n"
                             "exec USE [Ev]]ents]\n");
    reset("", "", "", 0);
    connection->setSchema("other]db");
    EXPECT_EQ(logText(), "exec USE [other]]db]\n");
}

TEST_F(OdbcScriptedServerTest, LastInsertIdIsThisScopesIdentity)
{
    auto& c = open();
    // Starts at 99 so that the 0 checked below proves the call wrote to it.
    std::uint64_t id = 99;
    EXPECT_TRUE(c.lastInsertId64(id));
    EXPECT_EQ(id, 0u);  // no identity was generated
    EXPECT_NE(logText().find("exec SELECT CAST(SCOPE_IDENTITY() AS BIGINT)\n"), std::string::npos);

    // 4294967302 is 2^32 + 6: the 64-bit call returns it whole, while the 32-bit call keeps the
    // low 32 bits, which are 6, and still reports success.
    reset("4294967302", "", "", 0);
    EXPECT_TRUE(c.lastInsertId64(id));
    EXPECT_EQ(id, 4294967302u);
    std::uint32_t narrow = 0;
    EXPECT_TRUE(c.lastInsertId32(narrow));
    EXPECT_EQ(narrow, 6u);
}

TEST_F(OdbcScriptedServerTest, CaseSensitiveCollation)
{
    auto& c = open();
    // The answer is the database's collation with _CI_ replaced by _CS_, given only if the server
    // knows that name; otherwise the database's own collation is returned, as the next case shows.
    EXPECT_EQ(c.getCaseSensitiveCollation(), "Latin1_General_CS_AS");

    reset("", "Latin1_General_CI_AS", "", 0);  // the server does not know the _CS_ twin
    EXPECT_EQ(c.getCaseSensitiveCollation(), "Latin1_General_CI_AS");

    // A name without _CI_ has no twin to search for, so it is returned as it is and the list of
    // collations is not queried.
    reset("", "Latin1_General_BIN2", "", 0);
    EXPECT_EQ(c.getCaseSensitiveCollation(), "Latin1_General_BIN2");
    EXPECT_EQ(logText().find("fn_helpcollations"), std::string::npos);

    reset("", "", "", 0);  // no row for the database
    try
    {
        c.getCaseSensitiveCollation();
        FAIL() << "no error";
    }
    catch (const MicrosoftSQLException& e)
    {
        EXPECT_EQ(e.getMessage(), "Cannot get case sensitive collation");
        // State and code are empty because the error is raised on the client side, without a
        // diagnostic record from the server.
        EXPECT_EQ(e.getSqlState(), "");
        EXPECT_EQ(e.getErrorCode(), 0);
    }
}

TEST_F(OdbcScriptedServerTest, EveryDiagnosticRecordIsReported)
{
    auto& c = open();
    try
    {
        c.createStatement()->executeUpdate(misc("FAIL TWICE"));
        FAIL() << "no error";
    }
    catch (const MicrosoftSQLException& e)
    {
        // The states of both records are joined by a semicolon in the order they were reported,
        // and the messages are put together with line breaks, but only one error code is kept.
        EXPECT_EQ(e.getSqlState(), "42S02;42000");
        EXPECT_EQ(e.getErrorCode(), 8180);
        EXPECT_NE(e.getMessage().find("Invalid object name 'x'.\n"), std::string::npos) << e.getMessage();
        EXPECT_NE(e.getMessage().find("Statement(s) could not be prepared."), std::string::npos) << e.getMessage();
        EXPECT_EQ(e.getStatement(), "FAIL TWICE");
    }
}

TEST_F(OdbcScriptedServerTest, LostPreparedPlanIsRepairedOnce)
{
    auto& c = open();
    auto statement = c.prepareStatement(misc("LOST PLAN UPDATE t SET v = ?"));
    // Bound once for all executions below; the value must survive the repeated prepare, since no
    // setter is called again.
    statement->setInt32(0, 1);
    // One loss: the first execute fails, the statement is prepared again, and the second execute
    // delivers the count of 1.
    reset("", "", "", 1);
    EXPECT_EQ(statement->executeUpdate(), 1u);
    EXPECT_EQ(logText(), "execute LOST PLAN UPDATE t SET v = ?\n"
                         "prepare LOST PLAN UPDATE t SET v = ?\n"
                         "execute LOST PLAN UPDATE t SET v = ?\n");

    // With two losses the retry fails as well, and its error reaches the caller instead of
    // starting another round of repair.
    reset("", "", "", 2);
    try
    {
        statement->executeUpdate();
        FAIL() << "a second loss was repaired";
    }
    catch (const MicrosoftSQLException& e)
    {
        EXPECT_EQ(e.getErrorCode(), 8179);
    }
    // Even after an error that was passed on, the same statement object can be executed again.
    reset("", "", "", 0);
    EXPECT_EQ(statement->executeUpdate(), 1u);
}

}  // namespace

namespace
{

TEST_F(OdbcScriptedServerTest, BulkCopyColumnsAreLookedUpInTheCatalogue)
{
    auto& c = open();
    void* bcp = dlopen(VQ_BCP_STUB, RTLD_NOW);
    const auto bcpLog = reinterpret_cast<const char* (*)()>(dlsym(bcp, "bcpStubLog"));
    const auto bcpReset = reinterpret_cast<void (*)(int)>(dlsym(bcp, "bcpStubReset"));
    const std::string file = VQ_BCP_STUB;  // any readable file serves as the data file

    bcpReset(0);
    reset("", "", "", 0);
    c.bulkCopy("Events", file, "Created, Id,Name");
    // Each column costs its own prepare, execute and lookup, in list order and with the blank
    // before Id removed. ROW_NUMBER closes the gaps that dropped columns leave in column_id: ids 1
    // and 3 become positions 1 and 2.
    EXPECT_EQ(logText(),
              "prepare SELECT id FROM (SELECT ROW_NUMBER() OVER (ORDER BY column_id ASC) AS id, name FROM sys.columns "
              "WHERE Object_ID = Object_ID(?)) t WHERE name = ?\n"
              "execute SELECT id FROM (SELECT ROW_NUMBER() OVER (ORDER BY column_id ASC) AS id, name FROM sys.columns "
              "WHERE Object_ID = Object_ID(?)) t WHERE name = ?\n"
              "lookup Events Created\n"
              "prepare SELECT id FROM (SELECT ROW_NUMBER() OVER (ORDER BY column_id ASC) AS id, name FROM sys.columns "
              "WHERE Object_ID = Object_ID(?)) t WHERE name = ?\n"
              "execute SELECT id FROM (SELECT ROW_NUMBER() OVER (ORDER BY column_id ASC) AS id, name FROM sys.columns "
              "WHERE Object_ID = Object_ID(?)) t WHERE name = ?\n"
              "lookup Events Id\n"
              "prepare SELECT id FROM (SELECT ROW_NUMBER() OVER (ORDER BY column_id ASC) AS id, name FROM sys.columns "
              "WHERE Object_ID = Object_ID(?)) t WHERE name = ?\n"
              "execute SELECT id FROM (SELECT ROW_NUMBER() OVER (ORDER BY column_id ASC) AS id, name FROM sys.columns "
              "WHERE Object_ID = Object_ID(?)) t WHERE name = ?\n"
              "lookup Events Name\n");
    // Created, Id and Name are file columns 1, 2 and 3, and the scripted catalogue places them at
    // 3, 1 and 2 in the table.
    const std::string formats = "columns 3\ncolfmt 1 0 -10 -10 noterm 0 3\ncolfmt 2 0 -10 -10 noterm 0 1\n"
                                "colfmt 3 0 -10 -10 noterm 0 2\nexec\n";
    EXPECT_NE(std::string(bcpLog()).find(formats), std::string::npos) << bcpLog();

    // The second load of the same list asks the server nothing.
    bcpReset(0);
    // The two libraries keep separate logs, so both are cleared to show that the copy ran again
    // while the server was not asked.
    reset("", "", "", 0);
    c.bulkCopy("Events", file, "Created, Id,Name");
    EXPECT_EQ(logText(), "");
    EXPECT_NE(std::string(bcpLog()).find(formats), std::string::npos);

    // Temporary tables live in tempdb; an unknown column is -1, which the driver rejects.
    reset("", "", "", 0);
    EXPECT_THROW(c.bulkCopy("#Stage", file, "Id,Missing"), MicrosoftSQLException);
    EXPECT_NE(logText().find("FROM tempdb.sys.columns WHERE"), std::string::npos);
    EXPECT_NE(logText().find("lookup tempdb..#Stage Id\n"), std::string::npos);
    // Id maps to 2 in this table but to 1 in Events, so positions belong to a table and not to a
    // column name alone.
    EXPECT_NE(std::string(bcpLog()).find("colfmt 1 0 -10 -10 noterm 0 2\ncolfmt 2 0 -10 -10 noterm 0 -1\n"),
              std::string::npos)
        << bcpLog();
    dlclose(bcp);
}

}  // namespace

namespace
{

TEST_F(OdbcScriptedServerTest, MaxValuesReadWholeWithOrWithoutTheirLength)
{
    auto& c = open();
    // 20000 characters with a different last one, so a value cut short or missing its final piece
    // does not compare equal.
    const std::string expected = std::string(19999, 'v') + "Z";
    // With 1 the driver does not announce the total length, so the reader cannot size its buffer
    // up front and has to go on until the data ends.
    for (const int withoutTotal : {0, 1})
    {
        reset("", "", "", withoutTotal);
        auto rs = c.createStatement()->executeQuery(misc("SELECT LONG VALUES"));
        ASSERT_TRUE(rs->next());
        EXPECT_EQ(rs->getString(0), expected) << withoutTotal;
        EXPECT_EQ(rs->getString(1), expected) << withoutTotal;
        EXPECT_FALSE(rs->next());
    }
}

}  // namespace
