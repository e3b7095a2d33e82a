/*
 * Checks how the collector asks the reputation service about stale and queued modules in batches,
 * stores the answers through the module cache and sleeps until the next refill. A test writes its
 * settings with configure(), seeds the fake storage and then calls start(), which wires the
 * collector, cache, storage and service double together and starts the thread. To look at a batch
 * in flight, a test closes the gate before start(), waits for the batch to arrive, opens the gate
 * and then waits until nothing is pending. The storage is shared with the collector's thread, so
 * its counters are read under its mutex while that thread may run.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <thread>

#include "ModuleInfoFakes.h"
#include "cloud/modinfo/CloudInfoCollector.h"
#include "cloud/modinfo/ModuleInfoCache.h"
#include "cloud/reputation/RepunetMock.h"
#include "common/config/ConfigurationManager.h"
#include "common/utils/SystemTimeSource.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace
{

using namespace modinfo_test;

// The settings-driven reputation double behind a gate that can hold a batch, counting the batches.
class GatedMock : public cloudutils::ICloudUtils
{
public:
    explicit GatedMock(const utils::ConfigurationManager& configuration) : m_mock(configuration) {}

    int getCloudData(std::span<const utils::UniqueModuleIdentifier> modules, cloudutils::CloudDataMap& results) override
    {
        std::unique_lock lock(m_mutex);
        // Counted before the gate is reached, so awaitBatches() also sees a batch that is still
        // being held.
        batchSizes.push_back(modules.size());
        m_changed.notify_all();
        // Waiting releases the mutex, which lets the test call open() or batches() meanwhile. The
        // same condition variable serves the gate and awaitBatches(), so both sides notify all
        // waiters.
        m_changed.wait(lock, [this] { return m_open; });
        // A non-zero status is returned without asking the mock, and the results stay as they were
        // passed in.
        if (status != 0)
            return status;
        return m_mock.getCloudData(modules, results);
    }

    // Holds only batches that have not passed the gate yet, so tests close it before start() to be
    // sure of catching the first one.
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }

    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

    // Waits until a batch has arrived (it is held while the gate is closed).
    void awaitBatches(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        // Counts from the creation of this object, not from the call: after one batch,
        // awaitBatches(2) waits for just one more. There is no time limit, so a batch that never
        // comes blocks the test.
        m_changed.wait(lock, [&] { return batchSizes.size() >= count; });
    }

    std::vector<std::size_t> batches()
    {
        std::lock_guard lock(m_mutex);
        return batchSizes;
    }

    int status = 0;

private:
    cloudutils::RepunetMock m_mock;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    std::vector<std::size_t> batchSizes;
};

class CloudInfoCollectorTest : public ::testing::Test
{
protected:
    // The first text goes into the section as it is, so each setting in it must end with a line
    // break. The second is the mock's answer for all modules; from "30, 12, 0, 1000" the tests
    // expect age 30 and volume 1000.
    void configure(const std::string& repunet, const std::string& wildcard = "30, 12, 0, 1000")
    {
        const auto ini = dir / "VqServer.ini";
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the configuration reads it.
        std::ofstream(ini) << "[Repunet]\n" << repunet << "[MockRepunet]\n* = " << wildcard << "\n";
        configuration =
            std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
        // A new double starts with an open gate, status 0 and no batches. Tests therefore set the
        // status and close the gate after configure(), and a running collector must be stopped
        // before a second configure() replaces the double it points to.
        cloud = std::make_unique<GatedMock>(*configuration);
    }

    void addStaleModules(std::uint32_t count)
    {
        for (std::uint32_t n = 0; n < count; ++n)
        {
            // Being stale gets a module queried, and having a stored record lets the answer be
            // written as an update. A test that sets only the first gets queries but no writes.
            storage->stale.insert(numberedId(n));
            storage->store(numberedId(n), cloudutils::ModuleInfo{da::ModuleMetadata(numberedId(n))});
        }
    }

    void start(cloudutils::CloudInfoCollector::Options options = {})
    {
        // The collector comes first because the cache takes a pointer to it; the cache is then
        // handed back by a setter. Both must be set before start(), since the thread may use them
        // at once.
        collector = std::make_unique<cloudutils::CloudInfoCollector>(*collectorClock, std::move(options));
        cache = std::make_unique<cloudutils::ModuleInfoCache>(100000, storage, collector.get(),
                                                              cloudutils::ModuleInfoCache::Clock::of(time));
        collector->setModuleInfoCache(cache.get());
        collector->setModuleInfoStorage(storage.get());
        collector->start(log, *configuration, cloud.get());
    }

    void TearDown() override
    {
        // Opened before stopping, so that a test that ended early does not leave the collector's
        // thread held at the gate while stop() waits for it.
        if (cloud)
            cloud->open();
        if (collector)
            collector->stop();
    }

    std::size_t cloudWrites()
    {
        std::lock_guard lock(storage->mutex);
        return storage->cloudWrites.size();
    }

    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<GatedMock> cloud;
    std::shared_ptr<FakeModuleInfoStorage> storage = std::make_shared<FakeModuleInfoStorage>();
    utils::SystemTimeSource time;
    // The collector's clock; the cache keeps the real one.
    utils::ITimeSource* collectorClock = &time;
    std::unique_ptr<cloudutils::CloudInfoCollector> collector;
    std::unique_ptr<cloudutils::ModuleInfoCache> cache;
};

TEST_F(CloudInfoCollectorTest, DisabledRunsNoThreadAndHasNothingPending)
{
    configure("Enabled=false\n");
    addStaleModules(3);
    start();
    EXPECT_TRUE(log.contains("Repunet info collector is disabled"));
    EXPECT_TRUE(collector->waitForPendingUpdates());
    EXPECT_EQ(collector->cloudUtils(), cloud.get());  // kept for the cache's own lookups
    EXPECT_EQ(storage->refills, 0);
}

TEST_F(CloudInfoCollectorTest, StaleModulesAreQueriedInBatchesAndStoredThroughTheCache)
{
    configure("");
    addStaleModules(2500);
    cloud->close();
    start();
    EXPECT_TRUE(log.contains("Repunet info collector has started"));
    cloud->awaitBatches(1);
    cloud->open();
    EXPECT_TRUE(collector->waitForPendingUpdates());

    // 2500 modules with the default batch limit make 1000 + 1000 + 500.
    EXPECT_EQ(cloud->batches(), (std::vector<std::size_t>{1000, 1000, 500}));
    ASSERT_EQ(cloudWrites(), 2500u);
    {
        std::lock_guard lock(storage->mutex);
        for (const auto& write : storage->cloudWrites)
        {
            EXPECT_FALSE(write.create);
            EXPECT_EQ(write.record.data.age, 30u);
            EXPECT_EQ(write.record.data.volume, 1000u);
        }
    }
    EXPECT_TRUE(log.contains("Successfully received cloud information about 1000 modules. 0 modules were "
                             "unrecognized. Database updated in "));
    EXPECT_TRUE(log.contains("Successfully received cloud information about 500 modules."));
    EXPECT_TRUE(log.contains("Repunet server responded in "));
}

TEST_F(CloudInfoCollectorTest, TheStorageIsAskedAgainOnceTheRefillIntervalPassedOnTheCollectorsClock)
{
    configure("DatabaseUpdateInterval=900\n");
    addStaleModules(1);
    vqtest::FakeTimeSource clock{utils::TimePoint(utils::Ticks(1'000 * utils::kTicksPerDay))};
    collectorClock = &clock;
    start();
    cloud->awaitBatches(1);
    EXPECT_TRUE(collector->waitForPendingUpdates());
    // Asleep until the next refill is due.
    ASSERT_TRUE(clock.awaitLastTimeout(std::chrono::seconds(900)));
    auto refills = [&] {
        std::lock_guard lock(storage->mutex);
        return storage->refills;
    };
    EXPECT_EQ(refills(), 1);

    // The steady and the calendar time are moved together, so the two agree whichever one the
    // collector looks at.
    clock.advanceSteady(std::chrono::seconds(899));
    clock.advance(utils::Ticks(899 * utils::kTicksPerSecond));
    // 900 - 899 leaves 1 second. Seeing that new timeout proves that the collector woke, looked at
    // the clock and went back to sleep, so the unchanged refill count below is not just read too
    // early.
    ASSERT_TRUE(clock.awaitLastTimeout(std::chrono::seconds(1)));
    EXPECT_EQ(refills(), 1);

    clock.advanceSteady(std::chrono::seconds(1));
    clock.advance(utils::Ticks(utils::kTicksPerSecond));
    // A full interval is waited for again only after the second refill is done, which makes the
    // count below stable.
    ASSERT_TRUE(clock.awaitLastTimeout(std::chrono::seconds(900)));
    EXPECT_EQ(refills(), 2);
    EXPECT_EQ(cloudWrites(), 1u) << "the module answered at the first refill is stale no more";
}

TEST_F(CloudInfoCollectorTest, QueuedModulesAreFetchedBesideTheStaleOnesAndOnlyWhileRunning)
{
    // Disabled: nothing is queued, so a wait never stands for a module nobody fetches.
    configure("Enabled=false\n");
    start();
    collector->queueModules({numberedId(7)});
    EXPECT_TRUE(collector->waitForPendingUpdates());
    collector->stop();

    configure("");
    addStaleModules(2);
    // Stored but not stale, so the refill passes it over and only queueModules() can get it
    // fetched.
    storage->store(numberedId(50), cloudutils::ModuleInfo{da::ModuleMetadata(numberedId(50))});
    start();
    cloud->awaitBatches(1);
    EXPECT_TRUE(collector->waitForPendingUpdates());
    ASSERT_EQ(cloudWrites(), 2u);
    // A module the console asks about is fetched at once, not at the next refill.
    collector->queueModules({numberedId(50)});
    cloud->awaitBatches(2);
    EXPECT_TRUE(collector->waitForPendingUpdates());
    EXPECT_EQ(cloudWrites(), 3u);
    EXPECT_EQ(cloud->batches(), (std::vector<std::size_t>{2, 1}));
    collector->stop();
    collector->queueModules({numberedId(51)});
    EXPECT_TRUE(collector->waitForPendingUpdates()) << "a stopped collector queues nothing";
}

TEST_F(CloudInfoCollectorTest, AFailedBatchIsReportedAndLeavesThePendingSet)
{
    configure("MaxQueryQuota=2\n");
    addStaleModules(3);
    // 5000 is 0x1388, the form in which the log line below shows it.
    cloud->status = 5000;
    cloud->close();
    start();
    cloud->awaitBatches(1);
    cloud->open();
    // Failed modules leave the pending set as well; if they stayed, this wait could not succeed.
    EXPECT_TRUE(collector->waitForPendingUpdates());
    EXPECT_EQ(cloud->batches(), (std::vector<std::size_t>{2, 1}));
    EXPECT_TRUE(log.contains("Failed to collect data from cloud: 0x1388"));
    std::lock_guard lock(storage->mutex);
    // Counted per batch, not per module: three modules in batches of 2 and 1 make two failures.
    EXPECT_EQ(storage->failures, 2);
    EXPECT_TRUE(storage->cloudWrites.empty());
}

// A batch that nobody could be asked about is no failure: no error line, nothing counted against the service.
TEST_F(CloudInfoCollectorTest, WithoutAConfiguredServiceABatchIsDroppedQuietly)
{
    configure("MaxQueryQuota=2\n");
    addStaleModules(3);
    cloud->status = cloudutils::kReputationServiceNotConfigured;
    cloud->close();
    start();
    cloud->awaitBatches(1);
    cloud->open();
    EXPECT_TRUE(collector->waitForPendingUpdates());
    EXPECT_EQ(cloud->batches(), (std::vector<std::size_t>{2, 1}));
    // Levels are ordered, so this rules out every line at Error or above and still allows
    // warnings.
    for (const auto& [level, text] : log.lines())
        EXPECT_LT(level, Error) << text;
    std::lock_guard lock(storage->mutex);
    EXPECT_EQ(storage->failures, 0);
    EXPECT_TRUE(storage->cloudWrites.empty());
}

TEST_F(CloudInfoCollectorTest, UnrecognisedModulesAreCounted)
{
    configure("", "0, 7, 0, 1");
    addStaleModules(4);
    cloud->close();
    start();
    cloud->awaitBatches(1);
    cloud->open();
    EXPECT_TRUE(collector->waitForPendingUpdates());
    EXPECT_TRUE(log.contains("Successfully received cloud information about 0 modules. 4 modules were unrecognized."));
}

TEST_F(CloudInfoCollectorTest, WaitingGivesUpWhileABatchIsStillRunning)
{
    configure("");
    addStaleModules(5);
    cloud->close();
    cloudutils::CloudInfoCollector::Options options;
    // Short enough for the first wait to run out while the gate is closed. The second wait has the
    // same limit and succeeds because the batch can then finish.
    options.pendingWait = std::chrono::milliseconds(50);
    start(options);
    cloud->awaitBatches(1);
    EXPECT_FALSE(collector->waitForPendingUpdates());
    cloud->open();
    EXPECT_TRUE(collector->waitForPendingUpdates());
    EXPECT_EQ(cloudWrites(), 5u);
}

TEST_F(CloudInfoCollectorTest, AStopWhileWaitingEndsTheThreadWithoutAnotherRefill)
{
    configure("");
    addStaleModules(1);
    cloud->close();
    start();
    cloud->awaitBatches(1);
    cloud->open();
    EXPECT_TRUE(collector->waitForPendingUpdates());
    collector->stop();
    EXPECT_FALSE(collector->started());
    EXPECT_EQ(storage->refills, 1);
    EXPECT_TRUE(collector->waitForPendingUpdates());
}

TEST_F(CloudInfoCollectorTest, AZeroIntervalRefillsOnEveryPass)
{
    configure("DatabaseUpdateInterval=0\n");
    // The module stays stale because nothing is written for it: every pass queries it again.
    storage->stale.insert(numberedId(1));
    cloud->close();
    start();
    cloud->awaitBatches(1);
    cloud->open();
    // With no pause between passes, three batches of the same module mean three refills. More may
    // follow before stop() takes effect, so the check below sets a lower bound only.
    cloud->awaitBatches(3);
    collector->stop();
    std::lock_guard lock(storage->mutex);
    EXPECT_GE(storage->refills, 3);
}

}  // namespace
