#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/Ticks.h"
#include "db/access/ModuleInformationRecords.h"
#include "db/access/Target.h"

namespace da
{
class ModuleMetadata;
}  // namespace da

namespace da
{

// The stored information of executable modules. The calling rules are those of DataAreas.
class IModuleInformationData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IModuleInformationData() = default;

    // Module information.
    // The stored module with one of the identifier's hashes; nothing when none is stored.
    virtual std::optional<StoredModuleMetadata> getModuleMetadata(const utils::UniqueModuleIdentifier& identifier) = 0;
    // The stored modules among the identifiers, in the order asked; the ones not stored are left out.
    virtual std::vector<ModuleCachedData>
    getModuleCachedData(const std::vector<utils::UniqueModuleIdentifier>& identifiers) = 0;
    // The modules whose reputation is due for a refresh.
    virtual std::unordered_set<utils::UniqueModuleIdentifier> getModulesWithStaleRepunetInfo() = 0;
    // Stores the module's reputation with its version; create makes the module row when it is missing.
    // Whether a row was stored: false for a module without hashes, or one not stored when create is off.
    virtual bool updateCloudInfo(const CloudInfo& info, bool create, std::int64_t version) = 0;
    // Writes the metadata and its version into the module's row; whether the row was found.
    virtual bool updateModuleMetadata(const ::da::ModuleMetadata& metadata, std::int64_t version) = 0;
    // The groups and computers the module's safe flag applies to; none for a module that is not stored.
    virtual std::vector<std::int32_t> getTargetsForModuleSafeFlag(const utils::UniqueModuleIdentifier& identifier) = 0;
    // The row id of the stored module with one of the identifier's hashes; nothing when none is stored.
    virtual std::optional<std::int64_t> getModuleIdByHash(const utils::UniqueModuleIdentifier& identifier) = 0;
    // Both stored hashes of the module (each absent when not stored); nothing for an unknown module.
    virtual std::optional<utils::UniqueModuleIdentifier> getModuleHash(std::int64_t moduleId) = 0;
    // The computers that reported the module at a path or ran it, by id.
    virtual std::vector<std::int32_t> getComputersWhereModuleSeen(std::int64_t moduleId) = 0;
    // The groups and computers, with their details, that the blocked module's block applies to; nothing when
    // the module is not stored.
    virtual std::optional<std::vector<Target>>
    getTargetsDetailsForBlockedHash(const utils::UniqueModuleIdentifier& identifier) = 0;
    // The same for the module's safe flag, by module id.
    virtual std::vector<Target> getTargetsDetailsForSafeFlag(std::int64_t moduleId) = 0;
    // The names of the tags attached to the module, lower-cased; none for an identifier without hashes.
    virtual ModuleTagSet getTagsForModuleByHash(const utils::UniqueModuleIdentifier& identifier) = 0;
    // How the module came onto the computer, when that is known.
    virtual std::optional<std::int32_t> getModuleFileOrigin(const utils::UniqueModuleIdentifier& identifier,
                                                            std::int32_t computerId) = 0;
};

}  // namespace da
