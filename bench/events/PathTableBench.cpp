// Path lookups in a bundle's path table: the reader resolves a path id for nearly every record, and a
// bundle may name the end of a chain as long as its table in each of them.

#include "events/schema/PathTable.h"
#include "events/schema/StringTable.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace
{

constexpr std::uint32_t kChain = 50'000;

// A chain of kChain entries whose texts are all empty (failed conversions) or all one unit long.
bundle::PathTable chain(const bundle::StringTable& strings, std::uint32_t stringId)
{
    bundle::PathTable paths;
    paths.add(3, stringId, strings);
    for (std::uint32_t i = 1; i < kChain; ++i)
        paths.add(64 + i - 1, stringId, strings);
    return paths;
}

bundle::StringTable chainStrings()
{
    bundle::StringTable strings;
    strings.add(std::string("\0", 1));
    strings.add("x");
    strings.add("\\Windows");
    strings.add("\\System32");
    strings.add("\\cmd.exe");
    return strings;
}

void BM_PathLookupTypical(benchmark::State& state)
{
    const bundle::StringTable strings = chainStrings();
    bundle::PathTable paths;
    paths.add(5, 3, strings);
    paths.add(64, 4, strings);
    paths.add(65, 5, strings);
    for (auto _ : state)
        benchmark::DoNotOptimize(paths.resolve(66, strings));
}
BENCHMARK(BM_PathLookupTypical);

void BM_PathLookupEndOfEmptyChain(benchmark::State& state)
{
    const bundle::StringTable strings = chainStrings();
    const bundle::PathTable paths = chain(strings, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(paths.resolve(64 + kChain - 1, strings));
}
BENCHMARK(BM_PathLookupEndOfEmptyChain);

void BM_PathLookupEndOfTooLongChain(benchmark::State& state)
{
    const bundle::StringTable strings = chainStrings();
    const bundle::PathTable paths = chain(strings, 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(paths.resolve(64 + kChain - 1, strings));
}
BENCHMARK(BM_PathLookupEndOfTooLongChain);

void BM_PathLookupLongestText(benchmark::State& state)
{
    const bundle::StringTable strings = chainStrings();
    const bundle::PathTable paths = chain(strings, 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(paths.resolve(64 + bundle::PathTable::kMaxPathUnits - 1, strings));
}
BENCHMARK(BM_PathLookupLongestText);

}  // namespace
