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

// collectSubtree lives with INode (db/groups/INode.h), where the authorisation reads the tree too.

// The node's company group, or the manager's root when it has none.
INodePtr nearestGroupOrRoot(IGroupsManager& manager, const INodePtr& node);

}  // namespace groups
