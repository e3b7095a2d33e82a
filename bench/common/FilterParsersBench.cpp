// Parsing cost of "$filter" texts, which every filtered list request pays once.

#include "common/filters/FilterParsers.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

// One comparison, the baseline for the longer filters below.
void BM_AuditFilterSimple(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(filter_parsers::parseAuditFilter("ACTION EQ LOGIN"));
}
BENCHMARK(BM_AuditFilterSimple);

// Mixes a parenthesised OR inside ANDs, a timestamp with a zone offset and a quoted value. The
// text is built before the loop, so only parsing is timed.
void BM_AuditFilterCombined(benchmark::State& state)
{
    const std::string text = "(STATUS EQ SUCCESS OR STATUS EQ FAILURE) AND ACTION EQ REMOTECOMMAND AND "
                             "TIMESTAMP GE 2024-03-05T10:20:30+01:00 AND USER EQ \"ADMINISTRATOR\"";
    for (auto _ : state)
        benchmark::DoNotOptimize(filter_parsers::parseAuditFilter(text));
}
BENCHMARK(BM_AuditFilterCombined);

// An argument of n gives n + 1 comparisons: 10 makes a text of 14 + 10 * 31 = 324 bytes, 1000 one
// of 31014. Bytes per second that fall between the two would show a cost growing faster than the
// text.
void BM_IncidentFilterLongOrChain(benchmark::State& state)
{
    std::string text = "STATUS EQ OPEN";
    for (int i = 0; i < state.range(0); ++i)
        text += " OR STATUS EQ WAITING-FOR-INPUT";
    for (auto _ : state)
        benchmark::DoNotOptimize(filter_parsers::parseIncidentsFilter(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_IncidentFilterLongOrChain)->Arg(10)->Arg(1000);

}  // namespace
