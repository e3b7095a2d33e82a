/*
 * Exercises the module info cache against an in-memory storage, a scripted reputation client and
 * two clocks moved by hand. A typical test puts records into the fake storage, builds a cache
 * through the fixture, calls it, then checks both what came back and what reached the storage:
 * loads, writes and version numbers. For the cache, time moves only when a test advances the
 * fixture's clock fields, so limits can be checked to the tick. Reading the statistics resets
 * them, so the order of those reads decides which calls a count covers.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "ModuleInfoFakes.h"
#include "cloud/modinfo/CloudInfoCollector.h"
#include "cloud/modinfo/ModuleInfoCache.h"
#include "cloud/modinfo/ModuleInfoCacheStatisticsText.h"
#include "common/config/ConfigurationManager.h"
#include "support/Eventually.h"
#include "support/RealTime.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace
{

using namespace modinfo_test;
using cloudutils::CloudData;
using SteadyTime = std::chrono::steady_clock::time_point;
using Stat = cloudutils::ModuleInfoCacheStatistics;

// The two versions differ so that a test can tell which counter was continued: the next metadata
// write must carry 41 and the next reputation write 8. No reputation record is set, so a module
// loaded from this has none until an update or a lookup brings one.
cloudutils::ModuleInfo storedInfo(const utils::UniqueModuleIdentifier& id, std::uint64_t fileSize)
{
    cloudutils::ModuleInfo info{da::ModuleMetadata(id)};
    info.metadata.fileSize = fileSize;
    info.metadataVersion = 40;
    info.repunetVersion = 7;
    return info;
}

// Reputation and volume are fixed, so two of these records differ only in age and status. The
// first-seen time stays unset, which the update test needs when it checks that an earlier one is
// kept.
CloudData record(std::uint32_t age, std::optional<std::uint32_t> status = std::nullopt)
{
    CloudData data;
    data.age = age;
    data.reputation = 9;
    data.status = status;
    data.volume = 100;
    return data;
}

class ModuleInfoCacheTest : public ::testing::Test
{
protected:
    // The collector is passed on as a raw pointer, so a test that supplies one must declare it
    // before the cache, which is then destroyed first.
    std::unique_ptr<cloudutils::ModuleInfoCache> makeCache(std::uint64_t capacity,
                                                           cloudutils::CloudInfoCollector* collector = nullptr)
    {
        // Both lambdas capture the fixture and read its fields at each call. Adding to systemNow
        // or steadyNow therefore moves time for a cache that already exists.
        cloudutils::ModuleInfoCache::Clock clock{[this] { return systemNow; }, [this] { return steadyNow; }};
        return std::make_unique<cloudutils::ModuleInfoCache>(capacity, storage, collector, clock);
    }

    // A collector that runs no thread but lends its reputation client to the cache.
    std::unique_ptr<cloudutils::CloudInfoCollector> disabledCollector()
    {
        const auto ini = dir / "VqServer.ini";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the configuration manager is given its path.
        std::ofstream(ini) << "[Repunet]\nEnabled=false\n";
        // Held by the fixture because the collector receives a reference to it and is then
        // returned to the test.
        configuration =
            std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
        auto collector = std::make_unique<cloudutils::CloudInfoCollector>(vqtest::realTime());
        // This call is needed even though the collector is disabled: it is the only place where
        // the fake client is handed over.
        collector->start(log, *configuration, &cloud);
        return collector;
    }

    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::shared_ptr<FakeModuleInfoStorage> storage = std::make_shared<FakeModuleInfoStorage>();
    FakeCloudUtils cloud;
    // One million seconds in ticks. The limits on on-demand lookups follow this clock, while the
    // eviction order and the four-hour age of a reputation record follow steadyNow.
    utils::TimePoint systemNow = utils::TimePoint(utils::Ticks(1'000'000 * utils::kTicksPerSecond));
    SteadyTime steadyNow = SteadyTime(std::chrono::hours(100));
};

TEST_F(ModuleInfoCacheTest, HitsMissesAndTheStoredVersions)
{
    // Stored before the cache exists, so the first lookup has to fetch it through a load.
    storage->store(sha1Id(1), storedInfo(sha1Id(1), 512));
    auto cache = makeCache(100);

    auto first = cache->getModuleMetadata(sha1Id(1));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->fileSize, 512u);
    EXPECT_EQ(cache->getModuleMetadata(sha1Id(1)), first);  // a hit: the same immutable object
    EXPECT_EQ(storage->loads, 1);

    // Unknown modules are remembered as empty entries: one database query each.
    EXPECT_FALSE(cache->getModuleMetadata(sha1Id(2)));
    EXPECT_FALSE(cache->getModuleMetadata(sha1Id(2)));
    EXPECT_EQ(storage->loads, 2);

    // The next change continues the version kept in the database.
    cache->updateModuleMetadataUnderLock(sha1Id(1), [](cloudutils::SynchronizedModuleMetadataEditor& editor) {
        editor.metadata->fileSize = 1024;
        editor.changed = true;
    });
    ASSERT_EQ(storage->metadataWrites.size(), 1u);
    // The stored record carries version 40, so the first write after the load is 41.
    EXPECT_EQ(storage->metadataWrites[0].version, 41);
    EXPECT_EQ(first->fileSize, 512u);  // what a caller holds never changes
    EXPECT_EQ(cache->getModuleMetadata(sha1Id(1))->fileSize, 1024u);

    // An edit that changes nothing writes nothing.
    cache->updateModuleMetadataUnderLock(sha1Id(1), [](cloudutils::SynchronizedModuleMetadataEditor&) {});
    EXPECT_EQ(storage->metadataWrites.size(), 1u);

    const auto statistics = cache->getStatistics();
    EXPECT_EQ(statistics[Stat::StorageLoads], 2u);
    // Five lookups were made: three for module 1 and two for module 2. The two update calls are
    // not counted as requests.
    EXPECT_EQ(statistics[Stat::MetadataRequests], 5u);
    EXPECT_EQ(statistics[Stat::LoadsAndOnDemandQueries], 2u);
    EXPECT_EQ(cache->getStatistics()[Stat::MetadataRequests], 0u);  // handed out and reset
    EXPECT_EQ(cache->pinnedCount(), 0u);
}

TEST_F(ModuleInfoCacheTest, ALookupWithBothHashesMergesTheEntries)
{
    auto cache = makeCache(100);
    // Known by the SHA-1 first, later by both: one entry, found afterwards by the SHA-256 alone.
    cache->updateModuleMetadataUnderLock(sha1Id(1), [](cloudutils::SynchronizedModuleMetadataEditor& editor) {
        editor.metadata->fileSize = 1;
        editor.changed = true;
    });
    auto merged = cache->getModuleMetadata(bothIds(1, 9));
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->fileSize, 1u);
    // Comparing the pointers proves that the SHA-256 now leads to the same entry, not to a second
    // one with equal contents.
    EXPECT_EQ(cache->getModuleMetadata(sha256Id(9)), merged);
    EXPECT_EQ(cache->entryCount(), 1u);
    EXPECT_EQ(storage->loads, 1);

    // Two entries, one per hash: the one known by the SHA-1 survives, the other's data is gone.
    cache->updateModuleMetadataUnderLock(sha1Id(2), [](cloudutils::SynchronizedModuleMetadataEditor& editor) {
        editor.metadata->fileSize = 2;
        editor.changed = true;
    });
    cache->updateModuleMetadataUnderLock(sha256Id(8), [](cloudutils::SynchronizedModuleMetadataEditor& editor) {
        editor.metadata->fileSize = 8;
        editor.changed = true;
    });
    cache->updateModuleRepunet(sha256Id(8), record(5), systemNow, steadyNow, true);
    // The entries are the merged module 1/9, the SHA-1 of seed 2 and the SHA-256 of seed 8. Asking
    // for 2 and 8 together joins the last two, which leaves two.
    EXPECT_EQ(cache->entryCount(), 3u);
    auto survivor = cache->getModuleMetadata(bothIds(2, 8));
    EXPECT_EQ(cache->entryCount(), 2u);
    ASSERT_TRUE(survivor);
    EXPECT_EQ(survivor->fileSize, 2u);
    // The reputation given to the SHA-256 entry is dropped along with its file size. There is no
    // collector here, so an empty answer cannot be filled by a lookup.
    EXPECT_FALSE(cache->getModuleRepunet(sha256Id(8), nullptr, nullptr));
}

TEST_F(ModuleInfoCacheTest, AnIdentifierWithoutHashesNeverGetsMetadata)
{
    auto cache = makeCache(100);
    // The callback asks for a change, yet without a hash there is nothing to file the metadata
    // under: the result is empty, no write is made and no pin is left behind.
    auto result = cache->updateModuleMetadataUnderLock(
        utils::UniqueModuleIdentifier{},
        [](cloudutils::SynchronizedModuleMetadataEditor& editor) { editor.changed = true; });
    EXPECT_FALSE(result);
    EXPECT_TRUE(storage->metadataWrites.empty());
    EXPECT_FALSE(cache->getModuleMetadata(utils::UniqueModuleIdentifier{}));
    EXPECT_EQ(cache->pinnedCount(), 0u);
}

TEST_F(ModuleInfoCacheTest, EvictionRemovesHalfTheCapacityOfTheLeastRecentlyUsed)
{
    auto cache = makeCache(10000);
    for (std::uint32_t n = 0; n < 10000; ++n)
    {
        // One step per lookup gives each entry its own time of last use, so it is certain which
        // ones are the oldest.
        steadyNow += std::chrono::milliseconds(1);
        cache->getModuleMetadata(numberedId(n));
    }
    // Exactly at the capacity nothing is evicted; a run needs one entry more than that.
    EXPECT_EQ(cache->entryCount(), 10000u);
    EXPECT_EQ(cache->getStatistics()[Stat::EvictionRuns], 0u);

    steadyNow += std::chrono::milliseconds(1);
    cache->getModuleMetadata(numberedId(10000));
    // The newcomer makes 10001 entries and a run removes 10000 / 2 = 5000 of them, modules 0 to
    // 4999, which leaves 5001.
    EXPECT_EQ(cache->entryCount(), 5001u);
    // The read above has already reset the counters, so this is the one run since then.
    EXPECT_EQ(cache->getStatistics()[Stat::EvictionRuns], 1u);

    // The oldest half went, the newer half and the newcomer stayed.
    const int loads = storage->loads;
    cache->getModuleMetadata(numberedId(9999));
    // Modules 5000 and 4999 lie on either side of the cut: the first is still cached, the second
    // has to be loaded again.
    cache->getModuleMetadata(numberedId(5000));
    cache->getModuleMetadata(numberedId(10000));
    EXPECT_EQ(storage->loads, loads);
    cache->getModuleMetadata(numberedId(4999));
    EXPECT_EQ(storage->loads, loads + 1);
}

TEST_F(ModuleInfoCacheTest, SmallCapacitiesCountEvictionRunsButRemoveNothing)
{
    for (std::uint64_t capacity : {0u, 1u})
    {
        auto cache = makeCache(capacity);
        for (std::uint8_t n = 1; n <= 3; ++n)
            cache->getModuleMetadata(sha1Id(n));
        EXPECT_EQ(cache->entryCount(), 3u) << capacity;
        // Capacity 0 is exceeded by each of the three inserts, capacity 1 by the second and third.
        // Half of either is 0 in whole numbers, so the runs remove nothing and the cache grows
        // past its limit.
        EXPECT_EQ(cache->getStatistics()[Stat::EvictionRuns], capacity == 0 ? 3u : 2u) << capacity;
    }
}

TEST_F(ModuleInfoCacheTest, PreloadedEntriesAreEvictedFirst)
{
    auto cache = makeCache(4);
    storage->store(sha1Id(1), storedInfo(sha1Id(1), 11));
    for (std::uint8_t n = 10; n < 14; ++n)
    {
        steadyNow += std::chrono::seconds(1);
        cache->getModuleMetadata(sha1Id(n));
    }
    // Both modules get an entry although only the first is stored, so 4 + 2 = 6. They come from
    // one batch load, which the fake counts apart from single loads.
    cache->preloadModules({sha1Id(1), sha1Id(2)});
    EXPECT_EQ(storage->batchLoads, 1);
    EXPECT_EQ(cache->entryCount(), 6u);  // no eviction while preloading

    // Taken after the preload, so the differences below count single loads made from here on.
    const int loads = storage->loads;
    steadyNow += std::chrono::seconds(1);
    cache->getModuleMetadata(sha1Id(20));  // 7 entries: the two preloaded ones go first
    // A run removes half the capacity, 4 / 2 = 2 entries, so 7 - 2 = 5 remain. It does not trim
    // down to the capacity itself.
    EXPECT_EQ(cache->entryCount(), 5u);
    cache->getModuleMetadata(sha1Id(13));
    // The one extra load was for module 20. Module 13 was still cached, since the preloaded
    // entries rank as older than any that was looked up.
    EXPECT_EQ(storage->loads, loads + 1);
    EXPECT_EQ(cache->getModuleMetadata(sha1Id(1))->fileSize, 11u);  // evicted: loaded again
    EXPECT_EQ(storage->loads, loads + 2);
}

TEST_F(ModuleInfoCacheTest, ReputationUpdatesKeepTheNewestAndWriteChanges)
{
    storage->store(sha1Id(1), storedInfo(sha1Id(1), 1));
    auto cache = makeCache(100);

    CloudData first = record(30);
    first.absoluteAgeTimestamp = utils::TimePoint(utils::Ticks(5 * utils::kTicksPerSecond));
    // The module is not cached yet and create is false, but it is stored, so the update loads it
    // and goes ahead.
    cache->updateModuleRepunet(sha1Id(1), first, systemNow, steadyNow, false);
    ASSERT_EQ(storage->cloudWrites.size(), 1u);
    EXPECT_EQ(storage->cloudWrites[0].version, 8);  // continues the stored version 7
    EXPECT_FALSE(storage->cloudWrites[0].create);

    // A newer answer without a first-seen time keeps the previous one's.
    const auto later = systemNow + utils::Ticks(utils::kTicksPerSecond);
    // This answer is one second newer, so it replaces age 30 with 31. Its missing first-seen time
    // does not erase the known one.
    auto kept = cache->updateModuleRepunet(sha1Id(1), record(31), later, steadyNow, false);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->age, 31u);
    EXPECT_EQ(kept->absoluteAgeTimestamp, first.absoluteAgeTimestamp);
    EXPECT_EQ(storage->cloudWrites.size(), 2u);

    // The same answer again, or an older one: nothing changes, nothing is written.
    cache->updateModuleRepunet(sha1Id(1), *kept, later, steadyNow, false);
    // systemNow lies one second before the record held, so age 99 is refused and the call returns
    // the record that was kept. The status is looked at separately from that comparison.
    auto unchanged = cache->updateModuleRepunet(sha1Id(1), record(99, 1), systemNow, steadyNow, false);
    EXPECT_EQ(unchanged->age, 31u);
    EXPECT_EQ(storage->cloudWrites.size(), 2u);
    // ... but a known-good status still marks the module, and that is written.
    ASSERT_EQ(storage->metadataWrites.size(), 1u);
    EXPECT_EQ(storage->metadataWrites[0].whitelistType, 2u);
    EXPECT_EQ(cache->getModuleMetadata(sha1Id(1))->whitelistType, 2u);
    cache->updateModuleRepunet(sha1Id(1), record(99, 1), systemNow, steadyNow, false);
    EXPECT_EQ(storage->metadataWrites.size(), 1u);  // already marked

    // Without create a module that is neither cached nor stored is left alone.
    EXPECT_FALSE(cache->updateModuleRepunet(sha1Id(2), record(1), later, steadyNow, false));
    EXPECT_EQ(cache->entryCount(), 1u);
    EXPECT_TRUE(cache->updateModuleRepunet(sha1Id(3), record(1), later, steadyNow, true));
    EXPECT_EQ(storage->cloudWrites.back().create, true);
}

TEST_F(ModuleInfoCacheTest, AFailedOnDemandLookupPausesLookupsOfEveryModuleForAMinute)
{
    auto collector = disabledCollector();
    auto cache = makeCache(100, collector.get());
    // Any code other than 0 makes the fake client fail before it fills in a result.
    cloud.status = 5000;

    EXPECT_FALSE(cache->getModuleRepunet(sha1Id(1), nullptr, nullptr));
    EXPECT_EQ(cloud.calls, 1);
    // Other modules wait too, rather than each waiting through a lookup of a service that is away.
    systemNow += utils::Ticks(59 * utils::kTicksPerSecond);
    EXPECT_FALSE(cache->getModuleRepunet(sha1Id(2), nullptr, nullptr));
    EXPECT_FALSE(cache->getModuleRepunet(sha1Id(3), nullptr, nullptr));
    EXPECT_EQ(cloud.calls, 1);

    // Now exactly 60 seconds have passed and the lookup goes through, so the pause excludes its
    // end. Module 2 is asked at once: the refused attempt did not start a waiting time of its own.
    systemNow += utils::Ticks(1 * utils::kTicksPerSecond);
    cloud.status = 0;
    cloud.answer = record(0);
    EXPECT_TRUE(cache->getModuleRepunet(sha1Id(2), nullptr, nullptr));
    EXPECT_EQ(cloud.calls, 2);
    // A success pauses nothing.
    EXPECT_TRUE(cache->getModuleRepunet(sha1Id(3), nullptr, nullptr));
    EXPECT_EQ(cloud.calls, 3);
}

TEST_F(ModuleInfoCacheTest, OnDemandLookupsAtMostOncePer900Seconds)
{
    auto collector = disabledCollector();
    ASSERT_TRUE(log.contains("Repunet info collector is disabled"));
    auto cache = makeCache(100, collector.get());
    cloud.status = 5000;

    EXPECT_FALSE(cache->getModuleRepunet(sha1Id(1), nullptr, nullptr));
    EXPECT_EQ(cloud.calls, 1);
    // Unlike the minute's pause, this limit includes its end: at exactly 900 seconds the module is
    // still refused, and a single tick more lets it through.
    systemNow += utils::Ticks(900 * utils::kTicksPerSecond);
    EXPECT_FALSE(cache->getModuleRepunet(sha1Id(1), nullptr, nullptr));
    EXPECT_EQ(cloud.calls, 1);  // exactly 900 s later: not yet
    systemNow += utils::Ticks(1);
    cloud.status = 0;
    cloud.answer = record(0);
    SteadyTime receivedSteady{};
    utils::TimePoint receivedAt{};
    // Both output times are filled from the cache's clocks at the moment of the answer. Other
    // tests pass null for them when they do not need the times.
    auto answer = cache->getModuleRepunet(sha1Id(1), &receivedSteady, &receivedAt);
    EXPECT_EQ(cloud.calls, 2);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->age, 0u);
    EXPECT_EQ(receivedAt, systemNow);
    EXPECT_EQ(receivedSteady, steadyNow);

    // With a record no further lookup happens.
    systemNow += utils::Ticks(2000 * utils::kTicksPerSecond);
    CloudData out;
    EXPECT_TRUE(cache->getModuleRepunet(sha1Id(1), out));
    EXPECT_EQ(cloud.calls, 2);

    const auto statistics = cache->getStatistics();
    // Four calls were made, but only two reached the client: one was refused at 900 seconds and
    // one was served from the record held.
    EXPECT_EQ(statistics[Stat::RepunetRequests], 4u);
    EXPECT_EQ(statistics[Stat::OnDemandQueries], 2u);
    EXPECT_EQ(statistics[Stat::UnrecognisedAnswers], 1u);
    EXPECT_EQ(statistics[Stat::LoadsAndOnDemandQueries], 3u);  // one load, two lookups
    collector->stop();
}

TEST_F(ModuleInfoCacheTest, WithoutACollectorNothingIsAskedOnDemand)
{
    auto cache = makeCache(100);
    EXPECT_FALSE(cache->getModuleRepunet(sha1Id(1), nullptr, nullptr));
    EXPECT_EQ(cloud.calls, 0);
}

TEST_F(ModuleInfoCacheTest, ReputationIsOutdatedFourHoursAfterReceipt)
{
    auto cache = makeCache(100);
    // A module without any record counts as outdated.
    EXPECT_TRUE(cache->isRepunetInfoOutdated(sha1Id(1), steadyNow));
    cache->updateModuleRepunet(sha1Id(1), record(3), systemNow, steadyNow, true);
    // The limit is exclusive: at exactly four hours the record is still current, one nanosecond
    // later it is not.
    EXPECT_FALSE(cache->isRepunetInfoOutdated(sha1Id(1), steadyNow + std::chrono::hours(4)));
    EXPECT_TRUE(
        cache->isRepunetInfoOutdated(sha1Id(1), steadyNow + std::chrono::hours(4) + std::chrono::nanoseconds(1)));
}

TEST_F(ModuleInfoCacheTest, SafeFlagsAndTheirTargets)
{
    storage->store(sha1Id(1), storedInfo(sha1Id(1), 1));
    storage->targets = {4, 7};
    auto cache = makeCache(100);

    std::vector<std::int32_t> targets;
    EXPECT_TRUE(cache->getModuleSafeFlagTargets(sha1Id(1), targets));
    // The second call is answered from the cache, as the single target load shows.
    EXPECT_TRUE(cache->getModuleSafeFlagTargets(sha1Id(1), targets));
    EXPECT_EQ(targets, (std::vector<std::int32_t>{4, 7}));
    EXPECT_EQ(storage->targetLoads, 1);
    // Without this the new targets in the storage would go unnoticed, because the cached list is
    // not checked against it.
    cache->invalidateModuleSafeFlagTargets(sha1Id(1));
    storage->targets = {9};
    EXPECT_TRUE(cache->getModuleSafeFlagTargets(sha1Id(1), targets));
    EXPECT_EQ(targets, (std::vector<std::int32_t>{9}));
    EXPECT_EQ(storage->targetLoads, 2);

    // Flags reach cached and stored modules only; unknown ones get no entry.
    cache->setModulesSafeFlags({{sha1Id(1), 2}, {sha1Id(5), 2}});
    EXPECT_EQ(cache->entryCount(), 1u);
    EXPECT_EQ(cache->getModuleSafeFlag(sha1Id(1)), std::optional<std::uint8_t>(2));
    cache->clearModulesSafeFlags();
    EXPECT_FALSE(cache->getModuleSafeFlag(sha1Id(1)).has_value());

    const auto statistics = cache->getStatistics();
    EXPECT_EQ(statistics[Stat::SafeFlagTargetRequests], 3u);
    EXPECT_EQ(statistics[Stat::SafeFlagTargetLoads], 2u);
}

TEST_F(ModuleInfoCacheTest, AFailedLoadCachesNothingAndReleasesThePins)
{
    auto cache = makeCache(100);
    storage->failLoads = true;
    // The storage's exception passes through to the caller. Neither an entry nor a pin may remain,
    // or the retry below would find an empty module in place of the stored one.
    EXPECT_THROW(cache->getModuleMetadata(sha1Id(1)), std::runtime_error);
    EXPECT_EQ(cache->entryCount(), 0u);
    EXPECT_EQ(cache->pinnedCount(), 0u);
    storage->failLoads = false;
    storage->store(sha1Id(1), storedInfo(sha1Id(1), 3));
    EXPECT_EQ(cache->getModuleMetadata(sha1Id(1))->fileSize, 3u);
}

TEST_F(ModuleInfoCacheTest, ConcurrentLookupsShareOneEntryPerModule)
{
    for (std::uint8_t n = 1; n <= 8; ++n)
        storage->store(sha1Id(n), storedInfo(sha1Id(n), n));
    auto cache = makeCache(100);
    // Every thread misses while the loads wait, so each module is loaded by several threads at once.
    storage->closeGate();
    constexpr int kThreads = 8;
    // Sized before the threads start, so each thread appends only to its own inner vector and no
    // lock is needed.
    std::vector<std::vector<da::ModuleMetadataPtr>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (std::uint8_t n = 1; n <= 8; ++n)
                seen[static_cast<std::size_t>(t)].push_back(cache->getModuleMetadata(sha1Id(n)));
        });
    // The fake counts a load before it waits at the gate, so eight loads mean that all threads are
    // blocked. Each walks the modules in the same order, so all of them wait for module 1.
    vqtest::eventually([&] {
        std::lock_guard lock(storage->mutex);
        return storage->loads >= kThreads;
    });
    // Pins are counted by module, not by holder: eight threads make one.
    EXPECT_EQ(cache->pinnedCount(), 1u);  // all threads hold the first module pinned
    storage->openGate();
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(cache->entryCount(), 8u);
    EXPECT_EQ(cache->pinnedCount(), 0u);
    for (std::size_t n = 0; n < 8; ++n)
    {
        ASSERT_TRUE(seen[0][n]);
        // Index n holds module n + 1, which was stored with its own number as the file size.
        EXPECT_EQ(seen[0][n]->fileSize, n + 1);
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(seen[static_cast<std::size_t>(t)][n], seen[0][n]);  // one entry: the first insert won
    }
}

TEST(ModuleInfoCacheStatisticsText, NamesTheCountersInTheOrderOfTheLogLine)
{
    cloudutils::ModuleInfoCacheStatistics statistics;
    for (std::size_t i = 0; i < statistics.counters.size(); ++i)
        statistics.counters[i] = static_cast<std::uint32_t>(i + 1);
    EXPECT_EQ(cloudutils::moduleInfoCacheStatisticsText(statistics),
              "ModulesCache statistics: metadata misses: 1/2, flags misses: 8/9, RN 5/4/3, RN modules: 7/6 trims: 10");
}

TEST_F(ModuleInfoCacheTest, TheMinuteStepLogsAtDebugAndRestartsTheCounters)
{
    auto cache = makeCache(100);
    EXPECT_FALSE(cache->getModuleMetadata(sha1Id(3)));
    EXPECT_FALSE(cache->getModuleMetadata(sha1Id(3)));

    // At this level the debug line is left out, which separates taking the counters from writing
    // them.
    vqtest::RecordingReporter quiet(ReportingLevel::Info);
    cloudutils::logModuleInfoCacheStatistics(*cache, quiet);
    EXPECT_FALSE(quiet.contains("ModulesCache statistics"));
    // The counters were taken even though nothing was written.
    EXPECT_EQ(cache->getStatistics()[Stat::MetadataRequests], 0u);

    EXPECT_FALSE(cache->getModuleMetadata(sha1Id(4)));
    vqtest::RecordingReporter debug(ReportingLevel::Debug);
    cloudutils::logModuleInfoCacheStatistics(*cache, debug);
    // Only the lookup of module 4 is left to report: one request and one miss, since the earlier
    // two were taken by the quiet call.
    EXPECT_TRUE(debug.contains("ModulesCache statistics: metadata misses: 1/1, flags misses: 0/0"));
}

}  // namespace
