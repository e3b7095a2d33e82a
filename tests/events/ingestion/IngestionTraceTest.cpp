/*
 * Checks which trace events the ingestion code writes, and with which ids and fields. The fixture
 * registers the trace provider, puts a recording sink in place of the current one and plays the
 * part of the tracing system by calling the enable callback itself. Tests switch event groups on
 * through enable(), run a step or a metrics call, and read back what the sink collected. Provider,
 * sink and enabled groups are global state, so TearDown undoes all three.
 */
#include "events/ingestion/IngestionTrace.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "events/ingestion/IngestionMetrics.h"
#include "events/ingestion/ProcessingRun.h"
#include "events/statistics/EventsStatistic.h"
#include "platform/TraceProvider.h"
#include "support/FakePerformanceStatsData.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"

using events::IngestionTrace;

namespace ingestion_trace_test
{

// This is bit 44. The first test also enables bit 46 (0x400000000000), which shares no bit with it
// and so must let nothing through.
constexpr std::uint64_t kGeneralKeyword = 0x100000000000ULL;

class IngestionTraceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::registerTraceProvider();
        // The sink that was active is kept so that TearDown can put it back; the recording sink
        // dies with the fixture.
        previous = platform::setTraceSink(&sink);
    }
    void TearDown() override
    {
        platform::setTraceSink(previous);
        // A zero second argument switches tracing off, where enable() passes 1. Without it the
        // groups enabled here would carry over into the next test, and the first test relies on
        // starting with none.
        platform::traceEnableCallback(nullptr, 0, 0, 0, 0, nullptr, nullptr);
        platform::unregisterTraceProvider();
    }
    static void enable(std::uint64_t keywords)
    {
        platform::traceEnableCallback(nullptr, 1, 0, keywords, 0, nullptr, nullptr);
    }

    platform::RecordingTraceSink sink;
    platform::ITraceSink* previous = nullptr;
};

TEST_F(IngestionTraceTest, StepsWriteTheirBeginAndEndEventsOnlyWhileTheGeneralGroupIsEnabled)
{
    {
        // Both ends of the scope run while no group is enabled, so neither may be recorded.
        IngestionTrace::Scope scope(IngestionTrace::Step::FirstPass);
    }
    IngestionTrace::eventRate(5);
    enable(0x400000000000ULL);  // another group only
    IngestionTrace::begin(IngestionTrace::Step::SecondPass);
    EXPECT_TRUE(sink.events().empty());

    enable(kGeneralKeyword);
    struct Expected
    {
        std::uint16_t id;
        std::uint8_t opcode;
        std::uint16_t task;
    };
    // Each step gives two rows, begin with opcode 1 and end with opcode 2, under one task. The
    // rows follow the order of the steps in the loop below: FirstPass comes third and gives ids 19
    // and 20.
    const std::vector<Expected> expected = {{11, 1, 11}, {12, 2, 11}, {17, 1, 13}, {18, 2, 13},
                                            {19, 1, 14}, {20, 2, 14}, {21, 1, 15}, {22, 2, 15}};
    for (IngestionTrace::Step step :
         {IngestionTrace::Step::ScheduleEventsUpload, IngestionTrace::Step::ProcessQueuedBundles,
          IngestionTrace::Step::FirstPass, IngestionTrace::Step::SecondPass})
    {
        // The scope closes at the end of each turn, which puts a step's end event directly after
        // its begin event.
        IngestionTrace::Scope scope(step);
    }
    const auto events = sink.events();
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].descriptor.id, expected[i].id);
        EXPECT_EQ(events[i].descriptor.opcode, expected[i].opcode);
        EXPECT_EQ(events[i].descriptor.task, expected[i].task);
        EXPECT_EQ(events[i].descriptor.level, 0);
        EXPECT_EQ(events[i].descriptor.keyword, kGeneralKeyword);
        EXPECT_TRUE(events[i].fields.empty());
    }
}

TEST_F(IngestionTraceTest, TheCycleWritesEveryCounterAndTheMeasurementItsRate)
{
    enable(kGeneralKeyword);
    const auto statistics = std::make_shared<vqtest::FakePerformanceStatsData>();
    vqtest::RecordingReporter reporter;
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks(17'000'000'000'000'000))};
    events::IngestionMetrics metrics(
        reporter, [statistics] { return statistics; }, time, nullptr, false, nullptr);

    events::ProcessingRun run;
    run.machineName = "pc1";
    run.eventCounts.counters()[events::EventsCounter_Total] = 120;
    metrics.reportCycle(run);
    auto written = sink.events();
    // One event is written per counter, so counters left at zero are reported too.
    ASSERT_EQ(written.size(), run.eventCounts.counters().size());
    EXPECT_EQ(written[0].descriptor.id, 23);
    EXPECT_EQ(written[0].descriptor.task, 16);
    ASSERT_EQ(written[0].fields.size(), 2u);
    EXPECT_EQ(std::get<std::string>(written[0].fields[0]), "Total");
    EXPECT_EQ(std::get<std::uint32_t>(written[0].fields[1]), 120u);
    EXPECT_EQ(std::get<std::string>(written.back().fields[0]),
              std::string(events::EventsStatistic::counterName(written.size() - 1)));

    // Drops the cycle's events, so that the single event expected next can come only from
    // measure().
    sink.clear();
    // A second is 10,000,000 ticks here, so the clock moves by 60 s and the 120 events counted
    // above give a rate of 2.
    time.advance(utils::Ticks(60 * 10'000'000LL));
    metrics.measure();
    written = sink.events();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].descriptor.id, 10);
    EXPECT_EQ(written[0].descriptor.opcode, 0);
    EXPECT_EQ(written[0].descriptor.task, 10);
    EXPECT_EQ(std::get<std::uint64_t>(written[0].fields[0]), 2u);  // 120 events in 60 s
}

TEST_F(IngestionTraceTest, AnUnnamedCounterIsWrittenAsNull)
{
    enable(kGeneralKeyword);
    IngestionTrace::eventsTypeCounter("", 3);
    const auto written = sink.events();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(std::get<std::string>(written[0].fields[0]), "NULL");
}

}  // namespace ingestion_trace_test
