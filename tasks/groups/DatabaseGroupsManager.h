#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "db/access/DataAreaSupplier.h"
#include "tasks/groups/GroupsManagerBase.h"

namespace da
{
class IGroupsData;
class IObjectTagsData;
}  // namespace da

namespace groups
{

// The groups manager the server runs on: loads the tree from the database into the application's cache and
// writes every change of the tree to the database. Each database call uses a data-access object of its own.
class DatabaseGroupsManager : public groups::GroupsManagerBase
{
public:
    // Most computers whose data getMachineData keeps; the cache starts again empty when it is full.
    static constexpr std::size_t kMachineDataCapacity = 1000;

    // The groups and computers, and the computers' tags, of one object per database call.
    using Data = da::DataAreasSupplier<da::IGroupsData, da::IObjectTagsData>;

    // Loads the stored tree into the cache; database errors of the load reach the caller.
    DatabaseGroupsManager(IReporting& reporting, Data data, groups::IGroupsCache* cache);
    ~DatabaseGroupsManager() override;

    std::optional<da::GroupMachineInfo> getMachineData(int machineId) override;
    void setMachineData(int machineId, const da::GroupMachineInfo& data) override;
    std::optional<std::set<std::u16string>> getMachineTags(int machineId) override;
    void verifyAgainstDatabase() override;

    void storeNewNode(da::GroupInfo& info, da::EClientConnectionInfo connection) override;
    void setParent(const groups::INodePtr& parent, const groups::INodePtr& node) override;
    groups::INodePtr setKey(const groups::INodePtr& node, const da::NodeInfo& key) override;
    void setLocationType(const groups::INodePtr& node, int locationType) override;
    void setTenantUuid(const groups::INodePtr& node, const da::NodeUuid& tenant) override;
    void removeNode(const groups::INodePtr& node) override;
    bool isRemovableMachine(const groups::INodePtr& node) override;
    void markRemoved(const groups::INodePtr& node) override;
    void flushRemoved() override;

protected:
    void storeLinkOfNewComputer(const groups::INodePtr& node) override;

private:
    void load();
    std::shared_ptr<da::IGroupsData> groupsData() const;

    Data m_data;
    std::mutex m_machineDataLock;
    std::unordered_map<int, da::GroupMachineInfo> m_machineData;
    std::vector<std::int32_t> m_removedIds;
};

// Builds the manager over the application's cache and the factory's objects, and loads the stored tree; the
// caller owns it, and the factory outlives it.
std::unique_ptr<DatabaseGroupsManager> makeDatabaseGroupsManager(IReporting& reporting,
                                                                 da::IDataAccessFactory* dataAccessFactory,
                                                                 groups::IGroupsCache* cache);

}  // namespace groups
