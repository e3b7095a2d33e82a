#pragma once

#include <cstdint>
#include <ctime>
#include <set>
#include <string_view>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/GroupRecords.h"

namespace da
{

// The computer groups and their computers as stored. The calling rules are those of IDataAccess.
class IGroupsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IGroupsData() = default;

    // Computer groups.
    // Every stored group and computer, in id order; appends. The root never has a parent id.
    virtual bool getAllGroups(std::vector<GroupInfoAndParentId>* groups) = 0;
    // All groups, and the id of the root group; false when they cannot be read or there is no root.
    virtual bool getRootGroupId(Groups* groups) = 0;
    virtual bool getAllGroupIds(std::set<std::int32_t>* ids) = 0;
    // By UUID when it is set, else by name among the rows without UUID; false when there is none.
    virtual bool getGroupDataByUuidAndFqdn(const NodeUuid& uuid, std::string_view name, GroupInfo* info) = 0;
    // Stores a new node unless one with its key exists; info's id is set either way. created tells
    // whether a computer's row was made.
    virtual bool newGroup(GroupInfo* info, EClientConnectionInfo connection, bool* created) = 0;
    virtual bool removeGroup(std::int32_t id) = 0;
    virtual bool updateGroupFqdnUuid(std::int32_t id, const NodeInfo& node) = 0;
    virtual bool updateGroupParent(std::int32_t id, std::int32_t parentId) = 0;
    // False when the computer has no data row.
    virtual bool getGroupMachineDataFromDb(std::int32_t id, GroupMachineInfo* info) = 0;
    // A time that is not stored comes back with fields out of their calendar ranges.
    virtual bool getMachineConnectionAndStatusCheckInfo(std::int32_t machineId, std::tm* lastConnected,
                                                        std::tm* lastStatusCheck) = 0;
    virtual bool markGroupsWithRemoved(const std::vector<std::int32_t>& ids, bool removed) = 0;
    virtual bool isGroupRemoved(std::int32_t id, bool& removed) = 0;
    virtual bool updateLocationType(std::int32_t id, std::int32_t locationType) = 0;
    virtual bool updateTenantUuid(std::int32_t id, const NodeUuid& tenant) = 0;
    virtual bool groupHasAlarms(std::int32_t groupId) = 0;
};

}  // namespace da
