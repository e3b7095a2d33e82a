/*
 * Times two ways of holding uploaded bundles: saving a file to disk storage and removing it, and
 * adding a bundle to the machine pool and popping it. Each iteration pairs the addition with its
 * removal, so one iteration does not build on the bundles of the one before. The disk benchmark
 * works in a temporary directory of its own, which it deletes at the end.
 */
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "common/reporting/IReporting.h"
#include "common/utils/SystemTimeSource.h"
#include "common/utils/TextConversion.h"
#include "events/ingestion/EventsBundleDataDiskStorage.h"
#include "events/ingestion/MachineBundlesPool.h"

using events::EventsBundleDataDiskStorage;
using events::EventsUploadBundle;
using events::MachineBundlesPool;

namespace
{

std::filesystem::path makeTemporaryDirectory()
{
    // mkdtemp replaces the X characters in place, so it needs a writable string, and afterwards
    // pattern holds the name of the directory created.
    std::string pattern = (std::filesystem::temp_directory_path() / "vq-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp");
    return pattern;
}

// What admitting and then dropping one bundle costs on this disk, flushes included.
void BM_DiskSaveAndRemove(benchmark::State& state)
{
    const auto directory = makeTemporaryDirectory();
    {
        // This inner block destroys the storage before remove_all deletes the directory under it.
        utils::SystemTimeSource time;
        EventsBundleDataDiskStorage storage(directory, {{"UnprocessedEvents", true}}, DummyIReporting::instance(), true,
                                            time);
        const std::string body(static_cast<std::size_t>(state.range(0)), 'x');
        std::size_t i = 0;
        for (auto _ : state)
        {
            // The counter gives each iteration a new name, 0.pbd, then 1.pbd, so no save meets an
            // earlier file.
            const std::u16string name = u"pc/uuid/hour/" + utils::toWide(std::to_string(i++)) + u".pbd";
            storage.save(body, "UnprocessedEvents", name);
            storage.remove("UnprocessedEvents", name);
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    }
    std::filesystem::remove_all(directory);
}
BENCHMARK(BM_DiskSaveAndRemove)->Arg(4 << 10)->Arg(1 << 20);

void BM_PoolAddPop(benchmark::State& state)
{
    MachineBundlesPool pool;
    utils::SystemTimeSource time;
    const utils::MachineKey machine{u"pc", {}};
    const std::string body(64, 'x');
    for (auto _ : state)
    {
        // The bundle receives a pointer and a length, so body is declared outside the loop and
        // outlives every iteration.
        pool.addBundle(
            machine,
            {std::make_unique<EventsUploadBundle>(machine, nullptr, body.data(), body.size(), time.now()), nullptr},
            boost::uuids::uuid{});
        benchmark::DoNotOptimize(pool.popFrontBundle(machine));
    }
}
BENCHMARK(BM_PoolAddPop);

}  // namespace
