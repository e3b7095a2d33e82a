// Building stored paths from their two UTF-8 parts: runs for every path the event reader and writer
// handle, so the common short path should cost little more than the path's own allocation.

#include "events/storage/PrefixedPathConversion.h"

#include <benchmark/benchmark.h>

#include <string>

using events::prefixedPathFromUtf8Parts;

namespace
{

void BM_PrefixedPathShort(benchmark::State& state)
{
    const std::string first = "\\Windows\\System32\\";
    const std::string second = "WindowsPowerShell\\v1.0\\powershell.exe";
    for (auto _ : state)
        benchmark::DoNotOptimize(prefixedPathFromUtf8Parts(1, first, second));
}
BENCHMARK(BM_PrefixedPathShort);

void BM_PrefixedPathLong(benchmark::State& state)
{
    const std::string first(700, 'd');
    const std::string second = "\\file.bin";
    for (auto _ : state)
        benchmark::DoNotOptimize(prefixedPathFromUtf8Parts(1, first, second));
}
BENCHMARK(BM_PrefixedPathLong);

}  // namespace
