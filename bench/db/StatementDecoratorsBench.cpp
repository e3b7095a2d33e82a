#include <benchmark/benchmark.h>

#include "common/reporting/IReporting.h"
#include "common/utils/SystemTimeSource.h"
#include "db/decorators/DbThrottlingProvider.h"
#include "db/decorators/StatementsStatisticsCollector.h"
#include "db/decorators/StatementsStatisticsManager.h"

namespace
{

// Every statement execution of a per-thread connection adds one record.
void BM_StatisticsAddExecution(benchmark::State& state)
{
    utils::SystemTimeSource time;
    dbc::StatementsStatisticsCollector collector(time);
    std::int32_t id = 0;
    for (auto _ : state)
    {
        collector.addExecution(id, 1234);
        id = (id + 1) % 900;
    }
}
BENCHMARK(BM_StatisticsAddExecution);

// Throttling asks for every statement; most statements have no entry when it has just started.
void BM_ThrottlingLookup(benchmark::State& state)
{
    utils::SystemTimeSource time;
    dbc::StatementsStatisticsManager statistics(time);
    auto collector = statistics.getCollector(1);
    for (std::int32_t id = 3; id < 800; id += 2)
        collector->addExecution(id, 10'000);
    dbc::DbThrottlingProvider provider(DummyIReporting::instance(), &statistics, nullptr, time);
    provider.updateStatementsDuration();
    std::int32_t id = 3;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(provider.getDelays(id));
        id = id == 800 ? 3 : id + 1;
    }
}
BENCHMARK(BM_ThrottlingLookup);

// The report of the statistics task over a full set of statements.
void BM_StatisticsReport(benchmark::State& state)
{
    utils::SystemTimeSource time;
    dbc::StatementsStatisticsManager statistics(time);
    auto collector = statistics.getCollector(1);
    for (std::int32_t id = 0; id < 868; ++id)
        collector->addExecution(id, id * 100);
    for (auto _ : state)
    {
        collector->addExecution(5, 1);
        benchmark::DoNotOptimize(statistics.getTotalReport({true, 50, true, 90}));
    }
}
BENCHMARK(BM_StatisticsReport);

}  // namespace
