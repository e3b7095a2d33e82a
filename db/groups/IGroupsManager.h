#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "db/access/GroupRecords.h"
#include "db/groups/IGroupsRoot.h"
#include "db/groups/INode.h"

namespace groups
{

// The server's model of computer groups and computers. Lookups, machine creation and merges serialise on
// the manager's lock; the persistence hooks (storeNewNode to flushRemoved) are called by the creation and
// merge algorithms with that lock held and never take it themselves. The one exception: storeNewNode of a
// computer that getOrCreateMachine registers runs without the lock, so that registrations of different
// computers store at once; it must be safe beside the other hooks.
class IGroupsManager : public IGroupsRoot
{
public:
    ~IGroupsManager() override = default;

    groups::INodePtr getRoot() override = 0;
    virtual groups::INodePtr findByUuid(const boost::uuids::uuid& uuid) = 0;
    virtual groups::INodePtr findById(int id) = 0;
    // Every node of that name (ignoring case), groups and computers; empty when there is none.
    virtual std::vector<groups::INodePtr> findNodesByName(const std::u16string& name) = 0;
    // Every node of that name (ignoring case); a new computer under "Unmanaged" when there is none.
    virtual std::vector<groups::INodePtr> getOrCreateMachinesByName(const std::u16string& name) = 0;
    virtual std::optional<da::GroupMachineInfo> getMachineData(int machineId) = 0;
    virtual void setMachineData(int machineId, const da::GroupMachineInfo& data) = 0;
    // Lower-cased tag names.
    virtual std::optional<std::set<std::u16string>> getMachineTags(int machineId) = 0;
    // Makes this tree match the incoming one (see GroupsManagerBase::merge).
    virtual void merge(IGroupsManager& incoming, bool updateAllKeys) = 0;
    // Grows by one with every node this manager creates.
    virtual std::uint64_t getVersionTag() = 0;
    virtual void verifyAgainstDatabase() = 0;
    // The computer's node, created under "Unmanaged" when the key is new; never empty.
    virtual groups::INodePtr getOrCreateMachine(const da::NodeInfo& key, da::EClientConnectionInfo connection) = 0;

    // Persistence hooks.
    virtual void storeNewNode(da::GroupInfo& info, da::EClientConnectionInfo connection) = 0;
    virtual void setParent(const groups::INodePtr& parent, const groups::INodePtr& node) = 0;
    virtual groups::INodePtr setKey(const groups::INodePtr& node, const da::NodeInfo& key) = 0;
    virtual void setLocationType(const groups::INodePtr& node, int locationType) = 0;
    virtual void setTenantUuid(const groups::INodePtr& node, const da::NodeUuid& tenant) = 0;
    virtual void removeNode(const groups::INodePtr& node) = 0;
    virtual bool isRemovableMachine(const groups::INodePtr& node) = 0;
    virtual void markRemoved(const groups::INodePtr& node) = 0;
    virtual void flushRemoved() = 0;
};

using IGroupsManagerPtr = std::shared_ptr<IGroupsManager>;

}  // namespace groups
