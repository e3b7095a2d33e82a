#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IHashBlockingData.h"

namespace da
{

// IHashBlockingData on the calling thread's connection of the shared core.
class HashBlockingDataAccess : public virtual DataAccessArea, public virtual IHashBlockingData
{
public:
    using time_point = utils::TimePoint;

    explicit HashBlockingDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::optional<ModuleBlockState> getModuleBlockState(const utils::UniqueModuleIdentifier& identifier) override;
    std::optional<ModuleBlockState> getModuleBlockStateById(std::int64_t moduleId) override;
    void insertTargets(ah::DatabaseObjectType type, std::int64_t objectId, const std::vector<int>& groupIds) override;
    void removeAllTargets(ah::DatabaseObjectType type, std::int64_t objectId) override;
    std::size_t removeTargetsForObject(std::int64_t objectId, ah::DatabaseObjectType type,
                                       const std::vector<int>& groupIds) override;
    bool renewBlockedHashVersion(std::int64_t moduleId) override;
    bool addComment(std::int64_t objectId, ah::DatabaseObjectType type, const boost::uuids::uuid& author,
                    const std::string& text, const da::AuditActor* actor) override;
    std::vector<ModulesByPopularity> getModulesByPopularity(std::int32_t groupId) override;
};

}  // namespace da
