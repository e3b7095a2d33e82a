/*
 * Builds a complete tree in its constructor from two flat lists, one of groups and one of
 * computers. The first stage creates the nodes and notes each one's parent UUID; the second links
 * them once all are cached, so a child may be listed before its parent. A root node is created
 * even when the list names none.
 */
#include "tasks/groups/ListGroupsManager.h"

#include <utility>

namespace groups
{

namespace
{

// A name or a UUID is enough to keep an entry; one lacking both is dropped.
bool isBlank(const std::u16string& name, const boost::uuids::uuid& uuid)
{
    return uuid.is_nil() && name.empty();
}

}  // namespace

ListGroupsManager::ListGroupsManager(IReporting& reporting, const std::vector<ConsoleGroupEntry>& groupsList,
                                     const std::vector<ConsoleMachineEntry>& machinesList, IGroupsCache* cache)
    : GroupsManagerBase(reporting, cache, 0)
{
    // createNode needs the manager's lock held. The public findByUuid takes the same mutex, which
    // is not recursive, so the linking below asks the cache directly.
    std::lock_guard lock(managerLock());
    groups::INodePtr rootNode;
    std::vector<std::pair<groups::INodePtr, boost::uuids::uuid>> pending;
    for (const ConsoleGroupEntry& group : groupsList)
    {
        if (group.uuid == groups::rootKey().uuid)
        {
            // The root keeps its built-in name whatever the console calls it.
            rootNode = createNode(groups::rootKey(), true, group.locationType, group.tenantUuid,
                                  da::EClientConnectionInfo::NotConnected);
            continue;
        }
        if (isBlank(group.name, group.uuid))
            continue;
        auto node = createNode(da::NodeInfo(group.name, group.uuid), true, group.locationType, group.tenantUuid,
                               da::EClientConnectionInfo::NotConnected);
        pending.emplace_back(std::move(node), group.parentUuid);
    }
    if (!rootNode)
        rootNode = createNode(groups::rootKey(), true, 0, da::NodeUuid(), da::EClientConnectionInfo::NotConnected);
    setRoot(rootNode);

    for (const ConsoleMachineEntry& machine : machinesList)
    {
        if (isBlank(machine.name, machine.uuid))
            continue;
        auto node = createNode(da::NodeInfo(machine.name, machine.uuid), false, 0, da::NodeUuid(),
                               da::EClientConnectionInfo::NotConnected);
        pending.emplace_back(std::move(node), machine.parentUuid);
    }

    for (const auto& [node, parentUuid] : pending)
    {
        // A nil parent UUID, or one that no cached node has, puts the node directly under the
        // root.
        groups::INodePtr parent = parentUuid.is_nil() ? nullptr : cache->findByUuid(parentUuid);
        if (!parent)
            parent = rootNode;
        setParent(parent, node);
        // A console list whose parents go round in a circle must not leave nodes out of the tree.
        if (node->getParent() != parent)
            setParent(rootNode, node);
    }
}

ListGroupsManager::~ListGroupsManager() = default;

}  // namespace groups
