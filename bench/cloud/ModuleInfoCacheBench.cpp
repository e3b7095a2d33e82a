// Lookups of the module information cache: hits from one and from several threads, and the misses that
// go to the storage and drive eviction.
#include <benchmark/benchmark.h>

#include <memory>

#include "cloud/modinfo/ModuleInfoCache.h"
#include "common/utils/SystemTimeSource.h"

namespace
{

// A storage that knows every module and answers at once.
class InstantStorage : public cloudutils::IModuleInfoStorage
{
public:
    // Updates are dropped, so nothing the cache writes back can change what later loads return.
    void updateModuleMetadata(const utils::UniqueModuleIdentifier&, const da::ModuleMetadata&, std::int64_t) override {}
    // Every id is found, with a record built from the id alone and a fixed file size of 4096, so a
    // lookup that gets this far never ends as an unknown module.
    std::optional<cloudutils::ModuleInfo> loadModuleInfo(const utils::UniqueModuleIdentifier& id) override
    {
        cloudutils::ModuleInfo info{da::ModuleMetadata(id)};
        info.metadata.fileSize = 4096;
        return info;
    }
    std::vector<cloudutils::ModuleInfo> loadModuleInfos(const std::vector<utils::UniqueModuleIdentifier>&) override
    {
        // Empty whatever ids are passed; the benchmarks ask for one module at a time.
        return {};
    }
    void updateModuleCloudInfo(const utils::UniqueModuleIdentifier&, const cloudutils::RepunetRecord&, bool,
                               std::int64_t) override
    {
    }
    void getModulesWithStaleRepunetInfo(std::unordered_set<utils::UniqueModuleIdentifier>&) override {}
    std::vector<std::int32_t> loadSafeFlagTargets(const utils::UniqueModuleIdentifier&) override { return {}; }
    void onModulesSafeFlagsSet(const std::vector<cloudutils::ModuleSafeFlag>&) override {}
    bool reservedQuery8(const utils::UniqueModuleIdentifier&) override { return false; }
    void onModulesSafeFlagsCleared() override {}
    void reservedHook10() override {}
    std::optional<da::ModuleTagSet> getModuleTags(const utils::UniqueModuleIdentifier&) override
    {
        return std::nullopt;
    }
    void reservedHook12(const utils::UniqueModuleIdentifier&) override {}
    bool reservedQuery13(const utils::UniqueModuleIdentifier&) override { return false; }
    void reportRepunetFailure() override {}
    void reservedHook15() override {}
};

// Puts n low byte first into the first four digest bytes and leaves the rest zero, so different
// numbers give different modules: 1000 is 0x3E8 and starts the digest with E8 03 00 00.
utils::UniqueModuleIdentifier moduleNumber(std::uint32_t n)
{
    utils::UniqueModuleIdentifier::Sha1Digest digest{};
    for (int i = 0; i < 4; ++i)
        digest[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
    return utils::UniqueModuleIdentifier(digest, std::nullopt);
}

// Built on the first call and kept for the whole process; C++ makes that first call safe when
// several threads arrive together. The time source is declared before the cache, so it is
// destroyed after it.
cloudutils::ModuleInfoCache& sharedCache()
{
    static utils::SystemTimeSource time;
    static cloudutils::ModuleInfoCache cache(10000, std::make_shared<InstantStorage>(), nullptr,
                                             cloudutils::ModuleInfoCache::Clock::of(time));
    return cache;
}

// Each thread cycles through the same 1000 modules, far fewer than the 10000 given to the cache.
// Only the first round has to load them.
void BM_ModuleInfoCacheHits(benchmark::State& state)
{
    auto& cache = sharedCache();
    std::uint32_t n = static_cast<std::uint32_t>(state.thread_index()) * 1000;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.getModuleMetadata(moduleNumber(n++ % 1000)));
}
// The four-thread run uses the same cache object, so it can start with entries left by the
// single-thread run.
BENCHMARK(BM_ModuleInfoCacheHits)->Threads(1)->Threads(4);

void BM_ModuleInfoCacheMissesWithEviction(benchmark::State& state)
{
    // A cache of its own gives each run an empty start and keeps these modules out of the shared
    // one.
    utils::SystemTimeSource time;
    cloudutils::ModuleInfoCache cache(10000, std::make_shared<InstantStorage>(), nullptr,
                                      cloudutils::ModuleInfoCache::Clock::of(time));
    // The number only grows, so no module repeats until the 32-bit counter wraps.
    std::uint32_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.getModuleMetadata(moduleNumber(n++)));
}
BENCHMARK(BM_ModuleInfoCacheMissesWithEviction);

}  // namespace
