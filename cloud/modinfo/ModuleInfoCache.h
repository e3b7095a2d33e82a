#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "cloud/modinfo/IModuleInfoCache.h"
#include "cloud/modinfo/IModuleInfoStorage.h"

namespace utils
{
class ITimeSource;
}

namespace cloudutils
{
class CloudInfoCollector;
}

namespace cloudutils
{

// The module information cache: two maps keyed by module identity under one mutex, loading misses from
// the storage and evicting the least recently used half of the capacity when it is exceeded. The lock is
// never held across a storage or reputation call; identifiers in use are pinned so that eviction leaves
// their entries in place meanwhile.
class ModuleInfoCache : public IModuleInfoCache
{
public:
    // The wall clock and the steady clock the cache stamps its entries with (tests replace them).
    struct Clock
    {
        std::function<utils::TimePoint()> systemNow;
        std::function<SteadyTime()> steadyNow;

        // Both clocks of `time`, which must outlive the cache.
        static Clock of(utils::ITimeSource& time);
    };

    // capacity: setting Server.ModuleInfoCacheSize. collector may be null (no on-demand reputation
    // lookups); it must outlive the cache.
    ModuleInfoCache(std::uint64_t capacity, std::shared_ptr<IModuleInfoStorage> storage, CloudInfoCollector* collector,
                    Clock clock);
    ~ModuleInfoCache() override;

    ModuleInfoCache(const ModuleInfoCache&) = delete;
    ModuleInfoCache& operator=(const ModuleInfoCache&) = delete;

    da::ModuleMetadataPtr getModuleMetadata(const utils::UniqueModuleIdentifier& identifier) override;
    da::ModuleMetadataPtr updateModuleMetadataUnderLock(const utils::UniqueModuleIdentifier& identifier,
                                                        const MetadataEdit& edit) override;
    CloudDataPtr getModuleRepunet(const utils::UniqueModuleIdentifier& identifier, SteadyTime* receivedSteady,
                                  utils::TimePoint* receivedAt) override;
    CloudDataPtr updateModuleRepunet(const utils::UniqueModuleIdentifier& identifier, const cloudutils::CloudData& data,
                                     utils::TimePoint receivedAt, SteadyTime receivedSteady, bool create) override;
    void preloadModules(const std::unordered_set<utils::UniqueModuleIdentifier>& identifiers) override;
    bool isRepunetInfoOutdated(const utils::UniqueModuleIdentifier& identifier, SteadyTime now) override;
    bool getModuleMetadata(const utils::UniqueModuleIdentifier& identifier, da::ModuleMetadata& out) override;
    std::optional<da::ModuleTagSet> getModuleTags(const utils::UniqueModuleIdentifier& identifier) override;
    std::optional<std::int32_t> getModuleFileOrigin(const utils::UniqueModuleIdentifier& identifier,
                                                    std::int32_t computerId) override;
    bool getModuleRepunet(const utils::UniqueModuleIdentifier& identifier, cloudutils::CloudData& out) override;
    void setModulesSafeFlags(const std::vector<ModuleSafeFlag>& flags) override;
    bool reservedQueryA(const utils::UniqueModuleIdentifier& identifier) override;
    void clearModulesSafeFlags() override;
    bool getModuleSafeFlagTargets(const utils::UniqueModuleIdentifier& identifier,
                                  std::vector<std::int32_t>& out) override;
    std::optional<std::uint8_t> getModuleSafeFlag(const utils::UniqueModuleIdentifier& identifier) override;
    void invalidateModuleSafeFlagTargets(const utils::UniqueModuleIdentifier& identifier) override;
    void reservedHookB(const utils::UniqueModuleIdentifier& identifier) override;
    bool reservedQueryC(const utils::UniqueModuleIdentifier& identifier) override;
    std::optional<std::int64_t> getModuleStorageValue(const utils::UniqueModuleIdentifier& identifier) override;
    ModuleInfoCacheStatistics getStatistics() override;

    // Entries and pinned identifiers held now (diagnostics and tests).
    std::size_t entryCount() const;
    std::size_t pinnedCount() const;

private:
    struct State;
    class Pins;

    std::unique_ptr<State> m_state;
};

}  // namespace cloudutils
