/*
 * Runs the statement, result set and error handling of the ODBC back end against a live MariaDB
 * server. The whole suite shares one session, which holds the driver and the database, while each
 * test gets a connection of its own before its body runs. Tables are created through a small
 * helper and not dropped by the tests, so every test needs table names that no other test uses.
 * Checks then go through a statement the test keeps, often reused on purpose to show that one
 * execution does not disturb the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "OdbcSessionFixture.h"
#include "db/mssql/ConnectionImpl.h"
#include "db/mssql/MicrosoftSQLException.h"
#include "db/mssql/PreparedStatementImpl.h"
#include "db/mssql/StatementResultSet.h"
#include "support/SqlRequests.h"
#include "tests/support/RealTime.h"

namespace
{

using dbc::SqlRequest;
using dbc::ms_sql::MicrosoftSQLException;

using vqtest::misc;

class OdbcStatementTest : public ::testing::Test
{
protected:
    // Creating the database and the driver is done once, so what one test writes on the server
    // stays visible to later ones.
    static void SetUpTestSuite() { session = std::make_unique<vqtest::OdbcSession>("odbc"); }
    // The connections are members of the test objects, which are gone by now, so no connection
    // outlives the driver that made it.
    static void TearDownTestSuite() { session.reset(); }

    // connect() also selects the suite's database, which lets the tests use unqualified table
    // names.
    void SetUp() override { connection = session->connect(); }

    // The row count is dropped, but a failing statement throws and so fails the test at its setup.
    void run(const std::string& sql) { connection->createStatement()->executeUpdate(misc(sql)); }

    static std::unique_ptr<vqtest::OdbcSession> session;
    dbc::ConnectionPtr connection;
};

std::unique_ptr<vqtest::OdbcSession> OdbcStatementTest::session;

TEST_F(OdbcStatementTest, PlainStatementsReportRowsAndResults)
{
    run("CREATE TABLE plain_rows (id INT PRIMARY KEY, name VARCHAR(40))");
    auto statement = connection->createStatement();
    // The count covers the rows of the whole multi-row insert, not the number of statements.
    EXPECT_EQ(statement->executeUpdate(misc("INSERT INTO plain_rows VALUES (1, 'a'), (2, 'b'), (3, 'c')")), 3u);
    // Rows 2 and 3 match and both change their name, so the count is 2 whether the server counts
    // matched or changed rows.
    EXPECT_EQ(statement->executeUpdate(misc("UPDATE plain_rows SET name = 'z' WHERE id > 1")), 2u);
    // True means the text produced a result. Its rows are left unread so that the next execution
    // meets an open cursor.
    EXPECT_TRUE(statement->execute(misc("SELECT id FROM plain_rows")));
    // The open cursor of the last execution is closed by the next one.
    EXPECT_FALSE(statement->execute(misc("DELETE FROM plain_rows WHERE id = 3")));

    auto rs = statement->executeQuery(misc("SELECT id, name FROM plain_rows ORDER BY id"));
    ASSERT_EQ(rs->columnCount(), 2u);
    EXPECT_EQ(rs->columnName(0), "id");
    EXPECT_EQ(rs->columnName(1), "name");
    // Column indexes start at 0 here, so index 1 is the name column.
    EXPECT_EQ(rs->columnTableName(1), "plain_rows");
    std::string seen;
    while (rs->next())
        seen += rs->getString(0) + "=" + rs->getString(1) + ";";
    // Row 3 was deleted and row 2 renamed above, which leaves exactly these two pairs.
    EXPECT_EQ(seen, "1=a;2=z;");
    // Asking again after the end must stay false and neither throw nor start over.
    EXPECT_FALSE(rs->next());

    // A query text without a result gives an empty result and leaves the statement usable.
    auto none = statement->executeQuery(misc("UPDATE plain_rows SET name = 'q' WHERE id = 1"));
    EXPECT_EQ(none->columnCount(), 0u);
    EXPECT_FALSE(none->next());
    EXPECT_TRUE(statement->execute(misc("SELECT name FROM plain_rows WHERE id = 1")));
}

TEST_F(OdbcStatementTest, ColumnTypesReadBack)
{
    run("CREATE TABLE typed (i INT, b BIGINT, t TINYINT, f FLOAT, s VARCHAR(20), bin VARBINARY(8), d DATE, "
        "tm TIME, dt DATETIME, n INT)");
    // 9000000000 does not fit in 32 bits, the text holds characters outside ASCII, and the binary
    // value starts with a zero byte, which would cut it short if it were handled as a C string.
    run("INSERT INTO typed VALUES (-7, 9000000000, 3, 1.5, 'Grüße', X'00FF10', '2024-02-29', '13:14:15', "
        "'2023-12-31 23:59:58', NULL)");
    auto rs = connection->createStatement()->executeQuery(misc("SELECT i, b, t, f, s, bin, d, tm, dt, n FROM typed"));
    ASSERT_TRUE(rs->next());

    EXPECT_EQ(rs->columnType(0), dbc::ColumnType_Long);
    EXPECT_EQ(rs->getInt32(0), -7);
    // Reading a 32-bit column as 64 bits must keep the sign.
    EXPECT_EQ(rs->getInt64(0), -7);
    EXPECT_EQ(rs->columnType(1), dbc::ColumnType_LongLong);
    EXPECT_EQ(rs->getInt64(1), 9000000000);
    EXPECT_EQ(rs->getString(1), "9000000000");
    EXPECT_EQ(rs->getInt32(2), 3);
    EXPECT_EQ(rs->columnType(3), dbc::ColumnType_Float);
    EXPECT_FLOAT_EQ(rs->getFloat(3), 1.5f);
    // Floating-point values turn into text with six decimals, so 1.5 does not come back as it was
    // written.
    EXPECT_EQ(rs->getString(3), "1.500000");
    EXPECT_EQ(rs->columnType(4), dbc::ColumnType_String);
    EXPECT_EQ(rs->getString(4), "Grüße");
    // The same column can be read as UTF-8 or as UTF-16, whichever type was reported for it.
    EXPECT_EQ(rs->getWString(4), u"Grüße");

    EXPECT_EQ(rs->columnType(5), dbc::ColumnType_Blob);
    // The filler value marks the bytes a copy must leave alone: the column holds three bytes, so
    // the fourth has to keep its filler although the buffer has room for eight.
    unsigned char bytes[8] = {0xAA, 0xAA, 0xAA, 0xAA};
    rs->getBytes(5, bytes, sizeof(bytes));
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0x10);
    EXPECT_EQ(bytes[3], 0xAA);  // only the value's length is copied
    std::string streamed{std::istreambuf_iterator<char>(*rs->getStream(5)), std::istreambuf_iterator<char>()};
    // The explicit length is needed because the leading zero byte would otherwise end the literal
    // at once.
    EXPECT_EQ(streamed, std::string("\x00\xFF\x10", 3));

    // Date and time columns are reported with the verbose type "date and time" and read as timestamps.
    const std::tm date = rs->getDateTime(6);
    // std::tm counts years from 1900 and months from 0, so 2024-02-29 reads as 124, 1 and 29.
    EXPECT_EQ(date.tm_year, 124);
    EXPECT_EQ(date.tm_mon, 1);
    EXPECT_EQ(date.tm_mday, 29);
    EXPECT_EQ(rs->getString(6), "2024-02-29 00:00:00");
    // Only the time of day is checked, since a TIME value carries no date of its own.
    const std::tm time = rs->getDateTime(7);
    EXPECT_EQ(time.tm_hour, 13);
    EXPECT_EQ(time.tm_min, 14);
    EXPECT_EQ(time.tm_sec, 15);
    EXPECT_EQ(rs->columnType(8), dbc::ColumnType_Timestamp);
    EXPECT_EQ(rs->getString(8), "2023-12-31 23:59:58");
    const std::tm tm = rs->getDateTime(8);
    EXPECT_EQ(tm.tm_year, 123);
    EXPECT_EQ(tm.tm_mon, 11);
    EXPECT_EQ(tm.tm_mday, 31);
    EXPECT_EQ(tm.tm_sec, 58);

    EXPECT_TRUE(rs->isNull(9));
    EXPECT_FALSE(rs->isNull(0));
    // NULL reads as zero, as empty text and as a stream already at its end, so isNull is what
    // tells it from a real zero or empty value.
    EXPECT_EQ(rs->getInt64(9), 0);
    EXPECT_EQ(rs->getString(9), "");
    EXPECT_EQ(rs->getStream(9)->peek(), std::char_traits<char>::eof());
}

TEST_F(OdbcStatementTest, LongValuesGrowTheirBufferAndReadWhole)
{
    run("CREATE TABLE long_text (id INT, body LONGTEXT, data LONGBLOB)");
    const std::string big(20000, 'x');
    // The distinct ending shows whether the tail of the value arrived; with it the text has 30003
    // characters.
    const std::string bigger = std::string(30000, 'y') + "end";
    run("INSERT INTO long_text VALUES (1, '" + big +
        "', REPEAT('b', 9000)), (2, NULL, NULL), (3, 'short', 'z'), "
        "(4, '" +
        bigger + "', REPEAT('c', 100))");
    auto rs = connection->createStatement()->executeQuery(misc("SELECT id, body, data FROM long_text ORDER BY id"));
    auto* odbc = dynamic_cast<dbc::ms_sql::StatementResultSet*>(rs.get());
    ASSERT_NE(odbc, nullptr);
    // Before the first fetch the column has just its starting buffer, whatever the lengths of the
    // stored values.
    EXPECT_EQ(odbc->bufferLength(1), dbc::ms_sql::StatementResultSet::kLongColumnBuffer);

    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->getString(1), big);
    // The buffer must hold the 20000 characters and a terminator, hence at least 20001.
    EXPECT_GE(odbc->bufferLength(1), big.size() + 1);
    EXPECT_EQ(rs->getString(2), std::string(9000, 'b'));
    ASSERT_TRUE(rs->next());
    // The NULL row follows a long one, and a short one comes next, so remains of the earlier value
    // in the grown buffer would show up here.
    EXPECT_TRUE(rs->isNull(1));
    EXPECT_TRUE(rs->isNull(2));
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->getString(1), "short");
    EXPECT_EQ(rs->getString(2), "z");
    ASSERT_TRUE(rs->next());
    // This value is longer than the first, so a buffer grown to fit row 1 alone would not be
    // enough.
    EXPECT_EQ(rs->getString(1), bigger);
    // Reading the long column must not disturb the other columns of the same row.
    EXPECT_EQ(rs->getInt32(0), 4);
    EXPECT_FALSE(rs->next());
}

TEST_F(OdbcStatementTest, ErrorsCarryDiagnosticsAndLeaveTheSessionUsable)
{
    run("CREATE TABLE keyed (id INT PRIMARY KEY)");
    run("INSERT INTO keyed VALUES (1)");
    auto statement = connection->createStatement();
    try
    {
        // The misspelt keyword gives a syntax error, for which MariaDB reports code 1064 with
        // state 42000.
        statement->executeUpdate(misc("SELEC 1"));
        FAIL() << "no error";
    }
    catch (const MicrosoftSQLException& e)
    {
        EXPECT_EQ(e.getSqlState(), "42000");
        EXPECT_EQ(e.getErrorCode(), 1064);
        EXPECT_EQ(e.getStatement(), "SELEC 1");
        EXPECT_NE(e.getMessage().find("SELEC 1"), std::string::npos);
    }
    try
    {
        // The same statement object is used after its failure; the duplicate key gives code 1062
        // in the integrity class 23000.
        statement->executeUpdate(misc("INSERT INTO keyed VALUES (1)"));
        FAIL() << "no error";
    }
    catch (const MicrosoftSQLException& e)
    {
        EXPECT_EQ(e.getSqlState(), "23000");
        EXPECT_EQ(e.getErrorCode(), 1062);
    }
    EXPECT_THROW(statement->executeQuery(misc("SELECT * FROM no_such_table")), MicrosoftSQLException);
    // One row proves both that the statement still works after three errors and that the rejected
    // insert left nothing behind.
    auto rs = statement->executeQuery(misc("SELECT COUNT(*) FROM keyed"));
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->getInt64(0), 1);
}

TEST_F(OdbcStatementTest, ANewExecutionTakesTheCursorFromAnOlderResult)
{
    run("CREATE TABLE cursor_rows (a INT, b VARCHAR(10), c BIGINT)");
    run("INSERT INTO cursor_rows VALUES (1, 'x', 10), (2, 'y', 20)");
    auto statement = connection->createStatement();
    auto first = statement->executeQuery(misc("SELECT a, b, c FROM cursor_rows ORDER BY a"));
    ASSERT_TRUE(first->next());
    // The older result has three columns and this one has a single column, so the two need
    // different buffers on the same statement.
    auto second = statement->executeQuery(misc("SELECT a FROM cursor_rows WHERE a = 2"));
    // The older result had one row left, but its cursor is gone, so it reports the end instead of
    // taking a row from the newer query.
    EXPECT_FALSE(first->next());
    first.reset();  // its buffers are gone; the handle must no longer write into them
    ASSERT_TRUE(second->next());
    EXPECT_EQ(second->getInt32(0), 2);
    EXPECT_FALSE(second->next());
}

TEST_F(OdbcStatementTest, ReconnectOpensANewSession)
{
    // The id comes from the server, which gives every session its own, so equal ids would mean
    // that the old session was kept.
    auto id = [&] {
        auto rs = connection->createStatement()->executeQuery(misc("SELECT CONNECTION_ID()"));
        EXPECT_TRUE(rs->next());
        return rs->getInt64(0);
    };
    const auto before = id();
    // connect() on an open connection replaces the session. The query after it names no table and
    // so needs no selected database.
    connection->connect();
    EXPECT_NE(id(), before);
    EXPECT_EQ(connection->underlyingConnection(), connection.get());
    EXPECT_FALSE(connection->connectionId().first);
}

TEST_F(OdbcStatementTest, PasswordWithSeparatorsAndBracesConnects)
{
    // Accounts belong to the whole server, so the process id keeps test runs at the same time
    // apart.
    const std::string user = "vqodbc" + std::to_string(::getpid());
    // These characters have a meaning of their own in a connection string and must reach the
    // server as part of the value.
    const std::string password = "p;w}d{=x";
    vqtest::MariaDbDatabase::queryServer("CREATE OR REPLACE USER '" + user + "'@'%' IDENTIFIED BY 'p;w}d{=x'");
    // Without this grant the new user could not select the database, which connect() does right
    // after logging in.
    vqtest::MariaDbDatabase::queryServer("GRANT ALL ON `" + session->database->name() + "`.* TO '" + user + "'@'%'");
    dbc::ConnectionSettings s = session->settings();
    s.user = user;
    s.password = password;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // account name begins with the new user.
    EXPECT_NO_THROW({
        auto c = session->connect(s);
        auto rs = c->createStatement()->executeQuery(misc("SELECT CURRENT_USER()"));
        ASSERT_TRUE(rs->next());
        EXPECT_EQ(rs->getString(0).rfind(user + "@", 0), 0u);
    });
    // Just the last character differs, so the special ones still have to pass before the server
    // can refuse the login.
    s.password = "p;w}d{=y";
    try
    {
        session->connect(s);
        ADD_FAILURE() << "wrong password accepted";
    }
    catch (const MicrosoftSQLException& e)
    {
        EXPECT_EQ(e.getSqlState(), "28000");
        EXPECT_NE(e.getMessage().find("Access denied"), std::string::npos) << e.getMessage();
        // Error messages may end up in logs, so the password must not appear in them.
        EXPECT_EQ(e.getMessage().find(s.password), std::string::npos);
        EXPECT_TRUE(e.isAccessDenied());
        // A refused login counts as a lost connection or not depending on the argument alone; the
        // error is the same.
        EXPECT_TRUE(e.isConnectionLost(true));
        EXPECT_FALSE(e.isConnectionLost(false));
    }
    // The account is not part of the suite's database and has to be removed by name.
    vqtest::MariaDbDatabase::queryServer("DROP USER '" + user + "'@'%'");
}

TEST_F(OdbcStatementTest, UnreachableServerOrDriverFailsTheConnection)
{
    dbc::ConnectionSettings s = session->settings();
    s.host = "127.0.0.2";  // nothing listens there
    try
    {
        // The driver is called directly because the failure must come from opening the connection,
        // not from the USE statement that connect() adds.
        session->driver->createConnection(s, DummyIReporting::instance(), vqtest::realTime());
        ADD_FAILURE() << "connected to nothing";
    }
    catch (const MicrosoftSQLException& e)
    {
        EXPECT_NE(e.getMessage().find("127.0.0.2"), std::string::npos) << e.getMessage();
    }
    s = session->settings();
    // The driver library cannot be loaded from this path, so the attempt fails before any server
    // is contacted, yet with the same exception type.
    s.driver = "/nonexistent/libodbcdriver.so";
    EXPECT_THROW(session->driver->createConnection(s, DummyIReporting::instance(), vqtest::realTime()),
                 MicrosoftSQLException);
}

}  // namespace
