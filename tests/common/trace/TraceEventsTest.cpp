/*
 * Checks the table of trace events and the path from trace calls to a sink. The table tests
 * compare identifiers, keywords and opcodes with fixed numbers. The writing tests install a
 * recording sink, switch groups on through the provider's enable callback, write events and then
 * compare what the sink received.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "common/trace/PeriodicTaskTraceWriter.h"
#include "common/trace/TraceEvents.h"

// Identifiers must follow one another within a row and be unique across the whole table.
TEST(TraceEvents, TableHoldsEveryTaskWithUniqueConsecutiveIdentifiers)
{
    const auto table = trace::allTaskEvents();
    EXPECT_EQ(table.size(), 249u);
    std::set<int> ids;
    std::size_t events = 0;
    std::map<trace::Group, int> perGroup;
    for (const auto& row : table)
    {
        ++perGroup[row.group];
        std::vector<int> own;
        // A negative identifier marks an event that the task does not have, so it is left out of
        // the checks.
        for (int id : {row.startId, row.secondStartId, row.stopId, row.infoId})
            if (id >= 0)
                own.push_back(id);
        std::sort(own.begin(), own.end());
        for (std::size_t i = 1; i < own.size(); ++i)
            EXPECT_EQ(own[i], own[i - 1] + 1) << row.name;
        // The insertion fails when another row already holds the identifier, and the message then
        // names the second owner.
        for (int id : own)
            EXPECT_TRUE(ids.insert(id).second) << row.name << " " << id;
        events += own.size();
    }
    EXPECT_EQ(events, 499u);
    // The four group counts add up to the table's 249 rows (11 + 55 + 10 + 173), so no row can
    // belong to a further group.
    EXPECT_EQ(perGroup[trace::Group::GeneralInfo], 11);
    EXPECT_EQ(perGroup[trace::Group::MySqlWriter], 55);
    EXPECT_EQ(perGroup[trace::Group::JGQuery], 10);
    EXPECT_EQ(perGroup[trace::Group::HttpREST], 173);
}

TEST(TraceEvents, KnownIdentifiers)
{
    using trace::Opcode;
    using trace::Task;
    // The first task takes 0, 1 and 2, so the next one starts at 3. The keyword is a single bit
    // that differs between the three groups sampled here.
    struct Case
    {
        Task task;
        Opcode opcode;
        int id;
        std::uint64_t keyword;
    } cases[] = {
        {Task::Agent_Performance, Opcode::Start, 0, 0x100000000000ULL},
        {Task::Agent_Performance, Opcode::Stop, 1, 0x100000000000ULL},
        {Task::Agent_Performance, Opcode::Info, 2, 0x100000000000ULL},
        {Task::PeriodicSchedulerTask, Opcode::Start, 3, 0x100000000000ULL},
        {Task::PeriodicSchedulerTask, Opcode::Info, 5, 0x100000000000ULL},
        {Task::MySql_saveProcessesFlags, Opcode::Start, 512, 0x400000000000ULL},
        {Task::MySql_saveProcessesFlags, Opcode::Stop, 513, 0x400000000000ULL},
        {Task::SrvPerf_FRONTEND_RULES_RESTORE_DEFAULT_STATE, Opcode::Start, 1047, 0x800000000000ULL},
        {Task::SrvPerf_FRONTEND_RULES_RESTORE_DEFAULT_STATE, Opcode::Stop, 1048, 0x800000000000ULL},
    };
    for (const auto& c : cases)
    {
        auto descriptor = trace::eventOf(c.task, c.opcode);
        // An ASSERT, because the lines below dereference the descriptor.
        ASSERT_TRUE(descriptor) << static_cast<int>(c.task);
        EXPECT_EQ(descriptor->id, c.id);
        EXPECT_EQ(descriptor->keyword, c.keyword);
        EXPECT_EQ(descriptor->task, static_cast<std::uint16_t>(c.task));
        EXPECT_EQ(descriptor->opcode, static_cast<std::uint8_t>(c.opcode));
        EXPECT_EQ(descriptor->level, 0);
    }
    // A task without the asked event gives an empty result. One task appears with both answers: it
    // has a start but no stop.
    EXPECT_FALSE(trace::eventOf(Task::MySql_GetInnoDbInfo, Opcode::Start));
    EXPECT_FALSE(trace::eventOf(Task::MySql_processCacheStatistics, Opcode::Stop));
    EXPECT_TRUE(trace::eventOf(Task::MySql_processCacheStatistics, Opcode::Start));
    EXPECT_FALSE(trace::eventOf(Task::NumberOfEventsInfo, Opcode::Start));
    EXPECT_STREQ(trace::findTaskEvents(Task::SrvPerf_FRONTEND_DASHBOARD_MODULES_COUNT_BY_STAUTS)->name,
                 "SrvPerf_FRONTEND_DASHBOARD_MODULES_COUNT_BY_STAUTS");
}

TEST(TraceEvents, ScopedTraceWritesStartAndStopOfEnabledGroupsOnly)
{
    platform::RecordingTraceSink sink;
    // The earlier sink is kept and put back at the end, since the local one dies with the test.
    auto* previous = platform::setTraceSink(&sink);
    platform::TraceProviderGuard guard;
    // The second argument switches tracing on (1) or off (0), and the mask enables just the group
    // of the scheduler task.
    platform::traceEnableCallback(nullptr, 1, 0, 0x100000000000ULL, 0, nullptr, nullptr);
    {
        // Scopes end in reverse order, so the query closes before the run. The query's group is
        // not enabled and leaves no trace; the info event falls between the run's start and stop.
        trace::ScopedTrace run(trace::Task::PeriodicSchedulerTask);
        trace::ScopedTrace query(trace::Task::JG_buildQuery);
        trace::writeInfo(trace::Task::PeriodicSchedulerTask, {std::string("SyncConfiguration")});
    }
    // Tracing goes off after the scopes have ended, so the stop is still recorded, while the start
    // written next is not.
    platform::traceEnableCallback(nullptr, 0, 0, 0, 0, nullptr, nullptr);
    trace::writeStart(trace::Task::PeriodicSchedulerTask);
    platform::setTraceSink(previous);

    const auto events = sink.events();
    // Six events are attempted: start and stop of both scopes, the info and the late start. The
    // query's two and the late one drop out, which leaves 3. They arrive as 3, 5, 4, because the
    // info is written before the stop.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].descriptor.id, 3);
    EXPECT_EQ(events[1].descriptor.id, 5);
    EXPECT_EQ(std::get<std::string>(events[1].fields.at(0)), "SyncConfiguration");
    EXPECT_EQ(events[2].descriptor.id, 4);
}

TEST(TraceEvents, PeriodicTaskRunsAreTracedWithTheTaskName)
{
    platform::RecordingTraceSink sink;
    auto* previous = platform::setTraceSink(&sink);
    platform::TraceProviderGuard guard;
    trace::PeriodicTaskTraceWriter writer;
    // Nothing is enabled yet, so the writer must answer false; it has to follow the provider's
    // state as it changes.
    EXPECT_FALSE(writer.taskRunsEnabled());
    platform::traceEnableCallback(nullptr, 1, 0, 0x100000000000ULL, 0, nullptr, nullptr);
    EXPECT_TRUE(writer.taskRunsEnabled());
    writer.taskRunStarted("SyncConfiguration");
    writer.taskRunStopped();
    platform::traceEnableCallback(nullptr, 0, 0, 0, 0, nullptr, nullptr);
    platform::setTraceSink(previous);

    const auto events = sink.events();
    // Two calls give three events: starting a run writes a start and then an info that carries the
    // task's name, and stopping adds the last.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].descriptor.opcode, 1);
    EXPECT_EQ(events[1].descriptor.opcode, 0);
    EXPECT_EQ(std::get<std::string>(events[1].fields.at(0)), "SyncConfiguration");
    EXPECT_EQ(events[2].descriptor.opcode, 2);
}
