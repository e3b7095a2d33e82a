/*
 * Checks how events become counters, a time window and a line of report text in EventsStatistic,
 * and how such runs are merged into long-lived totals by EventsStatisticMultithreaded. Most tests
 * feed sample events to consume() and compare the counter array, the time window or the formatted
 * text. The multithreaded tests put a fake store, a fake clock and a recording reporter around the
 * totals, so that periods, failed writes and error messages can be produced at will. In both
 * classes state builds up from call to call, so the order of calls within a test matters.
 */
#include "events/statistics/EventsStatistic.h"
#include "events/statistics/EventsStatisticMultithreaded.h"
#include "events/statistics/IServerPerformanceStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <stdexcept>
#include <thread>

#include "db/SQLException.h"
#include "events/model/EventSamples.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/ScopedTimeZone.h"

using events::DnsResolveEvent;
using events::EventsCounter;
using events::EventsCounters;
using events::EventsStatistic;
using events::EventsStatisticMultithreaded;
using events::FileTarget;
using events::IServerPerformanceStore;
using events::KillProcessEvent;
using events::MetadataEvent;
using events::OutboundTrafficEvent;
using events::ProcessEvent;
using events::ProcessInfo;
using events::RepunetEvent;
using events::TcpIpEvent;
using events::TriggeredRule;
using enum events::EventsCounter;

