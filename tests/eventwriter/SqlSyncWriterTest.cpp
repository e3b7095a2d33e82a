/*
 * Runs the writer returned by createSqlSyncWriter against a real test database, or against a
 * connection manager that throws on each request. A test writes a small server.ini, builds the
 * writer from it, feeds it events through consume and ends the run with flush. The first event
 * makes the writer build its worker, and much of what is checked depends on whether that worker
 * exists yet. Two counting delayed writers show whether a flush reached its completing step and
 * can make that step throw. The log, the request count and the implementation's accessors show the
 * rest.
 */
#include "eventwriter/SqlSyncWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "db/mysql/MySQLException.h"
#include "events/ingestion/IState.h"
#include "events/ingestion/StoreRefusedError.h"
#include "events/model/EventSamples.h"
#include "events/model/MachineDataEvent.h"
#include "eventwriter/ProcessCache.h"
#include "eventwriter/SqlSyncWriterImpl.h"
#include "eventwriter/SqlWriterError.h"
#include "eventwriter/SqlWriterWorker.h"
#include "eventwriter/delayed/SqlDelayedWriters.h"
#include "support/FakeConnectionManager.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"

using events::EventPtr;
using events::IState;
using events::MachineDataEvent;
using events::MachineInfo;
using events::ProcessEvent;
using events::ProcessInfo;

// Counts its completions; may throw from them.
class SqlSyncWriterTestDelayedWriter : public eventwriter::ISqlDelayedWriter
{
public:
    // The count goes up before the hook runs, so a completion that throws is counted too. An empty
    // hook means the completion succeeds.
    void complete() override
    {
        ++completions;
        if (fail)
            fail();
    }
    int completions = 0;
    std::function<void()> fail;
};

// What every request for a connection gets from a database whose connections are always lost.
static std::shared_ptr<dbc::Connection> sqlSyncWriterTestGoneAway(int)
{
    // Client error 2006 is the code that must be recognised as a lost connection. The function has
    // a return type merely to fit the hook it is assigned to, as it leaves by throwing.
    throw dbc::my_sql::MySQLException("MySQL server has gone away", "HY000", 2006, "");
}

// Holds one database for the whole suite and a fresh log, configuration directory, connection
// manager and set of delayed writers for each test. Nothing here empties the database between
// tests, so a row written by one test can still be there for a later one.
class SqlSyncWriterTest : public ::testing::Test
{
protected:
    // Runs before the first fixture object is made, which the connections member relies on: its
    // initializer already dereferences this pointer.
    static void SetUpTestSuite() { shipped = new vqtest::ShippedDataAccess("writer_front"); }
    static void TearDownTestSuite()
    {
        delete shipped;
        shipped = nullptr;
    }

    SqlSyncWriterTest()
    {
        // The raw pointers are taken before ownership moves into the delayed set. They stay valid
        // because the fixture holds that set for as long as the test runs.
        auto periodic = std::make_unique<SqlSyncWriterTestDelayedWriter>();
        periodic->hasPeriodicTask = true;
        periodicWriter = periodic.get();
        // Its hasPeriodicTask keeps the default, and that flag is the sole difference between the
        // two writers, so a differing completion count comes from it.
        auto plain = std::make_unique<SqlSyncWriterTestDelayedWriter>();
        plainWriter = plain.get();
        delayed->set(eventwriter::SqlDelayedWriters::RulesHitCount, std::move(periodic));
        delayed->set(eventwriter::SqlDelayedWriters::LastUsedCmdLines, std::move(plain));
    }

    // Each call overwrites the same server.ini, so a loop over settings starts from a clean
    // section. Tests keep the result in a variable declared before the writer, so that it outlives
    // the writer using it.
    std::unique_ptr<utils::ConfigurationManager> configure(const std::string& serverSection)
    {
        const auto ini = dir.path() / "server.ini";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the configuration manager reads the file.
        std::ofstream(ini) << "[Server]\n" << serverSection;
        return std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
    }

