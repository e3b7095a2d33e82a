#include "tasks/groups/GroupsTree.h"

#include <iterator>

#include "db/groups/IGroupsManager.h"

namespace groups
{

void forEachAncestorOrSelf(const INodePtr& node, const std::function<void(const INodePtr&)>& visit)
{
    for (INodePtr current = node; current; current = current->getParent())
        visit(current);
}

std::vector<INodePtr> collectSubtree(const INodePtr& node, bool includeMachines)
{
    std::vector<INodePtr> result;
    if (!node)
        return result;
    // An explicit stack: a wide or deep tree never grows the thread's stack.
    std::vector<INodePtr> pending{node};
    while (!pending.empty())
    {
        INodePtr current = std::move(pending.back());
        pending.pop_back();
        if (includeMachines || current->isGroup())
            result.push_back(current);
        const NodeChildren children = current->getChildren();
        std::vector<INodePtr> ordered;
        ordered.reserve(children.size());
        for (const auto& entry : children)
            ordered.push_back(entry.second);
        pending.insert(pending.end(), std::make_move_iterator(ordered.rbegin()),
                       std::make_move_iterator(ordered.rend()));
    }
    return result;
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
