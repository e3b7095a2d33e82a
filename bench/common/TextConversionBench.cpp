#include <benchmark/benchmark.h>

#include <string>

#include "common/identifiers/MachineKey.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"

// Event ingestion converts every path and command line between UTF-16 and UTF-8, and keys
// per-machine state by MachineKey; these are the conversions on that path.

namespace
{

const std::u16string kPath =
    u"C:\\Program Files\\Vendor Product\\bin\\service-host.exe --config \"C:\\ProgramData\\Vendor\\\u00e9t\u00e9.ini\"";

void toUtf8Path(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(utils::toUtf8(kPath));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPath.size() * 2));
}
BENCHMARK(toUtf8Path);

void toWidePath(benchmark::State& state)
{
    const std::string utf8 = utils::toUtf8(kPath);
    for (auto _ : state)
        benchmark::DoNotOptimize(utils::toWide(utf8));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * utf8.size()));
}
BENCHMARK(toWidePath);

void parseMachineKey(benchmark::State& state)
{
    const std::u16string text = u"WORKSTATION-0042:0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b";
    for (auto _ : state)
    {
        const utils::MachineKey key(utils::MachineKey::parse(text, u':'));
        benchmark::DoNotOptimize(utils::MachineKey::hash(key));
    }
}
BENCHMARK(parseMachineKey);

}  // namespace
