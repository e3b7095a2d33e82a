#include "tasks/groups/GroupsTree.h"

#include "db/groups/IGroupsManager.h"

namespace groups
{

void forEachAncestorOrSelf(const INodePtr& node, const std::function<void(const INodePtr&)>& visit)
{
    for (INodePtr current = node; current; current = current->getParent())
        visit(current);
}

INodePtr nearestGroupOrRoot(IGroupsManager& manager, const INodePtr& node)
{
    if (node)
    {
        if (INodePtr company = node->getCompanyGroup())
            return company;
    }
    return manager.getRoot();
}

}  // namespace groups