namespace
{

// Scales whole seconds since 1970 to ticks. Tests that need a fraction of a second add ticks by
// hand, as 5'000'000 ticks make half a second.
utils::TimePoint atSeconds(std::int64_t seconds)
{
    return utils::TimePoint(utils::Ticks(seconds * utils::kTicksPerSecond));
}

// Local times in the texts: a zone with a half-hour offset shows that local time is used.
class LocalZone : public ::testing::Test
{
private:
    // Held by the fixture, so the zone is set before the test body runs. The offset is +05:30,
    // which turns 00:00:00 UTC into 05:30:00.
    vqtest::ScopedTimeZone m_zone{"Asia/Kolkata"};
};

// Builds the counter part of the report for a statistic that has counted nothing. It walks the
// enum from 0, so the report must list the counters in enum order.
std::string zeroCounters()
{
    std::string text;
    for (std::size_t i = 0; i < EventsCounter_Max; ++i)
        text += ", " + std::string(EventsStatistic::counterName(i)) + ":, 0";
    return text;
}

TEST(EventsStatisticTest, EveryClassCountsWhereItBelongs)
{
    // Slot of every sample class -> the counter it must raise; absent slots are not counted.
    const std::map<int, EventsCounter> expected = {
        {2, EventsCounter_Process},
        {3, EventsCounter_OpenProcess},
        {4, EventsCounter_Registry},
        {5, EventsCounter_File},
        {6, EventsCounter_File},
        {7, EventsCounter_File},
        {8, EventsCounter_File},
        {9, EventsCounter_Tcp},
        {10, EventsCounter_Tcp},
        {11, EventsCounter_Http},
        {12, EventsCounter_Traffic},
        {13, EventsCounter_Metadata},
        {14, EventsCounter_Repunet},
        {15, EventsCounter_Alarm},
        {16, EventsCounter_Alarm},
        {17, EventsCounter_Alarm},
        {18, EventsCounter_Alarm},
        {19, EventsCounter_Alarm},
        {20, EventsCounter_Alarm},
        {21, EventsCounter_Info},
        {22, EventsCounter_Dll},
        {23, EventsCounter_OriginUrl},
        {24, EventsCounter_ModuleDrop},
        {30, EventsCounter_Dns},
        {31, EventsCounter_UserActivity},
        {32, EventsCounter_UserActivity},
        {33, EventsCounter_UserActivity},
        {34, EventsCounter_UserActivity},
        {35, EventsCounter_AmsiTrigger},
        {38, EventsCounter_Wmi},
        {39, EventsCounter_Wmi},
        {41, EventsCounter_Wmi},
        {44, EventsCounter_CodeInjection},
        {50, EventsCounter_LoadUnloadDriver},
        {51, EventsCounter_File},
        {52, EventsCounter_SystemApiCall},
        {57, EventsCounter_MultipleFilesChanged},
        {66, EventsCounter_Other},
        {67, EventsCounter_Other},
        {68, EventsCounter_Other},
        {69, EventsCounter_Other},
        {71, EventsCounter_Other},
        {72, EventsCounter_Other},
    };
    // A new statistic for every sample keeps repeat detection and sums from carrying over from one
    // slot to the next.
    for (auto& [slot, event] : eventsamples::oneOfEachClass(std::make_shared<ProcessInfo>()))
    {
        EventsStatistic statistic;
        const auto it = expected.find(slot);
        EXPECT_EQ(statistic.consume(*event), it != expected.end()) << "slot " << slot;
        // Starts as all zeros. Comparing the whole array below also fails when a class raises a
        // counter it should leave alone, and an uncounted class must leave even Total at 0.
        EventsCounters want{};
        if (it != expected.end())
        {
            want[EventsCounter_Total] = 1;
            want[it->second] = 1;
            if (slot == 9)  // the sample is a connect
                want[EventsCounter_Connection] = 1;
        }
        EXPECT_EQ(statistic.counters(), want) << "slot " << slot;
    }
}

// Traffic adds up on every event, even when the same object comes twice, while metadata and
// reputation count once per module.
TEST(EventsStatisticTest, TrafficAddsSizeAndIntervalAndRepeatsAreCountedOnce)
{
    EventsStatistic statistic;
    OutboundTrafficEvent traffic(nullptr, atSeconds(10));
    traffic.dataSize = 1000;
    traffic.duration = 7;
    EXPECT_TRUE(statistic.consume(traffic));
    EXPECT_TRUE(statistic.consume(traffic));

    // Both metadata events share this module. The second one differs in its time alone, so it is
    // refused as a repeat and adds nothing to Total.
    auto metadata = da::makeSharedModuleMetadata(da::ModuleMetadata(utils::UniqueModuleIdentifier{}));
    MetadataEvent first(atSeconds(11), metadata, FileTarget{}, 1);
    MetadataEvent second(atSeconds(12), metadata, FileTarget{}, 1);
    EXPECT_TRUE(statistic.consume(first));
    EXPECT_FALSE(statistic.consume(second));

    utils::UniqueModuleIdentifier module;
    module.sha1 = utils::UniqueModuleIdentifier::Sha1Digest{1};
    RepunetEvent repunet(atSeconds(13), module, nullptr);
    EXPECT_TRUE(statistic.consume(repunet));
    EXPECT_FALSE(statistic.consume(repunet));
    // Types 10 and 15 both count as Tcp, but just the accept (15) also raises Connection, which is
    // why Connection ends at 1 and Tcp at 2.
    TcpIpEvent send(nullptr, atSeconds(14), 10, u"");
    TcpIpEvent accept(nullptr, atSeconds(15), 15, u"");
    EXPECT_TRUE(statistic.consume(send));
    EXPECT_TRUE(statistic.consume(accept));

    const EventsCounters& c = statistic.counters();
    EXPECT_EQ(c[EventsCounter_Traffic], 2u);
    EXPECT_EQ(c[EventsCounter_TrafficSize], 2000u);
    // The duration is summed like the size: 7 + 7 = 14, next to 1000 + 1000 = 2000.
    EXPECT_EQ(c[EventsCounter_TrafficInterval], 14u);
    EXPECT_EQ(c[EventsCounter_Metadata], 1u);
    EXPECT_EQ(c[EventsCounter_Repunet], 1u);
    EXPECT_EQ(c[EventsCounter_Tcp], 2u);
    EXPECT_EQ(c[EventsCounter_Connection], 1u);
    // Two traffic, one metadata, one reputation and two TCP events make 6. The two refused repeats
    // are not in it, and Connection is an extra mark on an event already counted.
    EXPECT_EQ(c[EventsCounter_Total], 6u);
    EXPECT_EQ(statistic.minTimestamp(), 10 * utils::kTicksPerSecond);
    EXPECT_EQ(statistic.maxTimestamp(), 15 * utils::kTicksPerSecond);
}

// flush() ends the time window but keeps the counters. The window is reset by the next consume(),
// whatever that call returns.
TEST(EventsStatisticTest, FlushRestartsTheTimeWindowOnly)
{
    EventsStatistic statistic;
    ProcessEvent early(nullptr, atSeconds(100));
    ProcessEvent late(nullptr, atSeconds(200));
    statistic.consume(early);
    statistic.consume(late);
    statistic.flush();

    // An uncounted event still restarts the window, and leaves it empty.
    KillProcessEvent kill(nullptr, atSeconds(300), TriggeredRule{});
    EXPECT_FALSE(statistic.consume(kill));
    // The empty window holds the opposite extremes, so the first counted event replaces both ends.
    // The refused event's own time, 300 s, must not get in.
    EXPECT_EQ(statistic.minTimestamp(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(statistic.maxTimestamp(), std::numeric_limits<std::int64_t>::min());

    // 150 s lies between the two times used before the flush. With the old window still in place
    // the ends would stay at 100 and 200, so this value proves the restart.
    ProcessEvent next(nullptr, atSeconds(150));
    EXPECT_TRUE(statistic.consume(next));
    EXPECT_EQ(statistic.minTimestamp(), 150 * utils::kTicksPerSecond);
    EXPECT_EQ(statistic.maxTimestamp(), 150 * utils::kTicksPerSecond);
    // Two events before the flush and one after it.
    EXPECT_EQ(statistic.counters()[EventsCounter_Process], 3u);
    EXPECT_EQ(statistic.counters()[EventsCounter_Total], 3u);
}

using EventsStatisticTextTest = LocalZone;

// With no events the window still holds its extreme start values. The report must show time 0 for
// both ends instead, and a rate of 0.000 without dividing by the empty duration.
TEST_F(EventsStatisticTextTest, EmptyStatisticShowsTheEpochInLocalTime)
{
    EventsStatistic statistic;
    EXPECT_EQ(statistic.formatStatistics(atSeconds(1'700'000'000)),
              "Events Statistics, From:, 1970-01-01 05:30:00, To:, 1970-01-01 05:30:00, Duration (s):, 0, "
              "Events Per Second:, 0.000" +
                  zeroCounters());
}

TEST_F(EventsStatisticTextTest, RateAndFutureTimestamp)
{
    EventsStatistic statistic;
    ProcessEvent first(nullptr, atSeconds(1'700'000'000));
    // Half a second past the twelfth second, to tell the shown duration from the one used for the
    // rate.
    ProcessEvent last(nullptr, utils::TimePoint(utils::Ticks(1'700'000'012 * utils::kTicksPerSecond + 5'000'000)));
    DnsResolveEvent dns(nullptr, atSeconds(1'700'000'001));
    statistic.consume(first);
    statistic.consume(last);
    // Consumed last although its time lies inside the window, so the ends must come from the
    // smallest and largest time and not from the order of arrival.
    statistic.consume(dns);
    // 3 events over 12 500 ms.
    const std::string text = statistic.formatStatistics(atSeconds(1'700'000'000));
    // The duration is cut to 12 whole seconds, but the rate uses milliseconds: 3 / 12.5 = 0.240,
    // where 3 / 12 would give 0.250.
    EXPECT_EQ(text.substr(0, text.find(", Total")),
              "Events Statistics, From:, 2023-11-15 03:43:20, To:, 2023-11-15 03:43:32, Duration (s):, 12, "
              "Events Per Second:, 0.240");
    EXPECT_NE(text.find(", Total:, 3, File:, 0, Registry:, 0, Tcp:, 0, Http:, 0, Dns:, 1, Process:, 2,"),
              std::string::npos);
    // The latest event is 12.5 s ahead of the time passed to formatStatistics(), and is still not
    // reported as invalid.
    EXPECT_EQ(text.find("invalid"), std::string::npos);

    ProcessEvent future(nullptr, atSeconds(1'800'000'000));
    statistic.consume(future);
    const std::string withFuture = statistic.formatStatistics(atSeconds(1'700'000'000));
    // The notice comes after the last counter. Its time is in UTC, unlike From and To:
    // 1'800'000'000 is 08:00:00 UTC, which would be 13:30:00 in the test's zone.
    EXPECT_TRUE(withFuture.ends_with(", Other:, 0, Encountered invalid event timestamp: 2027-01-15 08:00:00"))
        << withFuture;
}

// Keeps everything in memory. The vector has no lock, so the concurrent test depends on the totals
// letting one thread at a time reach the store.
class FakeStore : public IServerPerformanceStore
{
public:
    std::optional<EventsCounters> getServerPerformanceInfo() override { return stored; }
    // Records the counters before answering, so a write that is made to fail still shows up in the
    // number of attempts.
    bool storeServerPerformanceInfo(const EventsCounters& counters) override
    {
        writes.push_back(counters);
        return storeResult;
    }

    // Holds zero counters by default, which is a successful read. An empty optional stands for a
    // read that failed.
    std::optional<EventsCounters> stored = EventsCounters{};
    std::vector<EventsCounters> writes;
    bool storeResult = true;
};

// create() needs the stored counters as its starting point. When they can't be read it reports an
// error and returns null, so totals never start from zero by accident.
TEST(EventsStatisticMultithreadedTest, CreationFailsWithoutStoredCounters)
{
    vqtest::RecordingReporter reporter;
    vqtest::FakeTimeSource time;
    FakeStore store;
    store.stored.reset();
    EXPECT_EQ(EventsStatisticMultithreaded::create(reporter, store, std::chrono::seconds(60), time), nullptr);
    EXPECT_TRUE(reporter.contains("Cannot read server performance information from database"));
}

TEST(EventsStatisticMultithreadedTest, MergesOntoStoredCountersAndGivesPercentages)
{
    vqtest::RecordingReporter reporter;
    vqtest::FakeTimeSource time;
    FakeStore store;
    (*store.stored)[EventsCounter_Total] = 2;
    (*store.stored)[EventsCounter_File] = 1;
    (*store.stored)[EventsCounter_Execution] = 5;  // kept as loaded
    auto totals = EventsStatisticMultithreaded::create(reporter, store, std::chrono::seconds(60), time);
    ASSERT_NE(totals, nullptr);
    // Percentages are relative to Total, so Total itself gives 100 as soon as it is not 0: here 2
    // of 2.
    EXPECT_EQ(totals->getCounters(true)[EventsCounter_Total], 100u);

    EventsStatistic run;
    ProcessEvent process(nullptr, atSeconds(5));
    run.consume(process);
    totals->merge(run);

    // The merge adds to what was loaded: Total 2 + 1 = 3, Process 0 + 1 = 1, and File keeps its
    // stored 1.
    const EventsCounters counts = totals->getCounters(false);
    EXPECT_EQ(counts[EventsCounter_Total], 3u);
    EXPECT_EQ(counts[EventsCounter_File], 1u);
    EXPECT_EQ(counts[EventsCounter_Process], 1u);
    EXPECT_EQ(counts[EventsCounter_Execution], 5u);
    const EventsCounters percent = totals->getCounters(true);
    EXPECT_EQ(percent[EventsCounter_Total], 100u);
    // Integer division drops the fraction: 1 * 100 / 3 = 33. A counter larger than Total goes past
    // 100, as Execution does with 5 * 100 / 3 = 166.
    EXPECT_EQ(percent[EventsCounter_File], 33u);
    EXPECT_EQ(percent[EventsCounter_Execution], 166u);

    FakeStore empty;
    // This constructor takes the starting counters directly and needs no read. With Total at 0
    // every percentage must come out as 0 instead of dividing by zero.
    EventsStatisticMultithreaded none(reporter, empty, EventsCounters{}, std::chrono::seconds(60), time);
    EXPECT_EQ(none.getCounters(true), EventsCounters{});
}

// The period must be exceeded, not just reached: 60 s after the first write nothing happens, at 61
// s the next write is due.
TEST(EventsStatisticMultithreadedTest, StoresOncePerPeriodAndSurvivesFailures)
{
    vqtest::RecordingReporter reporter;
    FakeStore store;
    vqtest::FakeTimeSource time(atSeconds(1000));
    EventsStatisticMultithreaded totals(reporter, store, EventsCounters{}, std::chrono::seconds(60), time);
    totals.storeIfDue();  // first call stores at once
    EXPECT_EQ(store.writes.size(), 1u);
    time.advance(std::chrono::seconds(60));  // not later than the period
    totals.storeIfDue();
    EXPECT_EQ(store.writes.size(), 1u);

    time.advance(std::chrono::seconds(1));
    store.storeResult = false;
    totals.storeIfDue();
    EXPECT_EQ(store.writes.size(), 2u);
    EXPECT_TRUE(reporter.contains("Cannot store server performance information in database"));

    // The failed write still used up the period.
    time.advance(std::chrono::seconds(30));
    // Now 30 s after the failed attempt and 91 s after the last good write. A period counted from
    // the last success would store here.
    totals.storeIfDue();
    EXPECT_EQ(store.writes.size(), 2u);
}

}  // namespace

namespace
{

// Upload threads merge and try to store at once: no count is lost and one thread per period stores.
TEST(EventsStatisticMultithreadedTest, ConcurrentMergesAndStores)
{
    vqtest::RecordingReporter reporter;
    FakeStore store;
    vqtest::FakeTimeSource time(atSeconds(5000));
    EventsStatisticMultithreaded totals(reporter, store, EventsCounters{}, std::chrono::seconds(60), time);
    // One finished run is shared by all threads and merged again and again, so merge() must leave
    // it unchanged.
    EventsStatistic run;
    ProcessEvent process(nullptr, atSeconds(1));
    run.consume(process);

    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
            {
                totals.merge(run);
                // The fake clock stands still, so after the first store no later call is due and
                // the store sees a single write.
                totals.storeIfDue();
            }
        });
    for (auto& thread : threads)
        thread.join();

    // 8 threads with 500 merges of one event each give 4000. A lost update would make it less.
    EXPECT_EQ(totals.getCounters(false)[EventsCounter_Total], 4000u);
    EXPECT_EQ(totals.getCounters(false)[EventsCounter_Process], 4000u);
    EXPECT_EQ(store.writes.size(), 1u);
}

}  // namespace
