#pragma once

#include <memory>

#include "agents/groups/IMachineDirectory.h"

class IGroupsManager;

namespace application
{

// The agents' channel finds computers in the groups manager: an agent's key names its computer, which is
// created under "Unmanaged" the first time it is seen.
class GroupsMachineDirectory final : public IMachineDirectory
{
public:
    explicit GroupsMachineDirectory(std::shared_ptr<IGroupsManager> groups);

    std::shared_ptr<INode> findOrAddMachine(const MachineKey& key, int kind) override;
    std::shared_ptr<INode> findNode(int nodeId) override;

private:
    std::shared_ptr<IGroupsManager> m_groups;
};

}  // namespace application
