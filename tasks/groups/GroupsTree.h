#pragma once

#include <functional>
#include <vector>

#include "db/groups/INode.h"

namespace groups
{
class IGroupsManager;
}  // namespace groups

namespace groups
{

// Calls the visitor with the node, then its parent, and so on up to the top; nearest first.
void forEachAncestorOrSelf(const INodePtr& node, const std::function<void(const INodePtr&)>& visit);

// The node and its descendants in pre-order (siblings in the children map's order): the groups, and the
// computers too when includeMachines is set.
std::vector<INodePtr> collectSubtree(const INodePtr& node, bool includeMachines);

// The node's company group, or the manager's root when it has none.
INodePtr nearestGroupOrRoot(IGroupsManager& manager, const INodePtr& node);

}  // namespace groups
