#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "db/groups/IGroupsManager.h"
#include "db/groups/IMachineDirectory.h"
#include "tasks/groups/IGroupsCache.h"

class IReporting;

namespace groups
{

// How a computer became known, as the logs write it: "NotConnected", "EventsUpload", "StatusCheck" or
// "Unknown".
const char* connectionInfoText(da::EClientConnectionInfo connection) noexcept;

// The state and logic every groups manager shares: lookups, computers created under "Unmanaged", and the
// merge of an incoming tree. The persistence hooks keep everything in memory here (ids counted from the
// concrete manager's start value); the database manager overrides them. Lock order: manager, cache, node.
// The manager also serves the agents' channel as its machine directory.
class GroupsManagerBase : public IGroupsManager, public IMachineDirectory
{
public:
    ~GroupsManagerBase() override;

    groups::INodePtr getRoot() override;
    groups::INodePtr findByUuid(const boost::uuids::uuid& uuid) override;
    groups::INodePtr findById(int id) override;
    std::vector<groups::INodePtr> findNodesByName(const std::u16string& name) override;
    std::vector<groups::INodePtr> getOrCreateMachinesByName(const std::u16string& name) override;
    std::optional<da::GroupMachineInfo> getMachineData(int machineId) override;
    void setMachineData(int machineId, const da::GroupMachineInfo& data) override;
    std::optional<std::set<std::u16string>> getMachineTags(int machineId) override;
    void merge(IGroupsManager& incoming, bool updateAllKeys) override;
    std::uint64_t getVersionTag() override;
    void verifyAgainstDatabase() override;
    groups::INodePtr getOrCreateMachine(const da::NodeInfo& key, da::EClientConnectionInfo connection) override;

    void storeNewNode(da::GroupInfo& info, da::EClientConnectionInfo connection) override;
    void setParent(const groups::INodePtr& parent, const groups::INodePtr& node) override;
    groups::INodePtr setKey(const groups::INodePtr& node, const da::NodeInfo& key) override;
    void setLocationType(const groups::INodePtr& node, int locationType) override;
    void setTenantUuid(const groups::INodePtr& node, const da::NodeUuid& tenant) override;
    void removeNode(const groups::INodePtr& node) override;
    bool isRemovableMachine(const groups::INodePtr& node) override;
    void markRemoved(const groups::INodePtr& node) override;
    void flushRemoved() override;

    // The agents' channel: the kind is the connection information the computer is registered with.
    groups::INodePtr findOrAddMachine(const utils::MachineKey& key, int kind) override;
    groups::INodePtr findKnownMachine(const utils::MachineKey& key) override;
    groups::INodePtr findNode(int nodeId) override;

protected:
    // firstId is the in-memory id the default storeNewNode hands out first.
    GroupsManagerBase(IReporting& reporting, IGroupsCache* cache, int firstId);

    // These run with the manager lock held by their caller.
    groups::INodePtr createNode(const da::NodeInfo& key, bool isGroup, int locationType, const da::NodeUuid& tenant,
                                da::EClientConnectionInfo connection);
    groups::INodePtr getOrCreateUnmanaged();
    groups::INodePtr updateKeyIfChanged(const groups::INodePtr& node, const da::NodeInfo& key);

    // Stores the link to its parent that a computer just registered has in the cache now. Called without the
    // manager's lock, after the cache linked the computer under it; nothing to store in memory.
    virtual void storeLinkOfNewComputer(const groups::INodePtr& node);

    // The base's own removal (detach from the parent, unindex), whatever an override adds.
    void removeNodeFromTree(const groups::INodePtr& node);

    IReporting& reporting() const noexcept { return m_reporting; }
    IGroupsCache& cache() const noexcept { return *m_cache; }
    // Constructors set the root before the manager is shared.
    void setRoot(groups::INodePtr root) { m_root = std::move(root); }
    const groups::INodePtr& root() const noexcept { return m_root; }
    // For overrides that change the tree outside the base's own locked operations.
    std::mutex& managerLock() noexcept { return m_lock; }

private:
    IReporting& m_reporting;
    IGroupsCache* m_cache;
    std::mutex m_lock;
    groups::INodePtr m_root;
    std::uint64_t m_versionTag = 0;
    // Handed out by the default storeNewNode, which a registration calls without the manager's lock.
    std::atomic<int> m_nextId;
    // The names, folded, of the computers whose registration is storing them now; a poll of the same name
    // waits for it rather than storing a second computer. Under the manager's lock.
    std::set<std::u16string> m_registering;
    std::condition_variable m_registered;
};

}  // namespace groups
