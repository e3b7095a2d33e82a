#include "tasks/groups/ComputerGroupsLookup.h"

#include <vector>

#include "db/groups/IGroupsManager.h"

using events::ComputerGroupNode;
using events::ComputerNode;

namespace groups
{

std::shared_ptr<const ComputerNode> ComputerGroupsLookup::findComputer(std::int32_t computerId) const
{
    const groups::INodePtr node = m_manager.findById(computerId);
    if (!node)
        return nullptr;
    // A snapshot of the ancestors' names, built from the top so that each group points to its parent.
    std::vector<std::u16string> names;
    for (groups::INodePtr group = node->getParent(); group; group = group->getParent())
        names.push_back(group->getKey().name);
    std::shared_ptr<const ComputerGroupNode> parent;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
    {
        auto group = std::make_shared<ComputerGroupNode>();
        group->name = *it;
        group->parent = parent;
        parent = std::move(group);
    }
    auto computer = std::make_shared<ComputerNode>();
    computer->parent = std::move(parent);
    return computer;
}

std::optional<std::set<std::u16string>> ComputerGroupsLookup::getComputerTags(std::int32_t computerId) const
{
    return m_manager.getMachineTags(computerId);
}

}  // namespace groups
