// Lookups of the module information cache: hits from one and from several threads, and the misses that
// go to the storage and drive eviction.
#include <benchmark/benchmark.h>

#include <memory>

#include "cloud/modinfo/ModuleInfoCache.h"

namespace
{

// A storage that knows every module and answers at once.
class InstantStorage : public IModuleInfoStorage
{
public:
    void updateModuleMetadata(const UniqueModuleIdentifier&, const da::ModuleMetadata&, std::int64_t) override {}
    std::optional<ModuleInfo> loadModuleInfo(const UniqueModuleIdentifier& id) override
    {
        ModuleInfo info{da::ModuleMetadata(id)};
        info.metadata.fileSize = 4096;
        return info;
    }
    std::vector<ModuleInfo> loadModuleInfos(const std::vector<UniqueModuleIdentifier>&) override { return {}; }
    void updateModuleCloudInfo(const UniqueModuleIdentifier&, const RepunetRecord&, bool, std::int64_t) override {}
    void getModulesWithStaleRepunetInfo(std::unordered_set<UniqueModuleIdentifier>&) override {}
    std::vector<std::int32_t> loadSafeFlagTargets(const UniqueModuleIdentifier&) override { return {}; }
    void onModulesSafeFlagsSet(const std::vector<ModuleSafeFlag>&) override {}
    bool reservedQuery8(const UniqueModuleIdentifier&) override { return false; }
    void onModulesSafeFlagsCleared() override {}
    void reservedHook10() override {}
    std::optional<da::ModuleTagSet> getModuleTags(const UniqueModuleIdentifier&) override { return std::nullopt; }
    void reservedHook12(const UniqueModuleIdentifier&) override {}
    bool reservedQuery13(const UniqueModuleIdentifier&) override { return false; }
    void reportRepunetFailure() override {}
    void reservedHook15() override {}
};

UniqueModuleIdentifier moduleNumber(std::uint32_t n)
{
    UniqueModuleIdentifier::Sha1Digest digest{};
    for (int i = 0; i < 4; ++i)
        digest[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
    return UniqueModuleIdentifier(digest, std::nullopt);
}

ModuleInfoCache& sharedCache()
{
    static ModuleInfoCache cache(10000, std::make_shared<InstantStorage>(), nullptr);
    return cache;
}

void BM_ModuleInfoCacheHits(benchmark::State& state)
{
    auto& cache = sharedCache();
    std::uint32_t n = static_cast<std::uint32_t>(state.thread_index()) * 1000;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.getModuleMetadata(moduleNumber(n++ % 1000)));
}
BENCHMARK(BM_ModuleInfoCacheHits)->Threads(1)->Threads(4);

void BM_ModuleInfoCacheMissesWithEviction(benchmark::State& state)
{
    ModuleInfoCache cache(10000, std::make_shared<InstantStorage>(), nullptr);
    std::uint32_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.getModuleMetadata(moduleNumber(n++)));
}
BENCHMARK(BM_ModuleInfoCacheMissesWithEviction);

}  // namespace
