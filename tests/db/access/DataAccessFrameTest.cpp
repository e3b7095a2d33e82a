/*
 * Tests the frame that runs database work: when work is repeated, when its changes are kept, and
 * which audit records remain of it. Many tests hand the core a lambda that counts its runs and
 * goes wrong on purpose, by ending its own session, throwing or returning false. Rows read back
 * with query(), the recorded waits and the log lines then show what the frame did. The other tests
 * cover single values, audit records stored on their own, a missing tablespace and the settings of
 * a new core.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/utils/ITimeSource.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "db/SQLException.h"
#include "db/access/CloudOwnedDataCore.h"
#include "db/access/DataAccessCore.h"
#include "db/access/IActionHistoryData.h"
#include "db/mysql/DriverImpl.h"
#include "db/mysql/MySQLException.h"
#include "support/Eventually.h"
#include "support/SqlRequests.h"
#include "tests/db/access/DataAccessFixture.h"
#include "tests/support/RealTime.h"

namespace
{

using datest::DataAccessTest;
using vqtest::misc;

// Returns once the database no longer lists the session.
void killSession(dbc::Connection* connection)
{
    // The second part of the connection id is the number the server knows the session by, the one
    // KILL and the process list use.
    const std::string id = std::to_string(connection->connectionId().second);
    vqtest::MariaDbDatabase::queryServer("KILL " + id);
    // KILL only marks the session and may return before it has ended, so without this wait the
    // next statement on it could still succeed. A failed ASSERT leaves this function but not the
    // test that called it.
    ASSERT_TRUE(vqtest::eventually([&] {
        return vqtest::MariaDbDatabase::queryServer("SELECT COUNT(*) FROM information_schema.processlist WHERE id = " +
                                                    id) == "0\n";
    }));
}

// The level must be equal, while the text may stand anywhere in the line.
bool hasLine(const vqtest::RecordingReporter& log, int level, const std::string& text)
{
    for (const auto& [lineLevel, line] : log.lines())
        if (lineLevel == level && line.find(text) != std::string::npos)
            return true;
    return false;
}

TEST_F(DataAccessTest, LostConnectionIsRetriedOnAConnectionObtainedAgain)
{
    auto data = make(10);
    std::vector<std::uint32_t> sessions;
    const bool result = data.core().retrySqlCall([&](dbc::Connection* connection) {
        sessions.push_back(connection->connectionId().second);
        // Just the first run ends its session. Its SELECT then fails as a lost connection, and the
        // second run finds a size of 2 and goes through.
        if (sessions.size() == 1)
            killSession(connection);
        auto rows = connection->createStatement()->executeQuery(misc("SELECT 1"));
        // The one row of SELECT 1 makes this true, and retrySqlCall hands that on as its own
        // result.
        return rows->next();
    });
    EXPECT_TRUE(result);
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_NE(sessions[0], sessions[1]) << "the second attempt runs on a new session";
    // A session the database ended is no outage: the new one is taken without the policy's first delay.
    EXPECT_EQ(waits, std::vector<std::int64_t>{0});
}

// A limit of 2 means two runs in total, not one run and two repeats. As each run ends its session,
// the attempts run out, the last error reaches the caller and a critical line is logged.
TEST_F(DataAccessTest, AttemptLimitCountsEveryAttempt)
{
    auto data = make(2);
    int attempts = 0;
    EXPECT_THROW(data.core().retrySqlCall([&](dbc::Connection* connection) {
        ++attempts;
        killSession(connection);
        connection->createStatement()->executeQuery(misc("SELECT 1"));
        return true;
    }),
                 dbc::SQLException);
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(hasLine(log, Critical, "Max retransmission count=2 exceeded. Transaction dropped!"));
}

TEST_F(DataAccessTest, LockTimeoutIsRetriedAfterItsDelayOnTheSameSession)
{
    query("INSERT INTO config (name, value) VALUES ('locked', 'old')");
    dbc::my_sql::DriverImpl driver;
    // The lock has to belong to another session, since a session doesn't wait for its own locks.
    // This connection therefore comes straight from a driver and not from the fixture's manager.
    auto holder = driver.createConnection(database->settings(), log, vqtest::realTime());
    holder->createStatement()->execute(misc("START TRANSACTION"));
    // FOR UPDATE locks the row until the transaction ends, so the lock outlasts the result set
    // dropped here.
    holder->createStatement()->executeQuery(misc("SELECT value FROM config WHERE name = 'locked' FOR UPDATE"));

    dbc::RetryOptions options;
    // The delay between the two attempts is the moment the lock goes away: the first attempt must
    // run into it, and the second must find the row free.
    options.wait = [&](std::int64_t ticks) {
        waits.push_back(ticks);
        holder->createStatement()->execute(misc("ROLLBACK"));  // the other session lets go meanwhile
        return false;
    };
    const da::DataAreas data(std::make_shared<da::DataAccessCore>(&connections, nullptr, nullptr, 10, &catalogue, log,
                                                                  utils::defaultTimeSource(), options));
    std::vector<std::uint32_t> sessions;
    EXPECT_TRUE(data.core().retrySqlCall([&](dbc::Connection* connection) {
        sessions.push_back(connection->connectionId().second);
        // One second instead of the server's longer default keeps the first, failing attempt
        // short.
        connection->createStatement()->execute(misc("SET SESSION innodb_lock_wait_timeout = 1"));
        return connection->createStatement()->executeUpdate(
                   misc("UPDATE config SET value = 'new' WHERE name = 'locked'")) == 1;
    }));
    ASSERT_EQ(sessions.size(), 2u);
    // A lock timeout leaves the session usable, so unlike a lost connection it is retried without
    // a new one.
    EXPECT_EQ(sessions[0], sessions[1]);
    ASSERT_EQ(waits.size(), 1u);
    // The delay is checked as a range, because these options set no seed, unlike those of make().
    EXPECT_GE(waits[0], 5'000'000);
    EXPECT_LE(waits[0], 15'000'000);
    EXPECT_EQ(query("SELECT value FROM config WHERE name = 'locked'"), "new\n");
}

// Up to ten attempts are allowed, yet a duplicate key ends the call after one run and without a
// wait. Repeating the same insert would fail the same way.
TEST_F(DataAccessTest, ErrorThatIsNoLostConnectionOrLockIsNotRetried)
{
    auto data = make(10);
    int attempts = 0;
    try
    {
        data.core().retrySqlCall([&](dbc::Connection* connection) {
            ++attempts;
            // SetUp leaves the dbVersion row in place, so this insert is sure to collide.
            connection->createStatement()->executeUpdate(
                misc("INSERT INTO config (name, value) VALUES ('dbVersion', 'x')"));
            return true;
        });
        // Reached if nothing was thrown. The try block stands in for EXPECT_THROW because the
        // caught error is examined too.
        ADD_FAILURE() << "a duplicate key must surface";
    }
    catch (const dbc::SQLException& e)
    {
        EXPECT_TRUE(e.isDuplicateKey());
    }
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(waits.empty());
}

// False is an answer of the work, not an error, so it is returned after one run although nine
// attempts are left.
TEST_F(DataAccessTest, FalseResultEndsTheCallAtOnce)
{
    auto data = make(10);
    int attempts = 0;
    EXPECT_FALSE(data.core().retrySqlCall([&](dbc::Connection*) {
        ++attempts;
        return false;
    }));
    EXPECT_EQ(attempts, 1);
}

// In a plain transaction an exception undoes the work, while false is just a result and the row is
// committed. The audited call below differs: there a false result undoes the work as well.
TEST_F(DataAccessTest, TransactionKeepsTheWorkOfAFalseResultAndUndoesAThrowingOne)
{
    auto data = make(10);
    EXPECT_FALSE(data.core().retrySqlTransaction([&](dbc::Connection* connection) {
        connection->createStatement()->executeUpdate(misc("INSERT INTO config (name, value) VALUES ('kept', '1')"));
        return false;
    }));
    EXPECT_EQ(query("SELECT value FROM config WHERE name = 'kept'"), "1\n");

    // The return type is spelled out because a lambda with no return statement would be deduced as
    // void.
    EXPECT_THROW(data.core().retrySqlTransaction([&](dbc::Connection* connection) -> bool {
        connection->createStatement()->executeUpdate(misc("INSERT INTO config (name, value) VALUES ('undone', '1')"));
        throw std::runtime_error("work failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(query("SELECT COUNT(*) FROM config WHERE name = 'undone'"), "0\n");
}

// Work and records can part ways. When the work returns false, its row is undone but the record is
// stored as failed. When the storer returns false, both are undone and the last callback doesn't
// run, so written stays 0.
TEST_F(DataAccessTest, AuditedCallStoresItsRecordsWithTheOutcome)
{
    struct Case
    {
        const char* name;
        bool workResult;
        bool storerResult;
        const char* keyCount;      // whether the work's row stayed
        const char* recordStatus;  // the stored record's status, empty when none is stored
        bool result;
        int written;
    };
    const Case cases[] = {
        {"success", true, true, "1\n", "0\n", true, 1},
        {"work fails", false, true, "0\n", "2\n", false, 1},
        {"storer fails", true, false, "0\n", "", false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The key is inserted again by the next case and the status is read as a single line, so
        // rows of the previous case have to go first.
        query("DELETE FROM config WHERE name = 'audited'; DELETE FROM action_history");
        auto data = make(10);
        int written = 0;
        const bool result = data.core().retrySqlCallWithAudit(
            [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
                connection->createStatement()->executeUpdate(
                    misc("INSERT INTO config (name, value) VALUES ('audited', '1')"));
                // The record is created with status 0. When the work fails it is stored with 2, so
                // the work need not set the status itself.
                records->emplace_back(42, 10, 1, 0, std::nullopt, std::string("note"));
                return c.workResult;
            },
            [&](const std::vector<ah::ActionHistoryRecord>& records, dbc::Connection* connection) {
                // The records are written first and the case's outcome is applied after, so the
                // failing storer shows that rows already inserted are taken back.
                return data.core().storeAuditRecords(records, connection) && c.storerResult;
            },
            [&] { ++written; });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(query("SELECT COUNT(*) FROM config WHERE name = 'audited'"), c.keyCount);
        EXPECT_EQ(query("SELECT status FROM action_history WHERE object_id = 42"), c.recordStatus);
    }
}

// An exception is treated like a false result as far as the rows go: the insert is undone and the
// record is stored with status 2. The exception itself still reaches the caller.
TEST_F(DataAccessTest, AuditedCallThatThrowsStoresItsRecordsAsFailures)
{
    auto data = make(10);
    EXPECT_THROW(data.core().retrySqlCallWithAudit(
                     [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) -> bool {
                         connection->createStatement()->executeUpdate(
                             misc("INSERT INTO config (name, value) VALUES ('thrown', '1')"));
                         records->emplace_back(43, 10, 1, 0, std::nullopt, std::nullopt);
                         throw std::runtime_error("work failed");
                     },
                     [&](const std::vector<ah::ActionHistoryRecord>& records, dbc::Connection* connection) {
                         return data.core().storeAuditRecords(records, connection);
                     },
                     {}),
                 std::runtime_error);
    EXPECT_EQ(query("SELECT COUNT(*) FROM config WHERE name = 'thrown'"), "0\n");
    EXPECT_EQ(query("SELECT status FROM action_history WHERE object_id = 43"), "2\n");
}

TEST_F(DataAccessTest, LostConnectionRunsTheWholeTransactionAgain)
{
    auto data = make(10);
    int attempts = 0;
    EXPECT_TRUE(data.core().retrySqlTransaction([&](dbc::Connection* connection) {
        // The number is raised while the statement is built, so the stored value tells which run
        // it came from. The first run's row must vanish with its session; otherwise the second
        // insert would hit the same key.
        connection->createStatement()->executeUpdate(
            misc("INSERT INTO config (name, value) VALUES ('attempt', '" + std::to_string(++attempts) + "')"));
        if (attempts == 1)
            killSession(connection);
        connection->createStatement()->executeQuery(misc("SELECT 1"));
        return true;
    }));
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(query("SELECT value FROM config WHERE name = 'attempt'"), "2\n");
}

// The first run loses its session after adding record 51, and the second succeeds with record 52.
// The work of the first is gone, but its record is still stored with status 2 next to the 0 of the
// second.
TEST_F(DataAccessTest, AuditedCallOnALostConnectionKeepsTheFirstAttemptsRecordsAsFailures)
{
    auto data = make(10);
    int attempts = 0;
    int written = 0;
    EXPECT_TRUE(data.core().retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            ++attempts;
            connection->createStatement()->executeUpdate(misc(
                "INSERT INTO config (name, value) VALUES ('audited attempt', '" + std::to_string(attempts) + "')"));
            // Adding the run's number gives the records different object ids, 51 and 52, so the
            // rows can be told apart.
            records->emplace_back(50 + attempts, 10, 1, 0, std::nullopt, std::nullopt);
            if (attempts == 1)
                killSession(connection);
            connection->createStatement()->executeQuery(misc("SELECT 1"));
            return true;
        },
        [&](const std::vector<ah::ActionHistoryRecord>& records, dbc::Connection* connection) {
            return data.core().storeAuditRecords(records, connection);
        },
        [&] { ++written; }));
    // Two attempts left records, yet the callback ran once.
    EXPECT_EQ(written, 1);
    EXPECT_EQ(query("SELECT value FROM config WHERE name = 'audited attempt'"), "2\n");
    EXPECT_EQ(query("SELECT object_id, status FROM action_history ORDER BY object_id"), "51\t2\n52\t0\n");
}

// The default of -7 comes back for no row and for a NULL in the last row. With rows 2 and NULL the
// result is -7 and not 2, so an earlier value doesn't survive a later NULL.
TEST_F(DataAccessTest, SingleValueIsTheLastRowsFirstColumn)
{
    struct Case
    {
        const char* sql;
        std::int64_t expected;
    };
    // 9007199254740993 is 2 to the power of 53 plus 1, which a double can't hold. Read through a
    // double it would come out one lower.
    const Case cases[] = {
        {"SELECT 5 FROM config WHERE name = 'no such key'", -7},
        {"SELECT NULL", -7},
        {"SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3", 3},
        {"SELECT CAST(9007199254740993 AS SIGNED)", 9007199254740993LL},
        {"SELECT 2 UNION ALL SELECT NULL", -7},
        {"SELECT -5", -5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sql);
        // The test's own SQL takes the place of the catalogue's statement, so the reading is
        // tested apart from real tables.
        catalogue.replace(dbc::sqlStatement<"GET_CURRENT_RULES_REVISION">(), c.sql);
        auto data = make(10);
        EXPECT_EQ(data.core().getSingleValueUsingStatement(dbc::sqlStatement<"GET_CURRENT_RULES_REVISION">(), -7),
                  c.expected);
    }
}

TEST_F(DataAccessTest, SingleAuditRecordIsStoredWithItsNoteCutBetweenCharacters)
{
    auto data = make(10);
    boost::uuids::uuid user{};
    user.data[0] = 0xAB;
    // 255 ASCII characters and then a character outside the BMP: the cut at 256 units would split it.
    std::string note(255, 'n');
    note += "\xF0\x9F\x98\x80";
    EXPECT_TRUE(
        data.area<da::IActionHistoryData>()->tryStoreObject(ah::ActionHistoryRecord(7, 8, 13, 110, 0, user, note)));
    // The seven-argument record fills the columns in this order, from object id to note. The note
    // holds 255 characters because the last one, which needs two UTF-16 units, was dropped whole.
    EXPECT_EQ(query("SELECT object_id, second_id, object_type, operation, status, HEX(user_uuid), CHAR_LENGTH(note) "
                    "FROM action_history"),
              "7\t8\t13\t110\t0\tAB000000000000000000000000000000\t255\n");

    // The shorter constructor has no second id, and the row then holds -1 there and not NULL.
    // Missing user and note become NULL.
    EXPECT_TRUE(data.area<da::IActionHistoryData>()->storeObject(
        ah::ActionHistoryRecord(9, 13, 1, 0, std::nullopt, std::nullopt)));
    EXPECT_EQ(query("SELECT second_id, user_uuid IS NULL, note IS NULL FROM action_history WHERE object_id = 9"),
              "-1\t1\t1\n");

    // The nil user of the server's own actions is stored as no user.
    EXPECT_TRUE(data.area<da::IActionHistoryData>()->tryStoreObject(
        ah::ActionHistoryRecord(11, 13, 1, 0, boost::uuids::uuid{}, std::nullopt)));
    EXPECT_EQ(query("SELECT user_uuid IS NULL FROM action_history WHERE object_id = 11"), "1\n");
}

// tryStoreObject reports an unreachable database as false and a log line, not as an exception. The
// attempt limit of 1 keeps the test from repeating the connection.
TEST_F(DataAccessTest, SingleAuditRecordOnAnUnreachableDatabaseIsFalse)
{
    dbc::ConnectionSettings settings = database->settings();
    settings.host = "127.0.0.1";
    // With a socket path left in the settings the driver could still reach the local server, so it
    // is cleared to make host and port count.
    settings.unixSocket.clear();
    settings.port = 1;
    dbc::ConnectionManager unreachable(log, std::make_unique<dbc::my_sql::DriverImpl>(), settings, nullptr, false,
                                       false, false, utils::defaultTimeSource());
    const da::DataAreas data(std::make_shared<da::DataAccessCore>(&unreachable, nullptr, nullptr, 1, &catalogue, log,
                                                                  utils::defaultTimeSource()));
    EXPECT_FALSE(data.area<da::IActionHistoryData>()->tryStoreObject(
        ah::ActionHistoryRecord(1, 13, 1, 0, std::nullopt, std::nullopt)));
    EXPECT_FALSE(log.lines().empty());
}

// Both the error code and the exact table name decide. translation_resources_old begins with the
// listed name but is another table, and code 1146 names the right table but is another error. The
// exception reaches the caller in each case.
TEST_F(DataAccessTest, MissingTablespaceOfANamedTableIsReported)
{
    auto data = make(10);
    const std::string tables[] = {"translation_resources"};
    struct Case
    {
        std::int32_t code;
        const char* message;
        bool reported;
    };
    const Case cases[] = {
        {1812, "Tablespace is missing for table `db`.`translation_resources`", true},
        {1812, "Tablespace is missing for table `db`.`translation_resources_old`", false},
        {1146, "Table 'db.translation_resources' doesn't exist", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        // The line logged by the first case would otherwise make the later ones look reported too.
        log.clear();
        EXPECT_THROW(data.core().retrySqlCallRecreatingTables(
                         [&](dbc::Connection*) -> bool {
                             throw dbc::my_sql::MySQLException(c.message, "HY000", c.code, "SELECT 1");
                         },
                         tables, 1),
                     dbc::SQLException);
        EXPECT_EQ(hasLine(log, Error, "The problematic table will be recreated"), c.reported);
    }
}

// The two kinds of core differ in the object types they give rules, exclusions and blocked hashes:
// 5, 6 and 8 for the local one, 24, 25 and 26 for the cloud-owned one.
TEST_F(DataAccessTest, ConstructionReadsTheSettingsAndTheVariantsObjectKinds)
{
    da::DataAccessCore local(&connections, nullptr, nullptr, 2, &catalogue, log, utils::defaultTimeSource());
    const std::shared_ptr<da::DataAccessCore> cloud =
        da::makeCloudOwnedDataCore(&connections, nullptr, nullptr, 2, &catalogue, log, utils::defaultTimeSource());
    EXPECT_EQ(std::make_tuple(local.ruleObjectType(), local.exclusionObjectType(), local.blockedHashObjectType()),
              std::make_tuple(5, 6, 8));
    EXPECT_EQ(std::make_tuple(cloud->ruleObjectType(), cloud->exclusionObjectType(), cloud->blockedHashObjectType()),
              std::make_tuple(24, 25, 26));
    // Without a configuration both flags stay off.
    EXPECT_FALSE(local.excludeRemovedMachinesObjects());
    EXPECT_FALSE(local.rulesMigrated());
    EXPECT_EQ(local.languageId(), 0);
    local.setLanguageId(3);
    local.setExternalIncidentManagement(true);
    EXPECT_EQ(local.languageId(), 3);
    EXPECT_TRUE(local.externalIncidentManagement());
}

}  // namespace
