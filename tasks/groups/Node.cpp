/*
 * Holds one tree node's key, attributes and links, guarded by the node's own mutex. The parent is
 * held weakly, and children are filed by key hash. Linking takes two calls, setParent on the child
 * and then addChild on the parent; in the reverse order, relinking under the same parent would
 * take the child out again. No method holds two nodes' locks at once.
 */
#include "tasks/groups/Node.h"

namespace groups
{

Node::Node(const da::NodeInfo& key, bool isGroup, int id, int locationType, const da::NodeUuid& tenantUuid)
    : m_isGroup(isGroup), m_children(8), m_id(id), m_locationType(locationType), m_tenantUuid(tenantUuid)
{
    m_keys.push_back(std::make_unique<const da::NodeInfo>(key));
    m_children.max_load_factor(1.0f);
}

Node::~Node() = default;

// The reference outlives the lock but stays valid for the node's life: setKey appends a separately
// allocated key and leaves the old ones alone, so after a rename the caller still reads the
// earlier name.
const utils::MachineKey& Node::name() const
{
    std::lock_guard lock(m_lock);
    return *m_keys.back();
}

da::NodeInfo Node::getKey() const
{
    std::lock_guard lock(m_lock);
    return *m_keys.back();
}

int Node::getId() const
{
    std::lock_guard lock(m_lock);
    return m_id;
}

INodePtr Node::getParent() const
{
    std::lock_guard lock(m_lock);
    return m_parent.lock();
}

NodeChildren Node::getChildren() const
{
    // Returned as a copy, so a caller can relink children while iterating over it, as merge does.
    std::lock_guard lock(m_lock);
    return m_children;
}

int Node::getLocationType() const
{
    std::lock_guard lock(m_lock);
    return m_locationType;
}

void Node::removeChild(const INodePtr& child)
{
    eraseChild(child.get());
}

void Node::eraseChild(const INode* child)
{
    // Read before this node's lock is taken, because getKeyHash locks the child.
    const std::uint64_t hash = child->getKeyHash();
    std::lock_guard lock(m_lock);
    // Usually filed under its current key hash; a scan finds one re-keyed since it was linked.
    if (const auto filed = m_children.find(hash); filed != m_children.end() && filed->second.get() == child)
    {
        m_children.erase(filed);
        return;
    }
    for (auto it = m_children.begin(); it != m_children.end();)
    {
        if (it->second.get() == child)
            it = m_children.erase(it);
        else
            ++it;
    }
}

// A computer starts from its parent, a group from itself. If the start has a tenant, the climb
// stops at the first ancestor with a different one and gives the topmost node reached: for tenants
// T, T, nil going up, the second. Otherwise it gives the nearest node of a company location type,
// or empty if there is none.
INodePtr Node::getCompanyGroup() const
{
    INodePtr start;
    if (isGroup())
        start = std::const_pointer_cast<INode>(shared_from_this());
    else
        start = getParent();
    if (!start)
        return nullptr;

    const da::NodeUuid tenant = start->getTenantUuid();
    INodePtr firstCompanyLocation;
    INodePtr lastOfTenant;
    for (INodePtr current = start; current; current = current->getParent())
    {
        if (!tenant.is_nil() && current->getTenantUuid() != tenant)
            break;
        if (!firstCompanyLocation && current->isCompanyLocation())
            firstCompanyLocation = current;
        lastOfTenant = current;
    }
    return tenant.is_nil() ? firstCompanyLocation : lastOfTenant;
}

da::NodeUuid Node::getTenantUuid() const
{
    std::lock_guard lock(m_lock);
    return m_tenantUuid;
}

bool Node::isGroup() const
{
    std::lock_guard lock(m_lock);
    return m_isGroup;
}

bool Node::isCompanyLocationType(int locationType) noexcept
{
    return locationType == static_cast<int>(LocationType::MSP_COMPANY) ||
           locationType == static_cast<int>(LocationType::MSP_CUSTOMER) ||
           locationType == static_cast<int>(LocationType::COMPANY);
}

bool Node::isCompanyLocation() const
{
    return isCompanyLocationType(getLocationType());
}

std::uint64_t Node::getKeyHash() const
{
    std::lock_guard lock(m_lock);
    return da::NodeInfo::hash(*m_keys.back());
}

void Node::setParent(const INodePtr& parent)
{
    // The lock must end before the old parent is called: eraseChild asks this node for its key
    // hash, which takes the same mutex and would deadlock.
    INodePtr old;
    {
        std::lock_guard lock(m_lock);
        old = m_parent.lock();
    }
    // By identity, not by key hash: a node re-keyed since it was linked is filed under its old hash.
    if (old)
    {
        if (auto* oldNode = dynamic_cast<Node*>(old.get()))
            oldNode->eraseChild(this);
        else
            old->removeChild(std::const_pointer_cast<INode>(shared_from_this()));
    }
    std::lock_guard lock(m_lock);
    m_parent = parent;
}

void Node::addChild(const INodePtr& child)
{
    const std::uint64_t hash = child->getKeyHash();
    std::lock_guard lock(m_lock);
    m_children.emplace(hash, child);
}

// Call this after the child's setKey, since the new hash is read from the child. A child filed
// under 5 whose key now hashes to 9 moves to entry 9.
void Node::rekeyChild(const INodePtr& child)
{
    const std::uint64_t hash = child->getKeyHash();
    std::lock_guard lock(m_lock);
    // Another child under the new hash keeps it; this one then stays where it is rather than being lost.
    if (m_children.count(hash) != 0)
        return;
    for (auto it = m_children.begin(); it != m_children.end(); ++it)
    {
        if (it->second == child)
        {
            m_children.erase(it);
            m_children.emplace(hash, child);
            return;
        }
    }
}

void Node::setKey(const da::NodeInfo& key)
{
    std::lock_guard lock(m_lock);
    m_keys.push_back(std::make_unique<const da::NodeInfo>(key));
}

void Node::setLocationType(int locationType)
{
    std::lock_guard lock(m_lock);
    m_locationType = locationType;
}

void Node::setTenantUuid(const da::NodeUuid& tenantUuid)
{
    std::lock_guard lock(m_lock);
    m_tenantUuid = tenantUuid;
}

}  // namespace groups
