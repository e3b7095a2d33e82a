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

// collectSubtree and nearestGroupOrRoot live with INode (db/groups/INode.h), where the authorisation and
// the web console's lists read the tree too.

}  // namespace groups
