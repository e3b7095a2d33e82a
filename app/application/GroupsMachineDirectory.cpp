#include "app/application/GroupsMachineDirectory.h"

#include "tasks/groups/IGroupsManager.h"

namespace application
{

GroupsMachineDirectory::GroupsMachineDirectory(std::shared_ptr<IGroupsManager> groups) : m_groups(std::move(groups))
{
}

std::shared_ptr<INode> GroupsMachineDirectory::findOrAddMachine(const MachineKey& key, int kind)
{
    return m_groups->getOrCreateMachine(key, static_cast<EClientConnectionInfo>(kind));
}

std::shared_ptr<INode> GroupsMachineDirectory::findNode(int nodeId)
{
    return m_groups->findById(nodeId);
}

}  // namespace application
