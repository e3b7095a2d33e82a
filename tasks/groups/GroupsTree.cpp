/*
 * Climbs the parent links from a node, visiting nothing for an empty one and holding each node
 * while it is visited.
 */
#include "tasks/groups/GroupsTree.h"

#include "db/groups/IGroupsManager.h"

namespace groups
{

void forEachAncestorOrSelf(const INodePtr& node, const std::function<void(const INodePtr&)>& visit)
{
    for (INodePtr current = node; current; current = current->getParent())
        visit(current);
}

}  // namespace groups