    // Without a connection manager the writer uses the fixture's real one. Passing the failing
    // fake replaces that alone; the data areas still come from the shipped database.
    std::unique_ptr<eventwriter::SqlSyncWriter> makeWriter(utils::ConfigurationManager& configuration,
                                                           dbc::IConnectionManager* connectionManager = nullptr)
    {
        auto writer = eventwriter::createSqlSyncWriter(
            {.reporting = log,
             .connectionManager = connectionManager ? *connectionManager : *connections,
             .configuration = configuration,
             .statements = *catalogue,
             .time = utils::defaultTimeSource(),
             .data = shipped->create(3),
             .delayedWriters = delayed});
        impl(*writer).setRetryOptions(dbc::RetryOptions{[](std::int64_t) { return false; }, 1u});
        return writer;
    }

    static eventwriter::SqlSyncWriterImpl& impl(eventwriter::SqlSyncWriter& writer)
    {
        // The reference form of the cast throws std::bad_cast if the factory returns another type,
        // so a test fails there instead of going on with a null pointer.
        return dynamic_cast<eventwriter::SqlSyncWriterImpl&>(writer);
    }

    // An event the worker does not take: the agent's "Process/Created" (type 5) is never stored.
    static EventPtr anEvent()
    {
        // The event is a local, so a clone is returned that lives on after this function. Tests
        // use it to get the worker built without storing anything.
        ProcessEvent event(std::make_shared<ProcessInfo>(), eventsamples::kTime);
        event.type = 5;
        return event.clone();
    }

    static vqtest::ShippedDataAccess* shipped;
    vqtest::TempDir dir;
    vqtest::RecordingReporter log{0};
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    // Built from the log and the shipped database settings, so the log has to stay declared above
    // it: members are initialized in declaration order and destroyed in reverse.
    std::unique_ptr<dbc::ConnectionManager> connections = std::make_unique<dbc::ConnectionManager>(
        log, std::make_unique<dbc::my_sql::DriverImpl>(), shipped->database().settings(), nullptr, false, false, false,
        utils::defaultTimeSource());
    std::shared_ptr<eventwriter::SqlDelayedWriters> delayed = std::make_shared<eventwriter::SqlDelayedWriters>();
    SqlSyncWriterTestDelayedWriter* periodicWriter = nullptr;
    SqlSyncWriterTestDelayedWriter* plainWriter = nullptr;
};

vqtest::ShippedDataAccess* SqlSyncWriterTest::shipped = nullptr;

