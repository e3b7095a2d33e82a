#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IGroupsData.h"

namespace da
{

// IGroupsData on the calling thread's connection of the shared core.
class GroupsDataAccess : public virtual DataAccessArea, public virtual IGroupsData
{
public:
    using time_point = utils::TimePoint;

    explicit GroupsDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::vector<da::GroupInfoAndParentId> getAllGroups() override;
    std::optional<da::Groups> getRootGroupId() override;
    std::set<std::int32_t> getAllGroupIds() override;
    std::optional<da::GroupInfo> getGroupDataByUuidAndFqdn(const da::NodeUuid& uuid, std::string_view name) override;
    da::NewGroup newGroup(const da::GroupInfo& info, EClientConnectionInfo connection) override;
    void removeGroup(std::int32_t id) override;
    void updateGroupFqdnUuid(std::int32_t id, const NodeInfo& node) override;
    void updateGroupParent(std::int32_t id, std::int32_t parentId) override;
    std::optional<da::GroupMachineInfo> getGroupMachineDataFromDb(std::int32_t id) override;
    std::optional<da::MachineContactTimes> getMachineConnectionAndStatusCheckInfo(std::int32_t machineId) override;
    void markGroupsWithRemoved(const std::vector<std::int32_t>& ids, bool removed) override;
    std::optional<bool> isGroupRemoved(std::int32_t id) override;
    void updateLocationType(std::int32_t id, std::int32_t locationType) override;
    void updateTenantUuid(std::int32_t id, const da::NodeUuid& tenant) override;
    bool groupHasAlarms(std::int32_t groupId) override;
};

}  // namespace da
