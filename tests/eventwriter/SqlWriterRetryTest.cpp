#include "eventwriter/SqlWriterRetry.h"
#include "common/utils/ITimeSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db/Connection.h"
#include "db/SQLException.h"
#include "db/Statement.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "db/statements/SqlStatementsHandler.h"
#include "eventwriter/SqlWriterError.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"

// A database with one table, the writer's retry over one connection manager, and a second manager whose
// connection plays the other client (it holds locks and kills connections).
class SqlWriterRetryTest : public ::testing::Test
{
protected:
    SqlWriterRetryTest()
    {
        database.query("CREATE TABLE t (id INT PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
        database.query("INSERT INTO t VALUES (1, 0)");
    }

    static std::unique_ptr<dbc::ConnectionManager> managerFor(const vqtest::MariaDbDatabase& database, IReporting& sink)
    {
        return std::make_unique<dbc::ConnectionManager>(sink, std::make_unique<dbc::my_sql::DriverImpl>(),
                                                        database.settings(), nullptr, false, false, false,
                                                        utils::defaultTimeSource());
    }

    eventwriter::SqlWriterRetry makeRetry()
    {
        return eventwriter::SqlWriterRetry(log, *writerConnections, *catalogue,
                                           dbc::RetryOptions{[this](std::int64_t ticks) {
                                                                 waits.push_back(ticks);
                                                                 if (onWait)
                                                                     onWait();
                                                                 return false;
                                                             },
                                                             7u});
    }

    static void run(dbc::Connection& connection, const std::string& sql)
    {
        connection.createStatement()->execute(dbc::SqlRequest(0, sql));
    }

    vqtest::RecordingReporter log{0};
    vqtest::MariaDbDatabase database{"writer_retry"};
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    std::unique_ptr<dbc::ConnectionManager> writerConnections = managerFor(database, log);
    std::unique_ptr<dbc::ConnectionManager> otherConnections = managerFor(database, log);
    std::vector<std::int64_t> waits;
    std::function<void()> onWait;
};

TEST_F(SqlWriterRetryTest, LockWaitTimeoutIsRetriedAndTheFailedAttemptUndone)
{
    auto other = otherConnections->getConnection(1);
    run(*other, "START TRANSACTION");
    run(*other, "UPDATE t SET v = 100 WHERE id = 1");
    // The other client lets go while the policy waits.
    onWait = [&] { run(*other, "COMMIT"); };

    int attempts = 0;
    int failures = 0;
    makeRetry().retrySqlTransaction(
        [&](dbc::Connection* connection) {
            ++attempts;
            run(*connection, "SET SESSION innodb_lock_wait_timeout = 1");
            // Written before the blocked statement: the rollback of the failed attempt must take it away.
            run(*connection, "INSERT INTO t VALUES (2, 0)");
            run(*connection, "UPDATE t SET v = v + 1 WHERE id = 1");
        },
        [&] { ++failures; });

    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(failures, 1);
    ASSERT_EQ(waits.size(), 1u);
    // The first wait is 1 s +- 50 %.
    EXPECT_GE(waits[0], 5'000'000);
    EXPECT_LE(waits[0], 15'000'000);
    EXPECT_TRUE(log.contains("Waiting"));
    EXPECT_EQ(database.query("SELECT id, v FROM t ORDER BY id"), "1\t101\n2\t0\n");
}

TEST_F(SqlWriterRetryTest, KilledConnectionIsReplacedAndTheCallRunsAgain)
{
    auto other = otherConnections->getConnection(1);
    int attempts = 0;
    int failures = 0;
    std::vector<std::uint32_t> sessions;
    makeRetry().retrySqlCall(
        [&](dbc::Connection* connection) {
            ++attempts;
            const auto id = connection->connectionId();
            ASSERT_TRUE(id.first);
            sessions.push_back(id.second);
            if (attempts == 1)
                run(*other, "KILL " + std::to_string(id.second));
            run(*connection, "UPDATE t SET v = v + 1 WHERE id = 1");
        },
        [&] { ++failures; });

    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(waits.size(), 1u);
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_NE(sessions[0], sessions[1]);
    EXPECT_EQ(database.query("SELECT v FROM t"), "1\n");
}

TEST_F(SqlWriterRetryTest, PlainSqlErrorIsNotRetried)
{
    int attempts = 0;
    int failures = 0;
    try
    {
        makeRetry().retrySqlCall(
            [&](dbc::Connection* connection) {
                ++attempts;
                run(*connection, "INSERT INTO t VALUES (1, 5)");
            },
            [&] { ++failures; });
        FAIL() << "the duplicate key passed";
    }
    catch (const dbc::SQLException& e)
    {
        EXPECT_TRUE(e.isDuplicateKey());
    }
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(waits.empty());
}

TEST_F(SqlWriterRetryTest, WriterErrorRollsTheTransactionBackAndIsNotRetried)
{
    int attempts = 0;
    int failures = 0;
    try
    {
        makeRetry().retrySqlTransaction(
            [&](dbc::Connection* connection) {
                ++attempts;
                run(*connection, "INSERT INTO t VALUES (2, 0)");
                run(*connection, "UPDATE t SET v = 9 WHERE id = 1");
                eventwriter::throwSqlWriterError("Failed to insert new module");
            },
            [&] { ++failures; });
        FAIL() << "the writer error passed";
    }
    catch (const eventwriter::SqlWriterError& e)
    {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Failed to insert new module at ", 0), 0u) << text;
        EXPECT_EQ(text.back(), ' ');
        // The stack: at least one frame line after the message.
        EXPECT_NE(text.find('\n'), std::string::npos) << text;
    }
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(database.query("SELECT id, v FROM t ORDER BY id"), "1\t0\n");
}

TEST_F(SqlWriterRetryTest, TransactionCommitsWhatTheCallWrote)
{
    makeRetry().retrySqlTransaction([&](dbc::Connection* connection) {
        run(*connection, "INSERT INTO t VALUES (2, 0)");
        run(*connection, "INSERT INTO t VALUES (3, 0)");
    });
    // Seen from another client, so committed.
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM t"), "3\n");
}

// The cycle ledger's one retry serves every thread of the processing pool at once: each call must run on
// its own thread's connection, never on one another thread holds or has just let go.
TEST_F(SqlWriterRetryTest, OneRetryServesThreadsThatCallAtOnceEachOnItsOwnConnection)
{
    const eventwriter::SqlWriterRetry retry = makeRetry();
    constexpr int kThreads = 8;
    constexpr int kCallsEach = 500;
    std::mutex sessionsMutex;
    std::map<std::uint32_t, std::set<int>> threadsBySession;
    std::atomic<int> ready{0};
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreads; ++index)
        threads.emplace_back([&, index] {
            ++ready;
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int call = 0; call < kCallsEach; ++call)
            {
                retry.retrySqlCall([&](dbc::Connection* connection) {
                    const auto id = connection->connectionId();
                    {
                        std::lock_guard lock(sessionsMutex);
                        threadsBySession[id.second].insert(index);
                    }
                    run(*connection, "UPDATE t SET v = v + 1 WHERE id = 1");
                    ++calls;
                });
                // Some threads let the held connection go between calls, as the worker does after a batch.
                if (index % 2 == 0 && call % 10 == 0)
                    retry.releaseConnection();
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(calls.load(), kThreads * kCallsEach);
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(database.query("SELECT v FROM t"), std::to_string(kThreads * kCallsEach) + "\n");
    for (const auto& [session, users] : threadsBySession)
        EXPECT_EQ(users.size(), 1u) << "session " << session << " served " << users.size() << " threads";
    EXPECT_GE(threadsBySession.size(), static_cast<std::size_t>(kThreads));
}