// The interval is available right after construction, with no event consumed. It is counted in
// ticks of 100 ns, 10,000,000 to the second.
TEST_F(SqlSyncWriterTest, TheFactoryReadsTheVqrExpirationInterval)
{
    struct Case
    {
        const char* setting;  // nullptr: absent
        std::int64_t ticks;
    };
    // "2h" is 7,200 s, or 72,000,000,000 ticks, and "90s" is 900,000,000. An absent setting,
    // unreadable words and a number without a unit all fall back to 24 hours: 86,400 s, or
    // 864,000,000,000 ticks.
    const std::vector<Case> cases = {{nullptr, 864'000'000'000},
                                     {"2h", 72'000'000'000},
                                     {"90s", 900'000'000},
                                     {"two hours", 864'000'000'000},
                                     {"2", 864'000'000'000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.setting ? c.setting : "(absent)");
        auto configuration = configure(c.setting ? std::string("VqrExpirationInterval=") + c.setting + "\n" : "");
        auto writer = makeWriter(*configuration);
        EXPECT_EQ(impl(*writer).getVqrExpirationInterval().count(), c.ticks);
    }
}

TEST_F(SqlSyncWriterTest, AWriterWithoutEventsDoesNothing)
{
    auto configuration = configure("");
    vqtest::FakeConnectionManager lost;
    // Any request would throw and be counted, so the zero checked below shows that neither setting
    // a mode nor flushing asks for a connection.
    lost.unreachable = sqlSyncWriterTestGoneAway;
    {
        // A run without events never reaches the database.
        auto writer = makeWriter(*configuration, &lost);
        writer->setMode(eventwriter::SqlSyncWriter::ModulePass);
        writer->flush();
        writer->setMode(eventwriter::SqlSyncWriter::EventPass);
        writer->flush();
        EXPECT_FALSE(impl(*writer).hasWorker());
        EXPECT_EQ(impl(*writer).getState(), nullptr);
    }
    // Checked after the inner scope has destroyed the writer. Without a worker, both flushes also
    // skipped the delayed writers, even the one that has no periodic task.
    EXPECT_EQ(lost.requests, 0);
    EXPECT_EQ(plainWriter->completions, 0);
    EXPECT_EQ(periodicWriter->completions, 0);
    EXPECT_TRUE(log.contains("Cache statistics: running processes misses: 0/0, retrieved from db: 0, cache size: 0, "
                             "sha1 misses: 0/0, path token misses 0/0, user misses: 0/0"));
}

TEST_F(SqlSyncWriterTest, TheStatisticsLineNeedsDebugLevel)
{
    auto configuration = configure("");
    log.setLevel(Info);
    // The writer is made and destroyed at once, which at debug level would leave the statistics
    // line in the log.
    makeWriter(*configuration).reset();
    EXPECT_FALSE(log.contains("Cache statistics"));
}

// An event that is refused still builds the worker, and the worker's presence is what lets flush
// complete the delayed writers. The second flush completes them again with no event in between,
// taking the count from 1 to 2.
TEST_F(SqlSyncWriterTest, TheFirstEventBuildsTheWorkerAndFlushCompletesDelayedWritersWithoutTask)
{
    auto configuration = configure("");
    auto writer = makeWriter(*configuration);
    const EventPtr event = anEvent();
    // The worker does not take it.
    EXPECT_FALSE(writer->consume(*event));
    EXPECT_TRUE(impl(*writer).hasWorker());
    writer->flush();
    EXPECT_EQ(plainWriter->completions, 1);
    EXPECT_EQ(periodicWriter->completions, 0);
    writer->flush();
    EXPECT_EQ(plainWriter->completions, 2);
}

// The machine data is written as it arrives, in the module pass, rather than kept for the batch.
TEST_F(SqlSyncWriterTest, MachineDataIsTakenAsItArrivesInTheModulePass)
{
    auto configuration = configure("");
    auto writer = makeWriter(*configuration);
    MachineDataEvent event(eventsamples::kTime);
    MachineInfo info;
    info.osName = "Debian GNU/Linux 12";
    info.osVersion = "12.8";
    event.machineInfo = info;
    writer->setMode(eventwriter::SqlSyncWriter::ModulePass);
    EXPECT_TRUE(writer->consume(event));
    // No flush comes before this query, so the row can only be there because consume wrote it. The
    // expected text includes the line break that ends the query's output.
    EXPECT_EQ(
        shipped->database().query("SELECT COUNT(*) FROM os_descriptions WHERE description = 'Debian GNU/Linux 12'"),
        "1\n");
    EXPECT_FALSE(writer->consume(*anEvent())) << "events the worker does not take";
}

// Losing the connection here is final for this writer: the exception reaches the caller once, and
// afterwards events are turned away with false.
TEST_F(SqlSyncWriterTest, ALostDatabaseWhileBuildingTheWorkerStopsTheWriter)
{
    auto configuration = configure("");
    vqtest::FakeConnectionManager lost;
    lost.unreachable = sqlSyncWriterTestGoneAway;
    auto writer = makeWriter(*configuration, &lost);
    const EventPtr event = anEvent();
    try
    {
        writer->consume(*event);
        FAIL() << "the lost database did not reach the caller";
    }
    catch (const dbc::SQLException& e)
    {
        EXPECT_TRUE(e.isConnectionLost(false));
    }
    EXPECT_TRUE(impl(*writer).hasFailed());
    // Remembered before the second consume, so that the comparison after it shows no further
    // request. All ten come from the first consume, since building a writer asks for no
    // connection.
    const int requests = lost.requests;
    EXPECT_EQ(requests, 10);
    // Later events are refused without another try.
    EXPECT_FALSE(writer->consume(*event));
    EXPECT_EQ(lost.requests, requests);
    EXPECT_TRUE(log.contains("MySQL server has gone away"));
    // A writer that has failed accepts a flush without throwing, but completes no delayed writer.
    writer->flush();
    EXPECT_EQ(plainWriter->completions, 0);
}

// The mask is rejected when the worker is built, not when the writer is made. Unlike a lost
// database, this does not mark the writer as failed, so the second event tries to build the worker
// again and throws again.
TEST_F(SqlSyncWriterTest, AnUnsupportedFilterMaskPassesThroughAndIsTriedAgain)
{
    auto configuration = configure("filterOutDatabaseEvents=32768\n");
    auto writer = makeWriter(*configuration);
    const EventPtr event = anEvent();
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        EXPECT_THROW(writer->consume(*event), std::runtime_error);
        EXPECT_FALSE(impl(*writer).hasWorker());
        EXPECT_FALSE(impl(*writer).hasFailed());
    }
}

// Errors from completing a delayed writer end in three ways: a writer error is logged and
// swallowed, a database refusal becomes a StoreRefusedError, and a lost connection or lock timeout
// leaves as an SQLException. All of them are logged.
TEST_F(SqlSyncWriterTest, FlushErrorsAreLoggedAndNoDatabaseErrorPassesForStored)
{
    enum class Outcome
    {
        Logged,
        // The database will not take the rows: the run is not stored, and retrying does not mend it.
        Refused,
        // The database is away: the run is tried again.
        Propagates,
    };
    struct Case
    {
        const char* what;
        std::function<void()> fail;
        Outcome outcome;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"writer error", [] { eventwriter::throwSqlWriterError("Failed to insert cmdline"); }, Outcome::Logged,
         "SqlWriter error: Failed to insert cmdline at "},
        {"duplicate key", [] { throw dbc::my_sql::MySQLException("Duplicate entry", "23000", 1062, ""); },
         Outcome::Refused, "Duplicate entry"},
        {"missing table", [] { throw dbc::my_sql::MySQLException("Table 'x' doesn't exist", "42S02", 1146, ""); },
         Outcome::Refused, "Table 'x' doesn't exist"},
        {"lost connection", [] { throw dbc::my_sql::MySQLException("Lost connection", "HY000", 2013, ""); },
         Outcome::Propagates, "Lost connection"},
        {"lock timeout", [] { throw dbc::my_sql::MySQLException("Lock wait timeout", "HY000", 1205, ""); },
         Outcome::Propagates, "Lock wait timeout"},
    };
    auto configuration = configure("");
    auto writer = makeWriter(*configuration);
    const EventPtr event = anEvent();
    // Builds the worker. Without it flush would not complete the delayed writers, and none of the
    // prepared errors would be thrown.
    writer->consume(*event);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Emptied for each case so that a message left by an earlier one cannot satisfy the checks
        // below.
        log.clear();
        plainWriter->fail = c.fail;
        switch (c.outcome)
        {
        case Outcome::Logged:
            EXPECT_NO_THROW(writer->flush());
            break;
        case Outcome::Refused:
            try
            {
                writer->flush();
                // ADD_FAILURE records the failure and lets the remaining cases run, where FAIL
                // would leave the test.
                ADD_FAILURE() << "the flush reported a refused run as stored";
            }
            catch (const events::StoreRefusedError& e)
            {
                EXPECT_NE(std::string(e.what()).find(c.logged), std::string::npos) << e.what();
            }
            break;
        case Outcome::Propagates:
            EXPECT_THROW(writer->flush(), dbc::SQLException);
            break;
        }
        EXPECT_TRUE(log.contains(c.logged));
        if (std::string(c.what) == "writer error")
        {
            EXPECT_TRUE(log.contains(" while completing"));
        }
        // A failed flush does not stop the writer.
        EXPECT_FALSE(impl(*writer).hasFailed());
    }
    // A refusal is told once: the next flush of a run that went well says nothing of it.
    plainWriter->fail = nullptr;
    EXPECT_NO_THROW(writer->flush());
}

// Neither a foreign state nor null is taken over, and neither throws. Two writers report the same
// state kind, so the kind does not depend on the instance.
TEST_F(SqlSyncWriterTest, StatesOfOtherKindsAreIgnored)
{
    struct OtherState : IState
    {
        void maintain() override {}
    };
    auto configuration = configure("");
    auto writer = makeWriter(*configuration);
    impl(*writer).setState(std::make_shared<OtherState>());
    impl(*writer).setState(nullptr);
    EXPECT_EQ(impl(*writer).getState(), nullptr);
    auto other = makeWriter(*configuration);
    EXPECT_EQ(impl(*writer).stateKind(), impl(*other).stateKind());
}

TEST_F(SqlSyncWriterTest, TheProcessCacheGoesFromRunToRun)
{
    auto configuration = configure("");
    const auto handed = std::make_shared<eventwriter::ProcessCache>(
        *configuration, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    {
        auto writer = makeWriter(*configuration);
        // Handed over before the first event, so the worker uses this cache instead of making one.
        // The same pointer comes back after the flush, and the writer's statistics agree with its
        // process count.
        impl(*writer).setState(handed);
        const EventPtr event = anEvent();
        writer->consume(*event);
        writer->flush();
        EXPECT_EQ(impl(*writer).getState(), handed);
        EXPECT_EQ(impl(*writer).getCacheStats().cacheSize, static_cast<std::int32_t>(handed->processCount()));
    }
    // A writer that got none makes its own at the first event, and hands it on.
    auto writer = makeWriter(*configuration);
    EXPECT_EQ(impl(*writer).getState(), nullptr);
    const EventPtr event = anEvent();
    writer->consume(*event);
    const auto made = impl(*writer).getState();
    ASSERT_NE(made, nullptr);
    // The first cache is still held here, so its address cannot have been reused and the
    // comparison really tells two caches apart.
    EXPECT_NE(made, handed);
    EXPECT_NE(std::dynamic_pointer_cast<eventwriter::ProcessCache>(made), nullptr);
    // Another kind of state leaves the cache in place.
    struct OtherState : IState
    {
        void maintain() override {}
    };
    impl(*writer).setState(std::make_shared<OtherState>());
    EXPECT_EQ(impl(*writer).getState(), made);
}

// A mode set before the first event has to be remembered and given to the worker when it is built;
// one set later has to be passed on to the existing worker.
TEST_F(SqlSyncWriterTest, TheWorkerTakesTheModeSetBeforeAndAfterItExists)
{
    auto configuration = configure("");
    auto writer = makeWriter(*configuration);
    writer->setMode(eventwriter::SqlSyncWriter::EventPass);
    const EventPtr event = anEvent();
    writer->consume(*event);
    // Stops the test on a null worker, which the next lines dereference.
    ASSERT_NE(impl(*writer).getWorker(), nullptr);
    EXPECT_EQ(impl(*writer).getWorker()->getMode(), eventwriter::SqlSyncWriter::EventPass);
    writer->setMode(eventwriter::SqlSyncWriter::ModulePass);
    EXPECT_EQ(impl(*writer).getWorker()->getMode(), eventwriter::SqlSyncWriter::ModulePass);
}
