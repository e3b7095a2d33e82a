#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "cloud/modinfo/ModuleInfo.h"
#include "db/access/ModuleInformationRecords.h"

namespace cloudutils
{

// The persistence behind the module information cache. Operations may be called from any thread; the
// safe-flag hooks are called under the cache's lock and must not call the cache.
class IModuleInfoStorage
{
public:
    virtual ~IModuleInfoStorage() = default;
    // Writes the module's metadata with its version.
    virtual void updateModuleMetadata(const utils::UniqueModuleIdentifier& identifier,
                                      const da::ModuleMetadata& metadata, std::int64_t version) = 0;
    virtual std::optional<ModuleInfo> loadModuleInfo(const utils::UniqueModuleIdentifier& identifier) = 0;
    // The stored ones among the identifiers, in the order the storage returns them.
    virtual std::vector<ModuleInfo> loadModuleInfos(const std::vector<utils::UniqueModuleIdentifier>& identifiers) = 0;
    // Writes the module's reputation with its version; create makes the module when it is not stored.
    virtual void updateModuleCloudInfo(const utils::UniqueModuleIdentifier& identifier, const RepunetRecord& record,
                                       bool create, std::int64_t version) = 0;
    // Replaces the set's contents with the modules whose reputation is due for a refresh.
    virtual void getModulesWithStaleRepunetInfo(std::unordered_set<utils::UniqueModuleIdentifier>& modules) = 0;
    virtual std::vector<std::int32_t> loadSafeFlagTargets(const utils::UniqueModuleIdentifier& identifier) = 0;
    // Hook: the safe flags of these modules were set in the cache.
    virtual void onModulesSafeFlagsSet(const std::vector<ModuleSafeFlag>& flags) = 0;
    // Kept for the slot order of the interface; no behaviour in this system.
    virtual bool reservedQuery8(const utils::UniqueModuleIdentifier& identifier) = 0;
    // Hook: every safe flag of the cache was cleared.
    virtual void onModulesSafeFlagsCleared() = 0;
    // Kept for the slot order of the interface; no behaviour in this system.
    virtual void reservedHook10() = 0;
    // The module's tag names; none when they cannot be read.
    virtual std::optional<da::ModuleTagSet> getModuleTags(const utils::UniqueModuleIdentifier& identifier) = 0;
    // Kept for the slot order of the interface; no behaviour in this system.
    virtual void reservedHook12(const utils::UniqueModuleIdentifier& identifier) = 0;
    // Kept for the slot order of the interface; no behaviour in this system.
    virtual bool reservedQuery13(const utils::UniqueModuleIdentifier& identifier) = 0;
    // A batch query of the reputation service failed.
    virtual void reportRepunetFailure() = 0;
    // Kept for the slot order of the interface; no behaviour in this system.
    virtual void reservedHook15() = 0;
};

using IModuleInfoStoragePtr = std::shared_ptr<IModuleInfoStorage>;

}  // namespace cloudutils
