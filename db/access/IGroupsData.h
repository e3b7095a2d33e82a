#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/GroupRecords.h"

namespace da
{

// The computer groups and their computers as stored. The calling rules are those of DataAreas.
class IGroupsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IGroupsData() = default;

    // Computer groups.
    // Every stored group and computer, in id order. The root never has a parent id.
    virtual std::vector<GroupInfoAndParentId> getAllGroups() = 0;
    // All groups, and the id of the root group; empty when there is no root.
    virtual std::optional<Groups> getRootGroupId() = 0;
    virtual std::set<std::int32_t> getAllGroupIds() = 0;
    // By UUID when it is set, else by name among the rows without UUID; empty when there is none.
    virtual std::optional<GroupInfo> getGroupDataByUuidAndFqdn(const NodeUuid& uuid, std::string_view name) = 0;
    // Stores a new node unless one with its key exists, and gives its id either way. A node the database
    // gives no id for is not stored: a DomainError.
    virtual NewGroup newGroup(const GroupInfo& info, EClientConnectionInfo connection) = 0;
    virtual void removeGroup(std::int32_t id) = 0;
    virtual void updateGroupFqdnUuid(std::int32_t id, const NodeInfo& node) = 0;
    virtual void updateGroupParent(std::int32_t id, std::int32_t parentId) = 0;
    // Empty when the computer has no data row.
    virtual std::optional<GroupMachineInfo> getGroupMachineDataFromDb(std::int32_t id) = 0;
    // Empty when the computer has no data row.
    virtual std::optional<MachineContactTimes> getMachineConnectionAndStatusCheckInfo(std::int32_t machineId) = 0;
    virtual void markGroupsWithRemoved(const std::vector<std::int32_t>& ids, bool removed) = 0;
    // Whether the computer is marked removed; empty when the computer has no data row.
    virtual std::optional<bool> isGroupRemoved(std::int32_t id) = 0;
    virtual void updateLocationType(std::int32_t id, std::int32_t locationType) = 0;
    virtual void updateTenantUuid(std::int32_t id, const NodeUuid& tenant) = 0;
    virtual bool groupHasAlarms(std::int32_t groupId) = 0;
};

}  // namespace da
