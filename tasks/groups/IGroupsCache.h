#pragma once

#include <set>
#include <string>

#include "tasks/groups/IGroupsCacheRead.h"

namespace groups
{

// The owner of the nodes of one computer-groups tree: the only place where nodes are created, linked,
// re-keyed and unindexed. Operations that take a node find the cached node with the same id again.
class IGroupsCache : public IGroupsCacheRead
{
public:
    virtual groups::INodePtr addNode(const da::NodeInfo& key, bool isGroup, int id, int locationType,
                                     const da::NodeUuid& tenant) = 0;
    // Unindexes this very node; its parent and children links stay.
    virtual void removeNode(const groups::INodePtr& node) = 0;
    // An empty parent detaches the node.
    virtual void setParent(const groups::INodePtr& parent, const groups::INodePtr& node) = 0;
    virtual groups::INodePtr setKey(const groups::INodePtr& node, const da::NodeInfo& key) = 0;
    virtual void setLocationType(const groups::INodePtr& node, int locationType) = 0;
    virtual void setTenantUuid(const groups::INodePtr& node, const da::NodeUuid& tenant) = 0;
    // Case-sensitive: some node with a UUID has exactly this name.
    virtual bool hasNodeWithUuidNamed(const std::u16string& name) const = 0;
    virtual bool isReady() const = 0;
    // Unindexes every node whose id is not in the set; true when any was removed.
    virtual bool removeNodesNotIn(const std::set<int>& ids) = 0;
};

}  // namespace groups
