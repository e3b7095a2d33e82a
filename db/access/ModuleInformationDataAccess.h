/*
 * Declares the module queries and updates that run over a database core shared with the other
 * access areas. Some calls find a module by its digests and others by its numeric id, with
 * getModuleIdByHash and getModuleHash translating between the two. An optional result keeps "no
 * value" apart from a value, while plain containers can only come back empty.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IModuleInformationData.h"

namespace da
{

// IModuleInformationData on the calling thread's connection of the shared core.
class ModuleInformationDataAccess : public virtual DataAccessArea, public virtual IModuleInformationData
{
public:
    using time_point = utils::TimePoint;

    // DataAccessArea is a virtual base, so this initializer takes effect only when this class is
    // the most derived one. A class deriving further must pass the core to DataAccessArea in its
    // own constructor.
    explicit ModuleInformationDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::optional<da::StoredModuleMetadata> getModuleMetadata(const utils::UniqueModuleIdentifier& identifier) override;
    std::vector<da::ModuleCachedData>
    getModuleCachedData(const std::vector<utils::UniqueModuleIdentifier>& identifiers) override;
    std::unordered_set<utils::UniqueModuleIdentifier> getModulesWithStaleRepunetInfo() override;
    bool updateCloudInfo(const da::CloudInfo& info, bool create, std::int64_t version) override;
    bool updateModuleMetadata(const ::da::ModuleMetadata& metadata, std::int64_t version) override;
    std::optional<std::int64_t> getModuleIdByHash(const utils::UniqueModuleIdentifier& identifier) override;
    std::optional<utils::UniqueModuleIdentifier> getModuleHash(std::int64_t moduleId) override;
    std::vector<std::int32_t> getComputersWhereModuleSeen(std::int64_t moduleId) override;
    // The optional around the vector lets a caller tell an absent result from an empty target
    // list.
    std::optional<std::vector<da::Target>>
    getTargetsDetailsForBlockedHash(const utils::UniqueModuleIdentifier& identifier) override;
    std::vector<da::Target> getTargetsDetailsForSafeFlag(std::int64_t moduleId) override;
    std::vector<std::int32_t> getTargetsForModuleSafeFlag(const utils::UniqueModuleIdentifier& identifier) override;
    da::ModuleTagSet getTagsForModuleByHash(const utils::UniqueModuleIdentifier& identifier) override;
    std::optional<std::int32_t> getModuleFileOrigin(const utils::UniqueModuleIdentifier& identifier,
                                                    std::int32_t computerId) override;
};

}  // namespace da
