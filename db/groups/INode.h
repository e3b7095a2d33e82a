#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/identifiers/MachineKey.h"
#include "db/access/GroupRecords.h"

namespace groups
{

class INode;
class IGroupsRoot;
using INodePtr = std::shared_ptr<INode>;
// A node's children, keyed by the hash of each child's key.
using NodeChildren = std::unordered_map<std::uint64_t, INodePtr>;

// Built-in keys; their UUIDs are the same in every installation and in the database.
const da::NodeInfo& rootKey();          // "All"
const da::NodeInfo& unmanagedKey();     // "Unmanaged"
const da::NodeInfo& lostAndFoundKey();  // "Lost & Found"

// Console location types of groups (the numbers are the console's).
enum class LocationType : std::int32_t
{
    UNKNOWN = 0,
    MSP_ROOT = 1,
    MSP_MANAGER = 2,
    MSP_COMPANY = 3,
    MSP_CUSTOMER = 4,
    MSP_SHARED = 5,
    SITE = 6,
    COMPANY = 7,
};

// A group or a computer of the computer-groups tree. Nodes are shared; a parent holds its children strongly
// and a child its parent weakly. Every getter reads under the node's own lock. The tree itself lives with
// the maintenance tasks; the agents' channel, the event store writer and the rule translation see it
// through this interface. Computers and groups share one id space.
class INode
{
public:
    virtual ~INode() = default;

    // The computer's name and its UUID in the management console (nil when the console does not manage
    // it). Stays valid for the node's life: a re-key keeps the earlier key objects.
    virtual const utils::MachineKey& name() const = 0;
    // A copy, so that a concurrent re-key is never seen half-written.
    virtual da::NodeInfo getKey() const = 0;
    virtual int getId() const = 0;
    // Empty when the parent is gone or was never set.
    virtual INodePtr getParent() const = 0;
    // A copy of the children map.
    virtual NodeChildren getChildren() const = 0;
    virtual int getLocationType() const = 0;
    // Removes every child entry that refers to this very object.
    virtual void removeChild(const INodePtr& child) = 0;
    // Inside a tenant, the tenant's topmost group; outside any, the nearest company location; else empty.
    virtual INodePtr getCompanyGroup() const = 0;
    virtual da::NodeUuid getTenantUuid() const = 0;
    virtual bool isGroup() const = 0;
    // Location types MSP_COMPANY, MSP_CUSTOMER and COMPANY.
    virtual bool isCompanyLocation() const = 0;
    virtual std::uint64_t getKeyHash() const = 0;
};

// The node and its descendants in pre-order (siblings in the children map's order): the groups, and the
// computers too when includeMachines is set. Empty for an empty node.
std::vector<INodePtr> collectSubtree(const INodePtr& node, bool includeMachines);

// The node's company group, or the tree's root when it has none (or there is no node).
INodePtr nearestGroupOrRoot(IGroupsRoot& tree, const INodePtr& node);

}  // namespace groups
