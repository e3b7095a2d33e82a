/*
 * Exercises dbc::ConnectionManager against a live MariaDB database: one connection per thread, the
 * probing and replacing of lost sessions, retries, the decorators around a connection and the way
 * configuration reaches them, and also the functions that create drivers and assemble managers.
 * The fixture's tests share one database for the whole suite, while each test has its own log sink
 * and statistics manager. A test typically builds a manager, asks it for a connection, disturbs
 * the session, the clock or the settings, and asks again. Results are read from outside the
 * manager: server session ids, the session's own statement count, and the lines that reached the
 * sink.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/reporting/IReporting.h"
#include "common/system/ThreadName.h"
#include "common/utils/ITimeSource.h"
#include "db/decorators/ConnectionWithNotifications.h"
#include "db/decorators/ConnectionWithReporting.h"
#include "db/decorators/ConnectionWithStatistics.h"
#include "db/decorators/ConnectionWithThrottling.h"
#include "db/decorators/DbTestSupport.h"
#include "db/decorators/DbThrottlingProvider.h"
#include "db/decorators/IDatabaseFullHandler.h"
#include "db/decorators/SlowStatementsMonitor.h"
#include "db/decorators/StatementsStatisticsManager.h"
#include "db/manager/ConnectionManager.h"
#include "db/manager/ConnectionManagerAssembly.h"
#include "db/manager/DriverFactory.h"
#include "db/manager/FailFast.h"
#include "db/manager/TransactionLostException.h"
#include "db/mssql/DriverImpl.h"
#include "db/mysql/DriverImpl.h"
#include "db/mysql/MySQLException.h"
#include "db/statements/RetrySqlCall.h"
#include "db/statements/SqlStatementsHandler.h"
#include "db/statements/SqlTransaction.h"
#include "support/Eventually.h"
#include "support/FakeSqlStatementsHandler.h"
#include "support/FakeTimeSource.h"
#include "support/MariaDbFixture.h"
#include "tests/support/RealTime.h"

namespace
{

using dbc::SqlRequest;

// Managers are built on the fixture's sink and statistics manager and live as locals of the tests,
// so they are gone before the members they point to. Keep that order when adding a test: no
// manager may outlive the fixture object.
class ConnectionManagerTest : public ::testing::Test
{
protected:
    // Created once for the suite, so tables and rows survive from one test to the next. A test
    // that writes has to cope with what an earlier run left, as the transaction test does with IF
    // NOT EXISTS and DELETE.
    static void SetUpTestSuite() { database = std::make_unique<vqtest::MariaDbDatabase>("mgr"); }
    static void TearDownTestSuite() { database.reset(); }

    // `time` drives the manager's clock where the test moves it; the real clocks otherwise.
    std::unique_ptr<dbc::ConnectionManager> make(bool reporting = false, bool statistics = false,
                                                 bool throttling = false, utils::ITimeSource* time = nullptr)
    {
        // The manager works on the caller's own time source, not on a snapshot: tests advance it
        // after this call and the manager notices. A fake source must therefore be declared before
        // the manager so that it outlives it.
        return std::make_unique<dbc::ConnectionManager>(sink, std::make_unique<dbc::my_sql::DriverImpl>(),
                                                        database->settings(), &statisticsManager, reporting, statistics,
                                                        throttling, time != nullptr ? *time : vqtest::realTime());
    }

    // Runs the work on a new thread, which then ends.
    template <typename Work>
    static void onOtherThread(Work&& work)
    {
        // Returning only after the join means the thread has completely ended, which the tests of
        // what happens at a thread's end rely on. An exception leaving the work would end the
        // whole program, as with any std::thread.
        std::thread thread(std::forward<Work>(work));
        thread.join();
    }

    // Reads column 0 of the first row, so the query has to return at least one. A statement that
    // fails throws out of here before any value is returned, which the retry tests use to tell
    // failed attempts from successful ones.
    static std::string scalar(dbc::Connection& c, const std::string& sql)
    {
        auto rs = c.createStatement()->executeQuery(SqlRequest(0, sql));
        EXPECT_TRUE(rs->next());
        return rs->getString(0);
    }

    // The statements the session has received, this one included: a probe is one more.
    static int questions(dbc::Connection& c)
    {
        // The row holds the variable's name in column 0 and its value in column 1. The counter
        // belongs to the session, so two readings can be compared only while the same session is
        // in use.
        auto rs = c.createStatement()->executeQuery(SqlRequest(0, "SHOW SESSION STATUS LIKE 'Questions'"));
        EXPECT_TRUE(rs->next());
        return std::stoi(rs->getString(1));
    }

    // Does not wait for the session to disappear; endSession() does. The ASSERT leaves only this
    // helper when it fails, not the calling test.
    static void kill(dbc::Connection& c)
    {
        const auto id = c.connectionId();
        ASSERT_TRUE(id.first);
        vqtest::MariaDbDatabase::queryServer("KILL " + std::to_string(id.second));
    }

    // How the database ends a session from its side.
    enum class Ending
    {
        Kill,         // an operator's or a tool's KILL
        IdleTimeout,  // the session's wait_timeout ran out
    };

    // Ends the connection's session from the database's side; returns once the database no longer lists it.
    static void endSession(dbc::Connection& c, Ending how)
    {
        // The id has to be read while the session still lives: the process list is searched for it
        // afterwards.
        const auto id = c.connectionId();
        ASSERT_TRUE(id.first);
        // The idle time-out is provoked by the session itself: with wait_timeout at 1 the server
        // closes it after a second without statements, so nothing may use the connection from here
        // on.
        if (how == Ending::Kill)
            vqtest::MariaDbDatabase::queryServer("KILL " + std::to_string(id.second));
        else
            c.createStatement()->execute(SqlRequest(0, "SET SESSION wait_timeout = 1"));
        // Neither way is immediate: a KILL can return before the session is gone, and the time-out
        // needs its second. Without this wait the test's next statement could still reach a living
        // session. The reply is compared as text, line end included.
        ASSERT_TRUE(vqtest::eventually([&] {
            return vqtest::MariaDbDatabase::queryServer(
                       "SELECT COUNT(*) FROM information_schema.processlist WHERE id = " + std::to_string(id.second)) ==
                   "0\n";
        }));
    }

    // The lines logged at Error or above.
    std::vector<std::string> faults() const
    {
        // The texts are returned rather than a count, so that a failed comparison with an empty
        // list prints the offending lines.
        std::vector<std::string> found;
        for (const auto& [level, text] : sink.lines())
            if (level >= Error)
                found.push_back(text);
        return found;
    }

    // Retry options that record each wait instead of waiting.
    static dbc::RetryOptions recording(std::vector<std::int64_t>& waits)
    {
        // Returning false lets the retry go on. The list is captured by reference, so it must live
        // as long as any retry that uses these options.
        return {[&waits](std::int64_t ticks) {
                    waits.push_back(ticks);
                    return false;
                },
                3u};
    }

    // An immediate retry may also call the wait callback, with zero ticks, so the number of calls
    // says nothing about delay. Waits of {0, 0} give false, {0, 5} gives true.
    static bool anyRealWait(const std::vector<std::int64_t>& waits)
    {
        for (const std::int64_t ticks : waits)
            if (ticks > 0)
                return true;
        return false;
    }

    static std::unique_ptr<vqtest::MariaDbDatabase> database;
    // Collects lines for the whole test; tests that run several cases clear it between them so
    // that one case's lines are not taken for another's.
    vqtest::RecordingReporter sink;
    dbc::StatementsStatisticsManager statisticsManager{utils::defaultTimeSource()};
};

std::unique_ptr<vqtest::MariaDbDatabase> ConnectionManagerTest::database;

// The manager keeps an entry per thread. A thread's end only marks its entry, and the removal is
// done by a later request, so the count can lag behind the number of living threads.
TEST_F(ConnectionManagerTest, OneConnectionPerThreadAndThreadEndFreesIt)
{
    auto manager = make();
    auto first = manager->getConnection(10);
    EXPECT_EQ(manager->getConnection(10), first) << "same thread, same connection";
    const auto mine = first->connectionId();
    ASSERT_TRUE(mine.first);
    // Three views of one session have to agree: the id the connection reports, the one the server
    // gives, and the one the manager finds by thread id.
    EXPECT_EQ(scalar(*first, "SELECT CONNECTION_ID()"), std::to_string(mine.second));
    EXPECT_EQ(manager->getThreadConnectionId(utils::currentThreadId()), mine);

    // Held beyond the end of its thread on purpose: the count still falls to 1 later, so it is the
    // manager's entry that goes, whoever else holds the connection. Holding it also keeps its
    // address from being reused, which the pointer comparison needs.
    std::shared_ptr<dbc::Connection> other;
    std::atomic<std::uint32_t> otherThread{0};
    onOtherThread([&] {
        other = manager->getConnection(10);
        otherThread = utils::currentThreadId();
        EXPECT_EQ(manager->getConnectionCount(), 2u);
    });
    EXPECT_NE(other, first);
    // The ended thread marked its handler; the next request of any thread removes it.
    manager->getConnection(10);
    EXPECT_EQ(manager->getConnectionCount(), 1u);
    EXPECT_FALSE(manager->getThreadConnectionId(otherThread).first);
}

// Only the completion of a purge replaces connections. A replaced connection is dropped by the
// manager but not closed under whoever still holds it, and it no longer counts in
// getConnectionCount().
TEST_F(ConnectionManagerTest, PurgeGivesEveryThreadANewConnection)
{
    auto manager = make();
    auto before = manager->getConnection(10);
    const auto id = before->connectionId();
    manager->getPurgeListener()->onPurgeStart();
    EXPECT_EQ(manager->getConnection(10), before) << "the start of a purge changes nothing";
    manager->getPurgeListener()->onPurgeComplete(0);
    auto after = manager->getConnection(10);
    EXPECT_NE(after, before);
    EXPECT_NE(after->connectionId(), id);
    EXPECT_EQ(scalar(*before, "SELECT 7"), "7") << "a connection still held stays usable";
    EXPECT_EQ(manager->getConnectionCount(), 1u);
}

TEST_F(ConnectionManagerTest, AConnectionIdleForAMomentIsProbedAndALostOneReopened)
{
    vqtest::FakeTimeSource time;
    auto manager = make(false, false, false, &time);
    auto connection = manager->getConnection(10);
    const auto id = connection->connectionId();
    kill(*connection);
    // Letting go matters: a connection that someone still holds is not probed however long it has
    // been idle, and the dead session would be handed out again.
    connection.reset();
    // Exactly the limit, not more: a connection idle for the whole of kUnprobedReuse is already
    // probed.
    time.advanceSteady(dbc::ConnectionManager::kUnprobedReuse);
    auto again = manager->getConnection(10);
    EXPECT_NE(again->connectionId(), id) << "the probe found the session gone and reconnected";
    EXPECT_EQ(scalar(*again, "SELECT 1"), "1");
}

// Which later requests probe the connection: the session's statement count rises by one for each probe.
TEST_F(ConnectionManagerTest, OnlyAConnectionIdleForAMomentOrWhoseThreadLostASessionIsProbed)
{
    vqtest::FakeTimeSource time;
    auto manager = make(false, false, false, &time);
    // Both readings count themselves, hence the 1 taken off. If the first gives 10 and nothing is
    // probed, the second gives 11, and 11 - 10 - 1 = 0; with one probe it gives 12 and the result
    // is 1. The closing getConnection() belongs to the measurement, so a probe made there counts,
    // while one made by the opening request does not.
    const auto probesOf = [&](const std::function<void()>& requests) {
        const int before = questions(*manager->getConnection(10));
        requests();
        return questions(*manager->getConnection(10)) - before - 1;
    };
    const auto idle = dbc::ConnectionManager::kUnprobedReuse;

    // Five steps of half the limit add up to two and a half limits, yet nothing is probed:
    // idleness is measured from the latest request, not from the last probe.
    EXPECT_EQ(probesOf([&] {
                  for (int i = 0; i < 5; ++i)
                  {
                      time.advanceSteady(idle / 2);
                      manager->getConnection(10);
                  }
              }),
              0)
        << "each request within the moment of the one before";
    // The request after the pause probes and starts the measure afresh, so the closing request at
    // the same fake time adds nothing and the result stays 1.
    EXPECT_EQ(probesOf([&] {
                  time.advanceSteady(idle);
                  manager->getConnection(10);
              }),
              1)
        << "idle for the whole moment";
    // The request inside finds the connection held and does not probe. The holder goes when the
    // lambda ends, after the second pause, so the single probe comes from the closing request.
    EXPECT_EQ(probesOf([&] {
                  auto held = manager->getConnection(10);
                  time.advanceSteady(10 * idle);
                  manager->getConnection(10);
                  time.advanceSteady(10 * idle);
              }),
              1)
        << "held meanwhile: only the last request, once the holder had let go, probes";
    // The exception is only constructed, never thrown: creating one with a lost-connection error
    // is enough to make this thread's next request probe, even though the connection is held and
    // was used just now. One probe settles it, and the closing request makes no second one.
    EXPECT_EQ(probesOf([&] {
                  auto held = manager->getConnection(10);
                  const dbc::my_sql::MySQLException lost("Lost connection to server during query", "HY000", 2013,
                                                         "SELECT 1");
                  manager->getConnection(10);
              }),
              1)
        << "a session lost on this thread meanwhile";
    EXPECT_EQ(probesOf([&] {
                  auto held = manager->getConnection(10);
                  const dbc::my_sql::MySQLException duplicate("Duplicate entry", "23000", 1062, "INSERT");
                  manager->getConnection(10);
              }),
              0)
        << "another error is no reason to probe";
    // The note of a lost session is kept per thread, so a failure on one thread does not cost the
    // others a probe.
    EXPECT_EQ(probesOf([&] {
                  std::thread other(
                      [&] { const dbc::my_sql::MySQLException lost("Lost connection", "HY000", 2013, "SELECT 1"); });
                  other.join();
                  manager->getConnection(10);
              }),
              0)
        << "a session lost on another thread";
}

// A session killed between two uses within the moment: the second use finds it gone, and the retry policy's
// next request probes it, reconnects and runs the work again on the new session.
TEST_F(ConnectionManagerTest, ASessionLostBetweenTwoUsesIsRetriedOnANewOne)
{
    auto manager = make();
    int waits = 0;
    const dbc::RetryOptions options{[&](std::int64_t) {
                                        ++waits;
                                        return false;
                                    },
                                    3u};
    // The manager gets the same options as the retry below, so waits inside getConnection() are
    // also counted instead of slept through.
    manager->setRetryOptions(options);
    for (const bool held : {false, true})
    {
        SCOPED_TRACE(held ? "held between the uses" : "handed out again");
        waits = 0;
        auto connection = manager->getConnection(10);
        const std::string killed = scalar(*connection, "SELECT CONNECTION_ID()");
        kill(*connection);
        // Releasing and asking again returns the same connection unprobed, since hardly any time
        // has passed. In both rounds the work therefore starts on the killed session.
        if (!held)
        {
            connection.reset();
            connection = manager->getConnection(10);
        }
        std::vector<std::string> sessions;
        int lost = 0;
        // The first attempt fails with a lost connection, and that error marks the thread. The
        // reconnect callback then asks the manager, which probes because of the mark, finds the
        // session gone and opens another. The work sees the new connection because it captures the
        // variable by reference.
        dbc::retrySqlCall(
            sink,
            [&] {
                try
                {
                    sessions.push_back(scalar(*connection, "SELECT CONNECTION_ID()"));
                }
                catch (const dbc::SQLException& e)
                {
                    lost += e.isConnectionLost(false) ? 1 : 0;
                    throw;
                }
            },
            [&] { connection = manager->getConnection(10); }, [] {}, 10, options);
        EXPECT_EQ(lost, 1) << "the first attempt found the session gone";
        // Only an attempt that got its answer adds an entry, since a failing scalar() throws
        // before push_back. One entry together with one loss means exactly two attempts.
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_NE(sessions[0], killed);
        EXPECT_EQ(std::to_string(manager->getThreadConnectionId(utils::currentThreadId()).second), sessions[0]);
        EXPECT_GE(waits, 1);
    }
}

// A session that the database ended while the connection waited (its idle time-out, a KILL) is no outage: the
// work goes to a new session at once, with no wait, no error for the caller and none in the log, on a patient
// thread and on a fail-fast one alike, and whether the manager finds it out before handing the connection out
// (idle for a moment) or the work's first statement does (handed out a moment ago), plain or prepared.
TEST_F(ConnectionManagerTest, ASessionTheDatabaseEndedIsReplacedAtOnceOnEveryThread)
{
    // A fail-fast thread that took the ended session for an outage would hold the others off for this long.
    dbc::FailFast::configure({.timeoutSeconds = 1, .holdOff = std::chrono::minutes(10)}, utils::defaultTimeSource());
    struct Case
    {
        Ending ending;
        bool failFast;
        bool idleForAMoment;
        bool prepared;
    };
    // Two endings, two kinds of thread and two idle states make eight cases. Prepared statements
    // are used in two of the four cases without idling: killed on a fail-fast thread, and timed
    // out on a patient one. The other two run plain statements, so both endings and both kinds of
    // thread meet both forms.
    std::vector<Case> cases;
    for (const Ending ending : {Ending::Kill, Ending::IdleTimeout})
        for (const bool failFast : {false, true})
            for (const bool idle : {true, false})
                cases.push_back({ending, failFast, idle, !idle && failFast == (ending == Ending::Kill)});
    for (const Case& c : cases)
    {
        const std::string what = std::string(c.ending == Ending::Kill ? "killed" : "idle time-out") +
                                 (c.failFast ? ", fail-fast" : ", patient") +
                                 (c.idleForAMoment ? ", idle for a moment" : ", handed out a moment ago") +
                                 (c.prepared ? ", prepared" : ", plain");
        sink.clear();
        // Each case runs on a thread of its own because markThread() applies to the calling
        // thread, and a mark must not reach the next case or the test's main thread. The trace is
        // set inside since GoogleTest keeps traces per thread.
        std::async(std::launch::async, [&] {
            SCOPED_TRACE(what);
            if (c.failFast)
                dbc::FailFast::markThread();
            // This clock moves only when told to. The idle time-out takes a real second or more,
            // yet to the manager the connection was still handed out a moment ago unless the case
            // advances the clock.
            vqtest::FakeTimeSource time;
            auto manager = make(false, false, false, &time);
            std::vector<std::int64_t> waits;
            const dbc::RetryOptions options = recording(waits);
            manager->setRetryOptions(options);
            auto connection = manager->getConnection(10);
            const std::string ended = scalar(*connection, "SELECT CONNECTION_ID()");
            const SqlRequest sessionId(0, "SELECT CONNECTION_ID()");
            dbc::PreparedStatementPtr prepared;
            if (c.prepared)
                prepared = connection->prepareStatement(sessionId);
            endSession(*connection, c.ending);
            // Released first, because a held connection would not be probed. The request then
            // probes and replaces the session, so the work below already starts on a new one.
            if (c.idleForAMoment)
            {
                connection.reset();
                time.advanceSteady(dbc::ConnectionManager::kUnprobedReuse);
                connection = manager->getConnection(10);
            }

            int attempts = 0;
            std::string session;
            // A prepared statement belongs to the session it was prepared on. The last callback
            // drops it before the next attempt, and the work prepares it again on the new
            // connection; if it were kept, the second attempt would run on the ended session too.
            EXPECT_NO_THROW(dbc::retrySqlCall(
                sink,
                [&] {
                    ++attempts;
                    if (!c.prepared)
                    {
                        session = scalar(*connection, sessionId.text);
                        return;
                    }
                    if (!prepared)
                        prepared = connection->prepareStatement(sessionId);
                    auto rows = prepared->executeQuery();
                    ASSERT_TRUE(rows->next());
                    session = rows->getString(0);
                },
                [&] { connection = manager->getConnection(10); }, [&] { prepared.reset(); }, 10, options));
            // Set only by an attempt that read its row, so a value here shows that the work was
            // finished and not merely that nothing was thrown.
            EXPECT_NE(session, "");
            EXPECT_NE(session, ended);
            EXPECT_EQ(attempts, c.idleForAMoment ? 1 : 2) << "the statement that found the session gone ran again";
            EXPECT_FALSE(anyRealWait(waits));
            EXPECT_EQ(faults(), std::vector<std::string>{});
            // Asked on the marked thread itself, since unmarked threads are not held off. Had the
            // ended session been noted as an outage, the ten-minute hold-off would make this
            // throw.
            if (c.failFast)
                EXPECT_NO_THROW(dbc::FailFast::checkReachable()) << "the other threads are not held off";
        }).get();
    }
    // The settings are static and shared by the whole process; left in place, the one-second
    // time-out and the long hold-off would reach later tests.
    dbc::FailFast::configure({}, utils::defaultTimeSource());
}

// A session lost while a transaction is open on the connection is not replaced under the transaction, whose
// work went with it: a call inside the transaction gives up at once, and the transaction's owner runs the whole
// transaction again on a new session, so that what it did is stored once.
TEST_F(ConnectionManagerTest, ASessionLostInsideATransactionIsNotReplacedUnderIt)
{
    // SqlTransaction takes the text of its statements from a catalogue, so this one needs just the
    // three that begin and end a transaction.
    const auto catalogue = dbc::SqlStatementsHandler::fromText(dbc::EDbmsType_MySQL, R"json({"macros": {},
        "statements": {"START_TRANSACTION": "START TRANSACTION", "COMMIT": "COMMIT", "ROLLBACK": "ROLLBACK"}})json");
    // InnoDB because the test depends on the server undoing an uncommitted insert when its session
    // ends; an engine without transactions would keep the row.
    database->query("CREATE TABLE IF NOT EXISTS mgr_tx (i INT) ENGINE=InnoDB");
    for (const bool failFast : {false, true})
    {
        database->query("DELETE FROM mgr_tx");
        sink.clear();
        std::async(std::launch::async, [&] {
            SCOPED_TRACE(failFast ? "fail-fast" : "patient");
            if (failFast)
                dbc::FailFast::markThread();
            auto manager = make();
            std::vector<std::int64_t> waits;
            const dbc::RetryOptions options = recording(waits);
            manager->setRetryOptions(options);
            auto connection = manager->getConnection(10);
            // The first run of the owner loses its session, the inner call tries once and gives
            // up, and the owner starts over. In the second run the inner call succeeds at its
            // first try. That makes owned 2, inner 2 and innerGaveUp 1; an inner retry on a new
            // session would have raised inner to 3.
            int owned = 0;
            int inner = 0;
            int innerGaveUp = 0;
            EXPECT_NO_THROW(dbc::retrySqlCall(
                sink,
                [&] {
                    ++owned;
                    dbc::SqlTransaction transaction(*catalogue, *connection, sink);
                    // Each run stores its own number, so the table's content later tells which
                    // runs were committed.
                    connection->createStatement()->executeUpdate(
                        SqlRequest(0, "INSERT INTO mgr_tx VALUES (" + std::to_string(owned) + ")"));
                    // After the insert and before the commit, so that there is work to lose, and
                    // in the first run only, so that the second can finish.
                    if (owned == 1)
                        endSession(*connection, Ending::Kill);
                    // Another area's call inside the transaction, with a retry of its own, as data-access objects
                    // make them.
                    try
                    {
                        dbc::retrySqlCall(
                            sink,
                            [&] {
                                ++inner;
                                scalar(*connection, "SELECT COUNT(*) FROM mgr_tx");
                            },
                            [&] { connection = manager->getConnection(10); }, [] {}, 10, options);
                    }
                    catch (const dbc::TransactionLostException&)
                    {
                        ++innerGaveUp;
                        // Passed on so that the owner's retry sees it. Swallowed here, the first
                        // run would go on to commit a transaction that no longer exists. On the
                        // way out the transaction object is destroyed and attempts its rollback on
                        // the ended session.
                        throw;
                    }
                    transaction.commit();
                },
                [&] { connection = manager->getConnection(10); }, [] {}, 10, options));
            EXPECT_EQ(owned, 2);
            EXPECT_EQ(innerGaveUp, 1);
            EXPECT_EQ(inner, 2) << "the inner call did not run again on a session outside the transaction";
            // A row stored by the first run as well would show up as a second number in this list.
            EXPECT_EQ(database->query("SELECT GROUP_CONCAT(i) FROM mgr_tx"), "2\n");
            EXPECT_FALSE(anyRealWait(waits));
            EXPECT_EQ(faults(), std::vector<std::string>{}) << "the rollback on the ended session is no fault";
        }).get();
    }
}

TEST_F(ConnectionManagerTest, DecoratorsFollowTheSettingsInTheirOrder)
{
    struct FullHandler : dbc::IDatabaseFullHandler
    {
        void onFullDatabase(bool) override {}
    } handler;

    auto manager = make(true, true, true);
    auto early = manager->getConnection(10);
    EXPECT_NE(dynamic_cast<dbc::ConnectionWithThrottling*>(early.get()), nullptr);
    // The cast looks only at the outermost object, not at the ones it wraps, so with throttling
    // outside a reporting layer would not be found this way in any case.
    EXPECT_EQ(dynamic_cast<dbc::ConnectionWithReporting*>(early.get()), nullptr);

    dbtest::TestConfiguration configuration("[StatementsReporting]\nReportStatements=1\n");
    manager->setConfigurationManager(configuration.get());
    manager->setNotificationHandler(&handler);
    // Decorators are chosen when a connection is built. The purge makes the next request build a
    // new one that takes in the configuration and the handler set above.
    manager->purgeAllConnections();
    auto connection = manager->getConnection(10);
    ASSERT_NE(connection, early);
    // Outermost first: throttling, notifications, reporting, statistics (no monitor attached).
    auto* throttling = dynamic_cast<dbc::ConnectionWithThrottling*>(connection.get());
    ASSERT_NE(throttling, nullptr);
    EXPECT_NE(manager->getThrottlingProvider(), nullptr);

    // Statements pass every decorator: the statistics count them and the reporting logs them.
    scalar(*connection, "SELECT 1");
    EXPECT_TRUE(sink.contains("Execute query: MISC: SELECT 1"));
    EXPECT_EQ(statisticsManager.getTotalStatistics().totalCalls, 1) << "the probe is not counted";

    auto plain = make(false, false, false);
    auto bare = plain->getConnection(10);
    EXPECT_EQ(bare.get(), bare->underlyingConnection()) << "no decorator at all";
}

TEST_F(ConnectionManagerTest, StatementLogsGoToTheirOwnSinkUnlessCloud)
{
    vqtest::RecordingReporter statementLog;
    // Each round runs its own text with a fresh manager and emptied sinks: with Cloud=0 the
    // statement has to reach the separate log, with Cloud=1 the general one and not the separate
    // one.
    for (const bool cloud : {false, true})
    {
        sink.clear();
        statementLog.clear();
        dbtest::TestConfiguration configuration(std::string("[Server]\nCloud=") + (cloud ? "1" : "0") +
                                                "\n[StatementsReporting]\nReportStatements=1\n");
        auto manager = make(true);
        manager->setStatementLogSink(statementLog);
        manager->setConfigurationManager(configuration.get());
        scalar(*manager->getConnection(10), cloud ? "SELECT 'cloud'" : "SELECT 'file'");
        EXPECT_EQ(sink.contains("SELECT 'cloud'"), cloud);
        EXPECT_EQ(statementLog.contains("SELECT 'file'"), !cloud);
        EXPECT_FALSE(statementLog.contains("SELECT 'cloud'"));
    }
}

TEST_F(ConnectionManagerTest, ConfigurationChangeReachesEachConnectionAtItsNextRequest)
{
    dbtest::TestConfiguration configuration("[StatementsReporting]\nReportStatements=0\n");
    auto manager = make(true);
    manager->setConfigurationManager(configuration.get());
    configuration.get()->addListener(manager->getConfigListener());

    // Kept for the whole test so that one and the same object is watched. Reporting is the only
    // decorator enabled, which makes it the outermost and lets the cast find it.
    auto connection = manager->getConnection(10);
    auto* reporting = dynamic_cast<dbc::ConnectionWithReporting*>(connection.get());
    ASSERT_NE(reporting, nullptr);
    EXPECT_FALSE(reporting->config()->reportStatements);

    configuration.change("[StatementsReporting]\nReportStatements=1\n");
    EXPECT_FALSE(reporting->config()->reportStatements) << "applied at the next request, not at once";
    manager->getConnection(10);
    const auto applied = reporting->config();
    EXPECT_TRUE(applied->reportStatements);
    manager->getConnection(10);
    // The same configuration object after a further request shows that the change was taken over a
    // single time and is not rebuilt on every request.
    EXPECT_EQ(reporting->config(), applied) << "once";
}

TEST_F(ConnectionManagerTest, RefusedLoginIsPassedOn)
{
    auto settings = database->settings();
    settings.password = "certainly-wrong";
    dbc::ConnectionManager manager(sink, std::make_unique<dbc::my_sql::DriverImpl>(), settings, nullptr, false, false,
                                   false, utils::defaultTimeSource());
    EXPECT_THROW(manager.getConnection(3), dbc::SQLException);
    // The thread's entry is made even though the login fails and it stays in the count, but it has
    // no session, so the lookup by thread finds no id.
    EXPECT_EQ(manager.getConnectionCount(), 1u);
    EXPECT_FALSE(manager.getThreadConnectionId(utils::currentThreadId()).first);
}

TEST_F(ConnectionManagerTest, SlowStatementsAreSeenWhileRunningAndWhenFinished)
{
    vqtest::FakeSqlStatementsHandler catalogue;
    auto manager = make();
    const std::int64_t second = utils::kTicksPerSecond;
    // The manager owns the monitor, and the monitor gets a plain pointer back to the manager, so
    // it must not outlive it. With one-second settings, a statement of three seconds lasts long
    // enough to be noticed while it runs and is reported again at its end.
    manager->setSlowStatementsMonitor(std::make_unique<dbc::SlowStatementsMonitor>(
        sink, manager.get(), &catalogue, 1 * second, 1 * second, utils::defaultTimeSource()));
    // Written on the other thread and read after its join, so a plain integer is enough.
    std::uint32_t sessionId = 0;
    onOtherThread([&] {
        auto connection = manager->getConnection(10);
        sessionId = connection->connectionId().second;
        connection->createStatement()->executeQuery(SqlRequest(0, "SELECT SLEEP(3)"));
    });
    EXPECT_TRUE(sink.contains("slow_statement_finished:" + std::to_string(sessionId) + ":MISC:SELECT SLEEP(3)"));
    EXPECT_TRUE(sink.contains("slow_statements:(" + std::to_string(sessionId) + ") "));
    EXPECT_TRUE(sink.contains("s - \"SELECT SLEEP(3)\""));
    manager.reset();  // stops the monitor's thread
}

TEST(DriverFactory, DriversAndSettingsByKind)
{
    EXPECT_NE(dynamic_cast<dbc::my_sql::DriverImpl*>(dbc::createDriver(dbc::EDbmsType_MySQL).get()), nullptr);
    EXPECT_NE(dynamic_cast<dbc::ms_sql::DriverImpl*>(dbc::createDriver(dbc::EDbmsType_MicrosoftSQL).get()), nullptr);
    EXPECT_EQ(dbc::createDriver(static_cast<dbc::EDbmsType>(7)), nullptr);

    dbtest::TestConfiguration configuration("[MySql]\nServer=tcp://db.example:3307\nDatabase=vq\nUser=u\nPassword=p\n");
    const auto withDatabase = dbc::loadConnectionSettings(*configuration, dbc::EDbmsType_MySQL, false, nullptr);
    EXPECT_EQ(withDatabase.host, "db.example");
    EXPECT_EQ(withDatabase.port, 3307);
    EXPECT_EQ(withDatabase.database, "vq");
    const auto withoutDatabase = dbc::loadConnectionSettings(*configuration, dbc::EDbmsType_MySQL, true, nullptr);
    EXPECT_EQ(withoutDatabase.database, "");
    EXPECT_EQ(withoutDatabase.host, "db.example");

    // For a kind without a driver the [MySql] section is not used: host and port stay unset, while
    // the group-concat limit still has its default.
    const auto unknown = dbc::loadConnectionSettings(*configuration, static_cast<dbc::EDbmsType>(7), false);
    EXPECT_EQ(unknown.host, "");
    EXPECT_EQ(unknown.port, 0);
    EXPECT_EQ(unknown.groupConcatMaxLen, 256000u);
}

}  // namespace

namespace
{

TEST_F(ConnectionManagerTest, AssemblyFollowsTheSettings)
{
    vqtest::FakeSqlStatementsHandler catalogue;
    struct Case
    {
        const char* ini;
        dbc::EDbmsType kind;
        dbc::ConnectionManagerPurpose purpose;
        bool monitor;
        bool throttling;
    };
    using P = dbc::ConnectionManagerPurpose;
    // An empty configuration gives a MySQL server manager the monitor but no throttling. The
    // monitor can be switched off, and the SQL Server kind does not get it even when enabled. A
    // manager for database updates gets neither, whatever is configured, and switching off
    // statistics affects neither of the two.
    const Case cases[] = {
        {"", dbc::EDbmsType_MySQL, P::Server, true, false},
        {"[SlowStatementsMonitor]\nEnabled=0\n[DatabaseThrottling]\nEnabled=1\n", dbc::EDbmsType_MySQL, P::Server,
         false, true},
        {"[SlowStatementsMonitor]\nEnabled=1\n", dbc::EDbmsType_MicrosoftSQL, P::Server, false, false},
        {"[DatabaseThrottling]\nEnabled=1\n", dbc::EDbmsType_MySQL, P::DatabaseUpdate, false, false},
        {"[DatabaseThrottling]\nEnabled=1\n[StatementsStatistics]\nEnabled=0\n", dbc::EDbmsType_MySQL, P::Server, true,
         true},
    };
    const auto settings = database->settings();
    for (const auto& c : cases)
    {
        dbtest::TestConfiguration configuration(c.ini);
        // Driver and settings are handed in and are those of the test database for every case, so
        // even the SQL Server case can open a real connection; the kind decides only which parts
        // are assembled.
        auto manager = dbc::assembleConnectionManager(*configuration, c.kind, c.purpose, sink, &statisticsManager,
                                                      &catalogue, utils::defaultTimeSource(),
                                                      std::make_unique<dbc::my_sql::DriverImpl>(), &settings);
        EXPECT_EQ(manager->hasSlowStatementsMonitor(), c.monitor) << c.ini;
        EXPECT_EQ(manager->getThrottlingProvider() != nullptr, c.throttling) << c.ini;
        EXPECT_EQ(manager->getConnection(10)->connectionId().first, true) << c.ini;
    }
}

TEST_F(ConnectionManagerTest, AttachingTheConfigurationRebuildsConnections)
{
    dbtest::TestConfiguration configuration("[DatabaseThrottling]\nEnabled=1\nThrottlingFactor=0.25\n"
                                            "[StatementsReporting]\nReportStatements=1\n");
    const auto settings = database->settings();
    auto manager = dbc::assembleConnectionManager(
        *configuration, dbc::EDbmsType_MySQL, dbc::ConnectionManagerPurpose::Server, sink, &statisticsManager, nullptr,
        utils::defaultTimeSource(), std::make_unique<dbc::my_sql::DriverImpl>(), &settings);
    // Held so that the comparison below is between two living objects; a freed connection's
    // address could be used again.
    auto early = manager->getConnection(10);
    // Connections built before this call lack the configured reporting. Attaching replaces them,
    // so the next request already logs its statements, and the configured factor of 0.25 reaches
    // the throttling listener.
    dbc::attachConfiguration(*manager, *configuration);
    auto later = manager->getConnection(10);
    EXPECT_NE(later, early);
    EXPECT_DOUBLE_EQ(manager->getThrottlingProvider()->getListener()->throttlingFactor(), 0.25);
    scalar(*later, "SELECT 'attached'");
    EXPECT_TRUE(sink.contains("SELECT 'attached'"));
}

TEST(DriverFactory, NoManagerWithoutADriver)
{
    dbtest::TestConfiguration configuration("");
    const dbc::ConnectionSettings settings;
    // No driver is handed in and this kind has none of its own, so assembling has to fail with an
    // exception instead of returning a manager that could not connect.
    EXPECT_THROW(dbc::assembleConnectionManager(*configuration, static_cast<dbc::EDbmsType>(7),
                                                dbc::ConnectionManagerPurpose::Server, DummyIReporting::instance(),
                                                nullptr, nullptr, utils::defaultTimeSource(), nullptr, &settings),
                 std::runtime_error);
}

}  // namespace
