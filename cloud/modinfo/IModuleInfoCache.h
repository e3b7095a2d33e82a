#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "cloud/modinfo/CacheEntry.h"
#include "cloud/modinfo/ModuleInfo.h"
#include "cloud/modinfo/ModuleInfoCacheStatistics.h"
#include "db/access/ModuleInformationRecords.h"

namespace cloudutils
{

// Handed to the editing function of updateModuleMetadataUnderLock: the working copy of the module's
// metadata; the function sets changed when it modified it.
struct SynchronizedModuleMetadataEditor
{
    da::ModuleMetadata* metadata = nullptr;
    bool changed = false;
};

// The server's one in-memory cache of what is known about executable modules: metadata, reputation,
// safe flag and its targets. Misses are loaded from the storage, changes are written back to it. Safe
// for concurrent use; returned metadata and reputation objects are immutable and stay valid after
// their entry is evicted or replaced.
class IModuleInfoCache
{
public:
    using SteadyTime = std::chrono::steady_clock::time_point;
    using MetadataEdit = std::function<void(SynchronizedModuleMetadataEditor&)>;

    virtual ~IModuleInfoCache() = default;
    // Null when nothing is known.
    virtual da::ModuleMetadataPtr getModuleMetadata(const utils::UniqueModuleIdentifier& identifier) = 0;
    // Runs edit under the cache's lock (it must be short and must not call the cache) and writes a
    // change to the storage; returns the resulting metadata.
    virtual da::ModuleMetadataPtr updateModuleMetadataUnderLock(const utils::UniqueModuleIdentifier& identifier,
                                                                const MetadataEdit& edit) = 0;
    // The reputation record, asked of the reputation service at most once per 900 s while there is none.
    // The out pointers, when given, receive when the record was received.
    virtual CloudDataPtr getModuleRepunet(const utils::UniqueModuleIdentifier& identifier, SteadyTime* receivedSteady,
                                          utils::TimePoint* receivedAt) = 0;
    // Takes a reputation answer unless an as-new one is kept, and writes a change to the storage. With
    // create false a module that is neither cached nor stored is left alone (null result).
    virtual CloudDataPtr updateModuleRepunet(const utils::UniqueModuleIdentifier& identifier,
                                             const cloudutils::CloudData& data, utils::TimePoint receivedAt,
                                             SteadyTime receivedSteady, bool create) = 0;
    // Loads the modules not cached yet in one storage call.
    virtual void preloadModules(const std::unordered_set<utils::UniqueModuleIdentifier>& identifiers) = 0;
    // True without a record, or when the record was received more than 4 hours before now.
    virtual bool isRepunetInfoOutdated(const utils::UniqueModuleIdentifier& identifier, SteadyTime now) = 0;
    virtual bool getModuleMetadata(const utils::UniqueModuleIdentifier& identifier, da::ModuleMetadata& out) = 0;
    // Straight from the storage; nothing is cached.
    virtual std::optional<da::ModuleTagSet> getModuleTags(const utils::UniqueModuleIdentifier& identifier) = 0;
    // How the module came onto the computer.
    virtual std::optional<std::int32_t> getModuleFileOrigin(const utils::UniqueModuleIdentifier& identifier,
                                                            std::int32_t computerId) = 0;
    virtual bool getModuleRepunet(const utils::UniqueModuleIdentifier& identifier, cloudutils::CloudData& out) = 0;
    // Sets the flags of the modules that are cached or stored; creates no entry for the others.
    virtual void setModulesSafeFlags(const std::vector<ModuleSafeFlag>& flags) = 0;
    // Kept for the slot order of the interface; passes to the storage's reservedQuery8.
    virtual bool reservedQueryA(const utils::UniqueModuleIdentifier& identifier) = 0;
    virtual void clearModulesSafeFlags() = 0;
    // Always true; the storage is read once until the targets are invalidated.
    virtual bool getModuleSafeFlagTargets(const utils::UniqueModuleIdentifier& identifier,
                                          std::vector<std::int32_t>& out) = 0;
    virtual std::optional<std::uint8_t> getModuleSafeFlag(const utils::UniqueModuleIdentifier& identifier) = 0;
    virtual void invalidateModuleSafeFlagTargets(const utils::UniqueModuleIdentifier& identifier) = 0;
    // Kept for the slot order of the interface; passes to the storage's reservedHook12.
    virtual void reservedHookB(const utils::UniqueModuleIdentifier& identifier) = 0;
    // Kept for the slot order of the interface; passes to the storage's reservedQuery13.
    virtual bool reservedQueryC(const utils::UniqueModuleIdentifier& identifier) = 0;
    virtual std::optional<std::int64_t> getModuleStorageValue(const utils::UniqueModuleIdentifier& identifier) = 0;
    // The counters since the previous call; they start again from zero.
    virtual ModuleInfoCacheStatistics getStatistics() = 0;
};

}  // namespace cloudutils
