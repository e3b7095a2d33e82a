/*
 * Tests prepared statements against a live MariaDB database, from binding and reading values
 * through blobs, procedures and leftover results to memory counting and the statement cache. A
 * typical test creates a table with run(), binds parameters by index from 0, executes, and reads
 * back either through a result set or through the fixture's separate query helper. Database and
 * driver are shared by the suite, but each test gets a new connection, so pending results and
 * cached statements do not carry over. Time-dependent caching runs on a fake clock, so nothing has
 * to wait.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>

#include "common/memory/AllocationCounter.h"
#include "db/PreparedStatementMemory.h"
#include "db/mysql/ConnectionImpl.h"
#include "db/mysql/DriverImpl.h"
#include "db/mysql/PreparedStatementWrapper.h"
#include "db/mysql/StatementResultSet.h"
#include "support/MariaDbFixture.h"
#include "support/RecordingReporter.h"
#include "support/SqlRequests.h"
#include "tests/support/FakeTimeSource.h"
#include "tests/support/RealTime.h"

namespace
{

using dbc::SqlRequest;

using vqtest::misc;

class MySqlPreparedStatementTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        database = std::make_unique<vqtest::MariaDbDatabase>("prep");
        driver = std::make_unique<dbc::my_sql::DriverImpl>();
    }
    static void TearDownTestSuite()
    {
        // The driver goes before the database, in the reverse order of creation.
        driver.reset();
        database.reset();
    }
    // Runs before every test, so session state starts clean. Tables stay in the shared database,
    // which is why each test uses its own names.
    void SetUp() override { connection = driver->createConnection(database->settings(), reporter, vqtest::realTime()); }

    void run(const std::string& sql) { connection->createStatement()->execute(misc(sql)); }

    static std::unique_ptr<vqtest::MariaDbDatabase> database;
    static std::unique_ptr<dbc::my_sql::DriverImpl> driver;
    // Declared before the connection and so destroyed after it, since the connection is created
    // with this reporter.
    vqtest::RecordingReporter reporter;
    dbc::ConnectionPtr connection;
};

std::unique_ptr<vqtest::MariaDbDatabase> MySqlPreparedStatementTest::database;
std::unique_ptr<dbc::my_sql::DriverImpl> MySqlPreparedStatementTest::driver;

// Writes one row with typed parameters, then reads it through a prepared statement (binary
// protocol) and a plain one (text protocol). Both must give the same answers, so a conversion
// added for one path has to hold for the other.
TEST_F(MySqlPreparedStatementTest, TypedValuesRoundTripThroughBothProtocols)
{
    run("CREATE TABLE typed (i INT, u INT UNSIGNED, b BIGINT, ub BIGINT UNSIGNED, t TINYINT, s SMALLINT,"
        " f FLOAT, d DECIMAL(10,2), bits BIT(12), dt DATETIME, dd DATE, tt TIME, vc VARCHAR(100), bl BLOB,"
        " flag INT, n VARCHAR(10))");
    // The BIT column is filled by a literal, so there are 15 parameters for 16 columns. From there
    // on a parameter index is one below its column index: the DATETIME is parameter 8 but column
    // 9.
    auto insert =
        connection->prepareStatement(misc("INSERT INTO typed VALUES (?,?,?,?,?,?,?,?,b'111111111111',?,?,?,?,?,?,?)"));
    insert->setInt32(0, -123456);
    // 4000000000 does not fit a signed 32-bit integer, and the BIGINT UNSIGNED value below is the
    // 64-bit maximum. Both would come back wrong if the unsigned flag were lost on the way.
    insert->setUInt32(1, 4000000000u);
    insert->setInt64(2, -9000000000000000000LL);
    insert->setUInt64(3, 18446744073709551615ULL);
    insert->setInt32(4, -5);
    insert->setInt32(5, -300);
    insert->setString(6, "1.5");
    insert->setString(7, "12.75");
    std::tm when{};
    when.tm_year = 124;
    when.tm_mon = 1;
    when.tm_mday = 29;
    when.tm_hour = 13;
    when.tm_min = 14;
    when.tm_sec = 15;
    // The same std::tm is bound three times; the kind selects whether date and time, the date
    // alone or the time alone is sent.
    insert->setDateTime(8, when, dbc::DateTimeKind_DateTime);
    insert->setDateTime(9, when, dbc::DateTimeKind_Date);
    insert->setDateTime(10, when, dbc::DateTimeKind_Time);
    // The emoji takes two UTF-16 units and four UTF-8 bytes, so it survives only if the session
    // uses utf8mb4 and surrogate pairs are converted as one character.
    insert->setWString(11, u"caf\u00e9 \U0001F600");
    // Starts with a zero byte, so any handling as a zero-terminated string would store nothing.
    // The length has to travel with the data.
    const unsigned char bytes[] = {0, 1, 2, 0xff, '\t', '\n'};
    insert->setBytes(12, bytes, sizeof bytes);
    insert->setBool(13, true);
    insert->setNull(14);
    EXPECT_EQ(insert->executeUpdate(), 1u);

    const std::string select = "SELECT i, u, b, ub, t, s, f, d, bits, dt, dd, tt, vc, bl, flag, n FROM typed";
    auto prepared = connection->prepareStatement(misc(select));
    // The braced list is evaluated from left to right, so the prepared result is already open when
    // the plain query runs on the same session. It must be stored on the client by then, or the
    // second query would be refused.
    dbc::ResultSetPtr results[] = {prepared->executeQuery(), connection->createStatement()->executeQuery(misc(select))};
    for (auto& rs : results)
    {
        ASSERT_TRUE(rs);
        EXPECT_EQ(rs->rowCount(), std::optional<std::uint64_t>(1));
        ASSERT_TRUE(rs->next());
        EXPECT_EQ(rs->columnCount(), 16u);
        EXPECT_EQ(rs->getInt32(0), -123456);
        EXPECT_EQ(rs->getUInt32(1), 4000000000u);
        EXPECT_EQ(rs->getInt64(2), -9000000000000000000LL);
        EXPECT_EQ(rs->getUInt64(3), 18446744073709551615ULL);
        EXPECT_EQ(rs->getString(3), "18446744073709551615");
        EXPECT_EQ(rs->getInt64(4), -5);
        EXPECT_EQ(rs->getInt64(5), -300);
        EXPECT_FLOAT_EQ(rs->getFloat(6), 1.5f);
        // Reading DECIMAL 12.75 as an integer cuts off the fraction; rounding would give 13.
        EXPECT_EQ(rs->getInt64(7), 12);
        // Twelve set bits make 2^12 - 1 = 4095. The text form is that number in decimal and not
        // the column's raw bytes.
        EXPECT_EQ(rs->getUInt64(8), 4095u);
        EXPECT_EQ(rs->getString(8), "4095");
        std::tm dt = rs->getDateTime(9);
        EXPECT_EQ(dt.tm_year, 124);
        EXPECT_EQ(dt.tm_mon, 1);
        EXPECT_EQ(dt.tm_mday, 29);
        EXPECT_EQ(dt.tm_hour, 13);
        EXPECT_EQ(dt.tm_sec, 15);
        EXPECT_EQ(rs->getString(9), "2024-02-29 13:14:15");
        EXPECT_EQ(rs->getString(10), "2024-02-29");
        // A DATE has no time part, so the hour reads as 0.
        EXPECT_EQ(rs->getDateTime(10).tm_hour, 0);
        EXPECT_EQ(rs->getString(11), "13:14:15");
        EXPECT_EQ(rs->getDateTime(11).tm_min, 14);
        EXPECT_EQ(rs->getWString(12), u"caf\u00e9 \U0001F600");
        unsigned char read[16] = {};
        // The buffer is larger than the value, so the comparison covers just the six stored bytes.
        rs->getBytes(13, read, sizeof read);
        EXPECT_EQ(std::memcmp(read, bytes, sizeof bytes), 0);
        unsigned char shortRead[3] = {9, 9, 9};
        // The size argument limits the copy: bytes 0 and 1 are written, and the third element
        // keeps its 9.
        rs->getBytes(13, shortRead, 2);
        EXPECT_EQ(shortRead[1], 1);
        EXPECT_EQ(shortRead[2], 9);
        EXPECT_TRUE(rs->getBool(14));
        EXPECT_TRUE(rs->isNull(15));
        EXPECT_FALSE(rs->isNull(0));
        // NULL reads as an empty text or as 0, so callers who must tell it apart have to ask
        // isNull() or use getOptionalString().
        EXPECT_EQ(rs->getString(15), "");
        EXPECT_EQ(rs->getInt64(15), 0);
        EXPECT_EQ(rs->columnName(0), "i");
        EXPECT_EQ(rs->columnTableName(0), "typed");
        EXPECT_EQ(rs->columnType(2), dbc::ColumnType_LongLong);
        EXPECT_EQ(rs->columnType(8), dbc::ColumnType_Bit);
        EXPECT_FALSE(rs->next());
    }
}

TEST_F(MySqlPreparedStatementTest, RebindingReusesBuffersAndReplacesNulls)
{
    run("CREATE TABLE rebind (v VARBINARY(2000))");
    auto insert = connection->prepareStatement(misc("INSERT INTO rebind VALUES (?)"));
    // The long value comes first, so the short one afterwards is bound where 1500 bytes were. The
    // stored length must be 5, with no tail of the old value.
    insert->setString(0, std::string(1500, 'x'));
    insert->executeUpdate();
    insert->setString(0, "short");
    insert->executeUpdate();
    insert->setNull(0);
    insert->executeUpdate();
    insert->setNull(0);
    const char raw[] = {'a', '\0', 'b'};
    // The last binding wins, so these bytes replace the NULL set just before. The embedded zero
    // counts as data, which gives a length of 3.
    insert->setBytes(0, raw, 3);
    insert->executeUpdate();
    EXPECT_EQ(database->query("SELECT IFNULL(LENGTH(v), 'null') FROM rebind"), "1500\n5\nnull\n3\n");
}

TEST_F(MySqlPreparedStatementTest, BlobsGoInPiecesAndOnlyOnce)
{
    run("CREATE TABLE blobs (id INT, data LONGBLOB)");
    auto insert = connection->prepareStatement(misc("INSERT INTO blobs VALUES (?, ?)"));
    // The sizes cover an exact multiple of 262144 (524288), a length with a remainder (600000 =
    // 524288 + 75712), an empty blob and a very short one.
    struct Case
    {
        int id;
        std::size_t size;
    } cases[] = {{1, 262144 * 2}, {2, 600000}, {3, 0}, {4, 10}};
    for (const auto& tc : cases)
    {
        std::string payload(tc.size, '\0');
        // The pattern repeats every 251 bytes, which does not divide the power-of-two lengths, so
        // a piece sent twice or out of order changes the content. Adding the id makes the cases
        // differ.
        for (std::size_t i = 0; i < tc.size; ++i)
            payload[i] = static_cast<char>((i * 7 + tc.id) % 251);
        std::istringstream stream(payload);
        insert->setInt32(0, tc.id);
        // Binding does not read the stream; that happens during executeUpdate(), as the
        // failing-stream test shows. The stream must therefore live until the execution is over.
        insert->setBlob(1, stream);
        insert->executeUpdate();
        auto check = connection->prepareStatement(misc("SELECT data FROM blobs WHERE id = ?"));
        check->setInt32(0, tc.id);
        auto rs = check->executeQuery();
        ASSERT_TRUE(rs->next());
        EXPECT_EQ(rs->getString(0), payload) << tc.id;
    }
    // Executing again without setting the blob again sends nothing for it.
    insert->setInt32(0, 9);
    insert->executeUpdate();
    // IFNULL accepts either form of "nothing", a NULL or an empty blob. What matters is that the
    // previous payload is not stored again.
    EXPECT_EQ(database->query("SELECT IFNULL(LENGTH(data), 0) FROM blobs WHERE id = 9"), "0\n");
}

TEST_F(MySqlPreparedStatementTest, FailingBlobStreamStopsTheExecution)
{
    run("CREATE TABLE badblob (data LONGBLOB)");
    auto insert = connection->prepareStatement(misc("INSERT INTO badblob VALUES (?)"));
    std::istringstream stream("abc");
    // The stream still holds text but reports a failure, which must not be mistaken for a normal
    // end of data.
    stream.setstate(std::ios::badbit);
    insert->setBlob(0, stream);
    try
    {
        insert->executeUpdate();
        FAIL();
    }
    catch (const dbc::SQLException& e)
    {
        EXPECT_STREQ(e.what(), "Error while reading from blob");
    }
    // The error has to arise before the statement is executed, or a row with a partial blob would
    // be left behind.
    EXPECT_EQ(database->query("SELECT COUNT(*) FROM badblob"), "0\n");
}

TEST_F(MySqlPreparedStatementTest, ResultsOfUpdatesProceduresAndEmptySelects)
{
    run("CREATE TABLE rs_t (i INT)");
    run("CREATE PROCEDURE two_results() BEGIN SELECT 1 AS a; SELECT 2 AS b; END");
    run("CREATE PROCEDURE out_param(OUT x INT) BEGIN SET x = 42; END");
    run("CREATE PROCEDURE no_out() BEGIN UPDATE rs_t SET i = 1; END");

    // A statement without a result set gives a null pointer, whereas a SELECT that finds nothing
    // gives a result set with zero rows, as the next check shows.
    EXPECT_EQ(connection->prepareStatement(misc("UPDATE rs_t SET i = 1"))->executeQuery(), nullptr);

    // The temporary statement pointer is gone after this line, so the result has to remain usable
    // without the caller holding the statement.
    auto empty = connection->prepareStatement(misc("SELECT i FROM rs_t"))->executeQuery();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->rowCount(), std::optional<std::uint64_t>(0));
    EXPECT_FALSE(empty->next());

    auto call = connection->prepareStatement(misc("CALL two_results()"));
    auto first = call->executeQuery();
    ASSERT_TRUE(first && first->next());
    EXPECT_EQ(first->getInt32(0), 1);
    // Results of a procedure come one at a time in the order of its SELECTs. After the last one a
    // null pointer marks the end.
    auto second = call->nextResultSet();
    ASSERT_TRUE(second && second->next());
    EXPECT_EQ(second->getInt32(0), 2);
    EXPECT_EQ(call->nextResultSet(), nullptr);

    auto out = connection->prepareStatement(misc("CALL out_param(?)"));
    // An OUT parameter needs a binding like any other, and NULL serves as the placeholder. Its
    // value does not return through the parameter but as a row of the result from
    // executeProcedure().
    out->setNull(0);
    auto outResult = out->executeProcedure();
    ASSERT_TRUE(outResult && outResult->next());
    EXPECT_EQ(outResult->getInt32(0), 42);
    outResult.reset();

    EXPECT_EQ(connection->prepareStatement(misc("CALL no_out()"))->executeProcedure(), nullptr);
    // After all these forms the session must have nothing pending, or this query would fail.
    EXPECT_EQ(connection->createStatement()->executeQuery(misc("SELECT 5"))->next(), true);
}

TEST_F(MySqlPreparedStatementTest, UnreadResultsOfAnEarlierStatementAreClosedOnce)
{
    run("CREATE PROCEDURE many() BEGIN SELECT 1; SELECT 2; SELECT 3; END");
    auto call = connection->prepareStatement(misc("CALL many()"));
    auto first = call->executeQuery();  // the later results stay unread on the session
    ASSERT_TRUE(first && first->next());
    // The server accepts no new statement while results of the last one are pending. The
    // connection therefore closes the earlier prepared statement first and reports which one it
    // was.
    auto rs = connection->createStatement()->executeQuery(misc("SELECT 99"));
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->getInt32(0), 99);
    EXPECT_TRUE(
        reporter.contains("The following prepared statement will be closed before the next attempt: CALL many()"));
    // The closed statement prepares itself again on its next use.
    auto again = call->executeQuery();
    ASSERT_TRUE(again && again->next());
    // The value 1 shows a fresh execution; a continuation of the old results would have given 2.
    EXPECT_EQ(again->getInt32(0), 1);
}

// getString() returns an empty text for NULL as well, so this helper is the way to keep the two
// apart in one call.
TEST_F(MySqlPreparedStatementTest, OptionalStringTellsNullFromEmpty)
{
    auto rs = connection->createStatement()->executeQuery(misc("SELECT NULL, '', 'x'"));
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(dbc::getOptionalString(*rs, 0), std::nullopt);
    EXPECT_EQ(dbc::getOptionalString(*rs, 1), std::optional<std::string>(""));
    EXPECT_EQ(dbc::getOptionalString(*rs, 2), std::optional<std::string>("x"));
}

TEST_F(MySqlPreparedStatementTest, ParameterIndexOutsideTheStatementIsAnError)
{
    auto p = connection->prepareStatement(misc("SELECT ?"));
    // The statement has one placeholder, so 0 is the sole valid index. The index is checked while
    // binding, before anything is executed.
    EXPECT_THROW(p->setInt32(1, 5), dbc::SQLException);
    // The server parses the text during preparation, so a syntax error surfaces here and not at
    // the first execution.
    EXPECT_THROW(connection->prepareStatement(misc("SELECT FROM nowhere")), dbc::SQLException);
}

TEST_F(MySqlPreparedStatementTest, StatementsAreCountedInTheirMemoryResource)
{
    // The counter moves in steps of 1024 bytes per thread, so enough statements are made to see it move.
    const auto before = dbc::preparedStatementBytesInUse();
    std::vector<dbc::PreparedStatementPtr> statements;
    for (int i = 0; i < 64; ++i)
        statements.push_back(connection->prepareStatement(misc("SELECT " + std::to_string(i))));
    const auto during = dbc::preparedStatementBytesInUse();
    // sizeof the base type is a lower bound for each of the 64 objects. One counter step of 1024
    // is subtracted because that much may not have been reported yet.
    EXPECT_GE(during - before, 64 * static_cast<std::int64_t>(sizeof(dbc::PreparedStatement)) - 1024);
    statements.clear();
    EXPECT_LE(dbc::preparedStatementBytesInUse(), before + 1024);
}

TEST_F(MySqlPreparedStatementTest, StoredRowsAreCountedWhileTheyAreHeld)
{
    using vqalloc::track::AllocationCounter;
    // Counters are selected by tag type, one for plain results and one for prepared results. The
    // test compares differences, so whatever they held earlier does not matter.
    auto& plain = AllocationCounter::of<dbc::my_sql::StatementResultSetWrapper::StatementResultSetBufferTag>();
    auto& prepared = AllocationCounter::of<dbc::my_sql::PreparedStatementWrapper::PreparedStatementResultBufferTag>();
    run("CREATE TABLE stored_t (v VARCHAR(200))");
    // seq_1_to_1000 is a virtual table of MariaDB's sequence engine. It yields 1000 rows of 100
    // characters, hence the 100'000 bytes expected below.
    run("INSERT INTO stored_t SELECT REPEAT('x', 100) FROM seq_1_to_1000");
    const auto plainBefore = plain.value();
    const auto preparedBefore = prepared.value();
    {
        // The inner block ends the life of both results and the statement, so the checks after it
        // can expect the counters back within one step of where they began.
        auto rs = connection->createStatement()->executeQuery(misc("SELECT v FROM stored_t"));
        EXPECT_GE(plain.value() - plainBefore, 100'000);
        auto statement = connection->prepareStatement(misc("SELECT v FROM stored_t"));
        auto prs = statement->executeQuery();
        EXPECT_GE(prepared.value() - preparedBefore, 100'000);
    }
    EXPECT_LE(plain.value() - plainBefore, 1024);
    EXPECT_LE(prepared.value() - preparedBefore, 1024);
}

TEST_F(MySqlPreparedStatementTest, CacheKeepsStatementsByNumberTextAndLifetime)
{
    // The session's own clock ages its cached statements.
    vqtest::FakeTimeSource clock;
    // The clock is declared before this connection and so outlives it.
    dbc::ConnectionPtr timed = driver->createConnection(database->settings(), reporter, clock);
    const SqlRequest a(dbc::sqlStatement<"GET_CONFIG_VALUE">(), "SELECT 1");
    const SqlRequest b(dbc::sqlStatement<"UPDATE_CONFIG_VALUE">(), "SELECT 2");

    // Disabled at first: every call prepares anew.
    EXPECT_NE(timed->prepareCachedStatement(a), timed->prepareCachedStatement(a));

    timed->applyCacheSettings(true, std::chrono::seconds(300));
    // The returned pointers are kept in variables on purpose: while the old statement is alive, a
    // new one cannot have its address, so the inequality checks below are meaningful.
    auto first = timed->prepareCachedStatement(a);
    EXPECT_EQ(timed->prepareCachedStatement(a), first);
    // Same statement number but different text: the cached entry does not match, so a new
    // statement is prepared and takes its place, as the next lookup confirms.
    auto changed = timed->prepareCachedStatement(SqlRequest(dbc::sqlStatement<"GET_CONFIG_VALUE">(), "SELECT 11"));
    EXPECT_NE(changed, first);
    EXPECT_EQ(timed->prepareCachedStatement(SqlRequest(dbc::sqlStatement<"GET_CONFIG_VALUE">(), "SELECT 11")), changed);

    // Lifetime 300 s: an entry idle for 301 s is dropped by the next lookup of any number, one used
    // 2 s ago stays.
    auto kept = timed->prepareCachedStatement(b);
    clock.advanceSteady(std::chrono::seconds(299));
    // A hit restarts the idle time. At second 301 this statement has been idle for 2 s, whereas
    // the "SELECT 11" entry was last used at second 0 and is past its 300 s.
    EXPECT_EQ(timed->prepareCachedStatement(b), kept);
    clock.advanceSteady(std::chrono::seconds(2));
    EXPECT_EQ(timed->prepareCachedStatement(b), kept);
    EXPECT_NE(timed->prepareCachedStatement(SqlRequest(dbc::sqlStatement<"GET_CONFIG_VALUE">(), "SELECT 11")), changed);

    // Settings: the same values keep the cache, a new lifetime empties it.
    timed->applyCacheSettings(true, std::chrono::seconds(300));
    EXPECT_EQ(timed->prepareCachedStatement(b), kept);
    // The longer lifetime would still cover this entry, yet changing the setting discards it: the
    // cache is emptied, not re-aged.
    timed->applyCacheSettings(true, std::chrono::seconds(600));
    EXPECT_NE(timed->prepareCachedStatement(b), kept);
    // A reconnect drops the cache too: its statements belong to the old session.
    auto beforeReconnect = timed->prepareCachedStatement(b);
    timed->connect();
    EXPECT_NE(timed->prepareCachedStatement(b), beforeReconnect);
}

}  // namespace
