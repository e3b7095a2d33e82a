// Per-event costs on the upload path: the operation code of a stored row and the statistics count.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "events/model/DllLoadEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/TcpIpEvent.h"
#include "events/opcodes/GetOperationCodeVisitor.h"
#include "events/statistics/EventsStatistic.h"

using events::DllLoadEvent;
using events::EventPtr;
using events::EventsStatistic;
using events::FileIoReadWriteEvent;
using events::FileTarget;
using events::getOperationCode;
using events::ProcessEvent;
using events::ProcessInfo;
using events::TcpIpEvent;

namespace
{

// A mix like an upload: mostly file events, some network, process and module loads.
std::vector<EventPtr> uploadMix()
{
    // One process shared by the whole mix.
    const auto process = std::make_shared<ProcessInfo>();
    const utils::TimePoint time(utils::Ticks(133'000'000'000'000'000));
    std::vector<EventPtr> events;
    // Yields 96 events: 64 file events, 16 network events (each fourth i), and 8 process starts
    // and 8 module loads (each eighth i).
    for (int i = 0; i < 64; ++i)
    {
        // The events are built on the stack and only their clones are kept, so the vector holds
        // them as EventPtr.
        FileIoReadWriteEvent file(process, time + utils::Ticks(i));
        file.type = i % 2 ? 73 : 2;  // late and early in the file list
        events.push_back(file.clone());
        if (i % 4 == 0)
            events.push_back(TcpIpEvent(process, time, 12, u"").clone());
        if (i % 8 == 0)
        {
            ProcessEvent started(process, time);
            started.type = 40;
            events.push_back(started.clone());
            events.push_back(
                DllLoadEvent(process, time, 3, FileTarget{}, utils::UniqueModuleIdentifier{}, false).clone());
        }
    }
    return events;
}

// Each iteration goes through the whole mix, so the item count is iterations times 96 and the
// reported rate is per event.
void BM_GetOperationCode(benchmark::State& state)
{
    const auto events = uploadMix();
    for (auto _ : state)
        for (const auto& event : events)
            benchmark::DoNotOptimize(getOperationCode(*event));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(events.size()));
}
BENCHMARK(BM_GetOperationCode);

void BM_EventsStatisticConsume(benchmark::State& state)
{
    const auto events = uploadMix();
    // Lives across all iterations, so the counts keep adding up and, after the first pass, the
    // timing shows counting into a statistic that has already seen the same events.
    EventsStatistic statistic;
    for (auto _ : state)
        for (const auto& event : events)
            benchmark::DoNotOptimize(statistic.consume(*event));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(events.size()));
}
BENCHMARK(BM_EventsStatisticConsume);

}  // namespace
