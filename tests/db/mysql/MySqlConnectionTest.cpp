/*
 * Runs the MySQL driver's sessions against a live MariaDB database and checks session setup,
 * statement results, error classification, locking, quoting and the loading of the client library.
 * One database and one driver serve the whole suite, while tests open their own sessions, so
 * tables can outlive the test that made them and need names of their own. Most expectations are
 * read back with SQL, which shows what the server holds rather than what the client believes. The
 * plain TEST cases use no database: they call static text functions or load the library directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

#include "RecordedOptions.h"
#include "db/mysql/ConnectionImpl.h"
#include "db/mysql/DriverImpl.h"
#include "db/mysql/LibMariaDB.h"
#include "db/mysql/MySQLException.h"
#include "db/mysql/StatementResultSet.h"
#include "support/Eventually.h"
#include "support/MariaDbFixture.h"
#include "support/RecordingReporter.h"
#include "support/SqlRequests.h"
#include "support/TempDir.h"
#include "tests/support/RealTime.h"

namespace
{

using dbc::SqlRequest;

using vqtest::misc;

class MySqlConnectionTest : public ::testing::Test
{
protected:
    // gtest builds a new fixture object for every test, so the database and driver are static in
    // order to outlive those objects. The reporter is an ordinary member and starts fresh in each
    // test.
    static void SetUpTestSuite()
    {
        database = std::make_unique<vqtest::MariaDbDatabase>("conn");
        driver = std::make_unique<dbc::my_sql::DriverImpl>();
    }
    static void TearDownTestSuite()
    {
        // Released in the reverse order of creation, so the driver is gone before the database is
        // torn down.
        driver.reset();
        database.reset();
    }

    // The returned connection is already open. Tests that need two parties, such as a lock holder
    // and a waiter, call this twice to get two independent server sessions.
    dbc::ConnectionPtr connect()
    {
        return driver->createConnection(database->settings(), reporter, vqtest::realTime());
    }

    // Returns the first column of the first row as text; columns count from 0. It uses EXPECT_TRUE
    // because gtest's ASSERT macros work only in functions that return void.
    std::string scalar(dbc::Connection& c, const std::string& sql)
    {
        auto rs = c.createStatement()->executeQuery(misc(sql));
        EXPECT_TRUE(rs->next()) << sql;
        return rs->getString(0);
    }

    static std::unique_ptr<vqtest::MariaDbDatabase> database;
    static std::unique_ptr<dbc::my_sql::DriverImpl> driver;
    vqtest::RecordingReporter reporter;
};

std::unique_ptr<vqtest::MariaDbDatabase> MySqlConnectionTest::database;
std::unique_ptr<dbc::my_sql::DriverImpl> MySqlConnectionTest::driver;

TEST_F(MySqlConnectionTest, SessionIsSetUpForTheServer)
{
    auto c = connect();
    EXPECT_EQ(scalar(*c, "SELECT @@session.tx_isolation"), "READ-COMMITTED");
    EXPECT_EQ(scalar(*c, "SELECT @@session.character_set_client"), "utf8mb4");
    EXPECT_EQ(scalar(*c, "SELECT @@session.group_concat_max_len"), "256000");
    EXPECT_EQ(scalar(*c, "SELECT DATABASE()"), database->name());
    // LOCATE gives 0 when the text is absent, so this "0" means that ONLY_FULL_GROUP_BY is
    // switched off for the session.
    EXPECT_EQ(scalar(*c, "SELECT LOCATE('ONLY_FULL_GROUP_BY', @@session.sql_mode)"), "0");
    EXPECT_EQ(scalar(*c, "SELECT @@autocommit"), "1");
    // The pair holds a validity flag and the id. The id must match what the server itself reports,
    // because KilledSessionIsALostConnection uses it to name the session to kill.
    auto [valid, id] = c->connectionId();
    EXPECT_TRUE(valid);
    EXPECT_EQ(std::to_string(id), scalar(*c, "SELECT CONNECTION_ID()"));
}

TEST_F(MySqlConnectionTest, GroupConcatLimitOfZeroKeepsTheServerValue)
{
    auto settings = database->settings();
    // Zero means "send no limit", so the session inherits the global value. The check compares
    // against @@global instead of a fixed number because that value depends on the server's
    // configuration.
    settings.groupConcatMaxLen = 0;
    auto c = driver->createConnection(settings, reporter, vqtest::realTime());
    EXPECT_EQ(scalar(*c, "SELECT @@session.group_concat_max_len"), scalar(*c, "SELECT @@global.group_concat_max_len"));
}

TEST_F(MySqlConnectionTest, ReconnectGivesANewSessionAndKeepsTheSchema)
{
    auto c = connect();
    const auto first = c->connectionId().second;
    // Calling connect() on an open connection replaces its session. The chosen schema is session
    // state on the server, so it has to be selected again for the new one.
    c->connect();
    EXPECT_NE(c->connectionId().second, first);
    EXPECT_EQ(scalar(*c, "SELECT DATABASE()"), database->name());
}

// The answer covers the whole text, not just its first statement: "UPDATE ...; SELECT 3" is true
// because the second result has columns, while two INSERTs give false.
TEST_F(MySqlConnectionTest, ExecuteReportsWhetherAResultHadColumns)
{
    auto c = connect();
    auto s = c->createStatement();
    s->execute(misc("CREATE TABLE exec_t (i INT)"));
    struct Case
    {
        const char* sql;
        bool expected;
    } cases[] = {
        {"SELECT 1; SELECT 2", true},
        {"UPDATE exec_t SET i = 1", false},
        {"UPDATE exec_t SET i = 2; SELECT 3", true},
        {"INSERT INTO exec_t VALUES (1); INSERT INTO exec_t VALUES (2)", false},
    };
    // Order matters for the count after the loop: both UPDATEs meet an empty table, and the last
    // case inserts the two rows that are counted.
    for (const auto& tc : cases)
        EXPECT_EQ(s->execute(misc(tc.sql)), tc.expected) << tc.sql;
    // The handle is in step after every form: a further query works.
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM exec_t"), "2");
}

TEST_F(MySqlConnectionTest, ExecuteUpdateCountsRowsAndLeavesTheSessionUsable)
{
    auto c = connect();
    auto s = c->createStatement();
    s->execute(misc("CREATE TABLE upd_t (i INT)"));
    EXPECT_EQ(s->executeUpdate(misc("INSERT INTO upd_t VALUES (1), (2), (3)")), 3u);
    // A statement that returns rows changes none, so the count is 0 and its rows are discarded.
    EXPECT_EQ(s->executeUpdate(misc("SELECT * FROM upd_t")), 0u);
    // Rows 2 and 3 match i > 1, which gives 2. The trailing SELECT neither alters that count nor
    // leaves its result pending, or the next query would fail.
    EXPECT_EQ(s->executeUpdate(misc("DELETE FROM upd_t WHERE i > 1; SELECT 1")), 2u);
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM upd_t"), "1");
    // A plain statement's executeQuery throws when there is no result set. The prepared form
    // returns a null pointer in the same situation.
    EXPECT_THROW(s->executeQuery(misc("UPDATE upd_t SET i = 5")), dbc::SQLException);
}

TEST_F(MySqlConnectionTest, ServerErrorsCarryTheStatementAndClassify)
{
    auto c = connect();
    auto s = c->createStatement();
    s->execute(misc("CREATE TABLE err_t (id INT PRIMARY KEY, name VARCHAR(4))"));
    s->execute(misc("INSERT INTO err_t VALUES (1, 'a')"));
    try
    {
        s->execute(misc("INSERT INTO err_t VALUES (1, 'b')"));
        // FAIL() records the failure and returns from the test; it does not throw, so the handler
        // below sees driver errors and not this one.
        FAIL() << "duplicate accepted";
    }
    catch (const dbc::SQLException& e)
    {
        EXPECT_EQ(e.getErrorCode(), 1062);
        EXPECT_EQ(e.getSqlState(), "23000");
        EXPECT_TRUE(e.isDuplicateKey());
        // Repeating the insert cannot succeed while the row exists, so a duplicate key is not
        // recoverable, in contrast to lock timeouts and lost connections.
        EXPECT_FALSE(e.isRecoverable());
        EXPECT_EQ(e.getStatement(), "INSERT INTO err_t VALUES (1, 'b')");
        EXPECT_NE(e.describe(true).find("Failing statement: 'INSERT INTO err_t VALUES (1, 'b')'"), std::string::npos);
    }
    // Parameters count from 0. The second value has 8 characters for a VARCHAR(4). Binding accepts
    // it and the server rejects it on execution; error 1406 instead of silent truncation also
    // depends on the session running in strict mode.
    auto p = c->prepareStatement(misc("INSERT INTO err_t VALUES (?, ?)"));
    p->setInt32(0, 2);
    p->setString(1, "too long");
    try
    {
        p->executeUpdate();
        FAIL() << "long value accepted";
    }
    catch (const dbc::SQLException& e)
    {
        EXPECT_EQ(e.getErrorCode(), 1406);
        EXPECT_TRUE(e.isDataTooLong());
    }
}

TEST_F(MySqlConnectionTest, WrongPasswordIsAccessDenied)
{
    // This is a copy, so the changed password does not reach the settings that other tests use.
    auto settings = database->settings();
    settings.password = "not-the-password";
    try
    {
        driver->createConnection(settings, reporter, vqtest::realTime());
        FAIL() << "login accepted";
    }
    catch (const dbc::SQLException& e)
    {
        EXPECT_EQ(e.getErrorCode(), 1045);
        EXPECT_TRUE(e.isAccessDenied());
        // The flag decides whether a refused login counts as a lost connection: the same error
        // gives true with true and false with false.
        EXPECT_TRUE(e.isConnectionLost(true));
        EXPECT_FALSE(e.isConnectionLost(false));
        // No statement was running during login, so the description has no statement section. The
        // password must not show up in the message either.
        EXPECT_EQ(e.describe(true).find("Failing statement"), std::string::npos);
        EXPECT_EQ(std::string(e.what()).find("not-the-password"), std::string::npos);
    }
}

TEST_F(MySqlConnectionTest, KilledSessionIsALostConnection)
{
    auto victim = connect();
    auto killer = connect();
    // The kill comes from a second session. The victim's client learns of it when it next talks to
    // the server, so the error appears at its SELECT.
    killer->createStatement()->execute(misc("KILL CONNECTION " + std::to_string(victim->connectionId().second)));
    try
    {
        victim->createStatement()->executeQuery(misc("SELECT 1"));
        FAIL() << "killed session still answers";
    }
    catch (const dbc::SQLException& e)
    {
        // Even with the flag false this counts as lost, unlike the refused login above.
        EXPECT_TRUE(e.isConnectionLost(false)) << e.describe(true);
        EXPECT_TRUE(e.isRecoverable());
    }
    // The same connection object can be used again after a new connect(); it does not have to be
    // created anew.
    victim->connect();
    EXPECT_EQ(scalar(*victim, "SELECT 7"), "7");
}

TEST_F(MySqlConnectionTest, RowLockedBySomeoneElseTimesOut)
{
    auto holder = connect();
    auto waiter = connect();
    holder->createStatement()->execute(misc("CREATE TABLE lock_t (id INT PRIMARY KEY) ENGINE=InnoDB"));
    holder->createStatement()->execute(misc("INSERT INTO lock_t VALUES (1)"));
    // The explicit transaction is what keeps the row locked. Under autocommit the lock would end
    // with the SELECT and the waiter would get the row.
    holder->createStatement()->execute(misc("START TRANSACTION; SELECT * FROM lock_t WHERE id = 1 FOR UPDATE"));
    // Shortens the wait to one second, so the test does not sit through the server's much longer
    // default.
    waiter->createStatement()->execute(misc("SET SESSION innodb_lock_wait_timeout = 1"));
    try
    {
        waiter->createStatement()->execute(misc("SELECT * FROM lock_t WHERE id = 1 FOR UPDATE"));
        FAIL() << "lock granted";
    }
    catch (const dbc::SQLException& e)
    {
        EXPECT_EQ(e.getErrorCode(), 1205) << e.describe(true);
        EXPECT_TRUE(e.isLockTimeout());
        EXPECT_FALSE(e.isDeadlock());
        EXPECT_TRUE(e.isRecoverable());
    }
    holder->createStatement()->execute(misc("ROLLBACK"));
}

// The first session locks row 1 and wants row 2, while the second locks row 2 and wants row 1.
// Neither can go on until the server ends one of the transactions.
TEST_F(MySqlConnectionTest, CrossedLocksAreADeadlock)
{
    auto first = connect();
    auto second = connect();
    first->createStatement()->execute(misc("CREATE TABLE dl_t (id INT PRIMARY KEY) ENGINE=InnoDB"));
    first->createStatement()->execute(misc("INSERT INTO dl_t VALUES (1), (2)"));
    first->createStatement()->execute(misc("START TRANSACTION; SELECT * FROM dl_t WHERE id = 1 FOR UPDATE"));
    second->createStatement()->execute(misc("START TRANSACTION; SELECT * FROM dl_t WHERE id = 2 FOR UPDATE"));
    // The wait limit is long so that deadlock detection ends the wait. If the limit ran out first,
    // the error would be 1205 instead of 1213.
    second->createStatement()->execute(misc("SET SESSION innodb_lock_wait_timeout = 30"));
    first->createStatement()->execute(misc("SET SESSION innodb_lock_wait_timeout = 30"));
    // The first session waits for row 2 on its own thread; the second then asks for row 1 and one of
    // the two is chosen as the victim.
    std::exception_ptr firstError;
    // An exception that leaves a thread function terminates the process, so it is stored and
    // examined on the main thread. Until join(), the first connection and firstError belong to
    // this thread.
    std::thread waiting([&] {
        try
        {
            first->createStatement()->execute(misc("SELECT * FROM dl_t WHERE id = 2 FOR UPDATE"));
        }
        catch (...)
        {
            firstError = std::current_exception();
        }
    });
    // Wait until the first session is blocked on the lock before crossing it. Only this database's sessions
    // count: the tests beside this one wait for locks of their own.
    EXPECT_TRUE(vqtest::eventually([&] {
        // The query helper returns the rows as text with a newline after each, so exactly one
        // waiting session reads as "1\n".
        return database->query("SELECT COUNT(*) FROM information_schema.innodb_trx t JOIN "
                               "information_schema.processlist p ON p.ID = t.trx_mysql_thread_id WHERE "
                               "t.trx_state = 'LOCK WAIT' AND p.DB = '" +
                               database->name() + "'") == "1\n";
    }));
    std::exception_ptr secondError;
    try
    {
        second->createStatement()->execute(misc("SELECT * FROM dl_t WHERE id = 1 FOR UPDATE"));
    }
    catch (...)
    {
        secondError = std::current_exception();
    }
    // Ends the second transaction before the join, so that no lock it still holds can keep the
    // first session, and with it the thread, waiting.
    second->createStatement()->execute(misc("ROLLBACK"));
    waiting.join();
    first->createStatement()->execute(misc("ROLLBACK"));
    // Exactly one side may fail; comparing the two flags with != is an exclusive or. This must be
    // an ASSERT, because rethrowing a null exception_ptr below is undefined behaviour.
    ASSERT_TRUE(static_cast<bool>(firstError) != static_cast<bool>(secondError));
    try
    {
        std::rethrow_exception(firstError ? firstError : secondError);
    }
    catch (const dbc::SQLException& e)
    {
        EXPECT_EQ(e.getErrorCode(), 1213) << e.describe(true);
        EXPECT_TRUE(e.isDeadlock());
        // A deadlock also answers true to isLockTimeout(), whereas error 1205 is not a deadlock.
        // Code that treats them differently has to ask isDeadlock() first.
        EXPECT_TRUE(e.isLockTimeout());
    }
}

TEST_F(MySqlConnectionTest, LastInsertIdOfTheSession)
{
    auto c = connect();
    c->createStatement()->execute(misc("CREATE TABLE ids_t (id BIGINT AUTO_INCREMENT PRIMARY KEY, v INT)"));
    // 5000000000 lies above the 32-bit maximum of 4294967295. The 64-bit read returns it whole,
    // and the 32-bit read keeps the low bits: 5000000000 - 4294967296 = 705032704.
    c->createStatement()->execute(misc("ALTER TABLE ids_t AUTO_INCREMENT = 5000000000"));
    c->createStatement()->executeUpdate(misc("INSERT INTO ids_t (v) VALUES (1)"));
    std::uint64_t id64 = 0;
    std::uint32_t id32 = 0;
    EXPECT_TRUE(c->lastInsertId64(id64));
    EXPECT_TRUE(c->lastInsertId32(id32));
    EXPECT_EQ(id64, 5000000000ULL);
    EXPECT_EQ(id32, static_cast<std::uint32_t>(5000000000ULL));
}

TEST_F(MySqlConnectionTest, QuotingFollowsTheServer)
{
    auto c = connect();
    const std::string tricky = "it's a \"test\"\\ with \n newline";
    // The result includes the surrounding quotes, so it goes straight into the SQL. Reading it
    // back must restore both kinds of quote, the backslash and the newline.
    const std::string quoted = c->quoteString(tricky, '\'');
    EXPECT_EQ(scalar(*c, "SELECT " + quoted), tricky);
    // A backtick inside a name is doubled. The CREATE TABLE and the count that follow show that
    // the server takes the quoted form as one name.
    EXPECT_EQ(c->quoteIdentifier("we`ird"), "`we``ird`");
    c->createStatement()->execute(misc("CREATE TABLE " + c->quoteIdentifier("we`ird") + " (i INT)"));
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM " + c->quoteIdentifier("we`ird")), "0");
    EXPECT_EQ(c->getCaseSensitiveCollation(), "utf8mb4_bin");
    EXPECT_EQ(c->bulkCopy("t", "f", "c"), 0);
}

// A doubled quote stays inside its literal. In 'a\' the backslash escapes the closing quote, so
// the literal is still open; in 'a\\' the backslash escapes itself and the quote closes. The raw
// strings hold the backslashes exactly as SQL sees them.
TEST(MySqlQuoting, OpenLiteralDetection)
{
    struct Case
    {
        const char* text;
        bool open;
    } cases[] = {
        {"SELECT 'it''s'", false},  {"SELECT 'abc", true}, {R"(SELECT 'a\')", true},
        {R"(SELECT 'a\\')", false}, {"SELECT 1", false},   {"", false},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(dbc::my_sql::ConnectionImpl::hasOpenLiteralText(tc.text), tc.open) << tc.text;
}

// std::tm counts years from 1900 and months from 0, so 2024-02-29 reads as 124, 1, 29. A time
// alone leaves the date fields at 0, and its hours may exceed 23, as in "123:04:05". An incomplete
// time after a full date keeps the date and leaves the time at zero.
TEST(MySqlPlainDates, TextsAreReadOnlyAsFarAsTheyReach)
{
    struct Case
    {
        const char* text;
        int year, mon, mday, hour, min, sec;
    } cases[] = {
        {"2024-02-29 13:14:15", 124, 1, 29, 13, 14, 15},
        {"2024-02-29", 124, 1, 29, 0, 0, 0},
        {"12:34:56", 0, 0, 0, 12, 34, 56},
        {"123:04:05", 0, 0, 0, 123, 4, 5},
        {"2024-0", 0, 0, 0, 0, 0, 0},  // shorter than a date: nothing is read past its end
        {"2024-02-29 1:", 124, 1, 29, 0, 0, 0},
        {"1", 0, 0, 0, 0, 0, 0},
    };
    for (const auto& tc : cases)
    {
        std::tm tm = dbc::my_sql::StatementResultSet::parseDateTime(tc.text);
        EXPECT_EQ(tm.tm_year, tc.year) << tc.text;
        EXPECT_EQ(tm.tm_mon, tc.mon) << tc.text;
        EXPECT_EQ(tm.tm_mday, tc.mday) << tc.text;
        EXPECT_EQ(tm.tm_hour, tc.hour) << tc.text;
        EXPECT_EQ(tm.tm_min, tc.min) << tc.text;
        EXPECT_EQ(tm.tm_sec, tc.sec) << tc.text;
    }
}

// The plug-in directory reaches the client library only when one is configured, and only as an absolute
// path; the session to the server comes up either way.
TEST_F(MySqlConnectionTest, PluginDirectoryIsTheLibrarysOwnUnlessAnAbsoluteOneIsSet)
{
    vqtest::RecordedOptions options;
    vqtest::TempDir folder("vq-plugins");
    struct Case
    {
        const char* name;
        std::string path;
        // Empty means that the option was never handed to the library, which differs from handing
        // over an empty text.
        std::optional<std::string> applied;
    };
    const Case cases[] = {
        {"unset", "", std::nullopt},
        {"absolute", folder.path().string(), folder.path().string()},
    };
    for (const Case& tc : cases)
    {
        SCOPED_TRACE(tc.name);
        // Recorded values are read through static functions, not through one connection, so they
        // are cleared before each attempt to keep an earlier case from answering for this one.
        vqtest::RecordedOptions::clear();
        auto settings = database->settings();
        settings.pluginPath = tc.path;
        // Built directly instead of through the driver, so that the recording library can be
        // passed in. The constructor does not connect, hence the explicit connect().
        dbc::my_sql::ConnectionImpl c(options.library(), settings, reporter, vqtest::realTime());
        c.connect();
        EXPECT_EQ(vqtest::RecordedOptions::value(MYSQL_PLUGIN_DIR), tc.applied);
        EXPECT_EQ(vqtest::RecordedOptions::value(MYSQL_SET_CHARSET_NAME), "utf8mb4");
        EXPECT_EQ(scalar(c, "SELECT 1"), "1");
    }

    vqtest::RecordedOptions::clear();
    auto settings = database->settings();
    settings.pluginPath = "plugins";
    dbc::my_sql::ConnectionImpl c(options.library(), settings, reporter, vqtest::realTime());
    try
    {
        // Construction sits outside the try block, so the relative path has to be rejected here.
        // The checks after the handler confirm that the option never reached the library and that
        // no session was opened.
        c.connect();
        FAIL() << "connected with a relative plug-in directory";
    }
    catch (const dbc::my_sql::MySQLException& e)
    {
        EXPECT_STREQ(e.what(),
                     "Cannot load MySql configuration: MySql.PluginPath must be an absolute path: \"plugins\"");
    }
    EXPECT_FALSE(vqtest::RecordedOptions::value(MYSQL_PLUGIN_DIR));
    EXPECT_FALSE(c.connectionId().first);
}

TEST(MySqlLibrary, LoadFailuresNameTheCause)
{
    try
    {
        dbc::my_sql::DriverImpl driver("/nonexistent/libmariadb.so.3");
        FAIL();
    }
    catch (const dbc::SQLException& e)
    {
        // rfind with position 0 tests for a prefix. The text after it comes from the system's
        // loader and varies, so it is only printed on failure.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot load \"/nonexistent/libmariadb.so.3\". Error: ", 0), 0u)
            << e.what();
    }
    // The setting applies to later loads until it is cleared with nullptr. Both the success path
    // and the handler therefore reset it; otherwise the final load in this test would fail too.
    dbc::my_sql::LibMariaDB::setMissingEntryPointForTest("mysql_stmt_next_result");
    try
    {
        dbc::my_sql::DriverImpl driver;
        dbc::my_sql::LibMariaDB::setMissingEntryPointForTest(nullptr);
        FAIL();
    }
    catch (const dbc::SQLException& e)
    {
        dbc::my_sql::LibMariaDB::setMissingEntryPointForTest(nullptr);
        EXPECT_STREQ(e.what(), "Cannot find \"mysql_stmt_next_result\". Error: ");
    }
    // With every entry point present the library loads again.
    EXPECT_NO_THROW(dbc::my_sql::DriverImpl());
}

}  // namespace
