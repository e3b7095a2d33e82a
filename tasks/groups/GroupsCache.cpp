#include "tasks/groups/GroupsCache.h"

#include <algorithm>
#include <cwctype>

#include "tasks/groups/Node.h"

namespace groups
{

namespace
{

using groups::INodePtr;
using groups::Node;

wint_t foldUnit(char16_t unit)
{
    return std::towlower(static_cast<wint_t>(unit));
}

// Every node of the cache is one that addNode made.
Node& asNode(const INodePtr& node)
{
    return static_cast<Node&>(*node);
}

// True when the entry was this very node's and is gone.
template <typename Map, typename Key>
bool eraseIfSame(Map& map, const Key& key, const INodePtr& node)
{
    const auto it = map.find(key);
    if (it == map.end() || it->second != node)
        return false;
    map.erase(it);
    return true;
}

}  // namespace

bool GroupsCache::NameLess::operator()(const std::u16string& a, const std::u16string& b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return foldUnit(x) < foldUnit(y); });
}

GroupsCache::GroupsCache() : m_byUuid(8), m_byId(8), m_companyByTenant(8)
{
    m_byUuid.max_load_factor(1.0f);
    m_byId.max_load_factor(1.0f);
    m_companyByTenant.max_load_factor(1.0f);
}

GroupsCache::~GroupsCache() = default;

INodePtr GroupsCache::findByKey(const da::NodeInfo& key) const
{
    std::lock_guard lock(m_lock);
    if (!key.uuid.is_nil())
    {
        if (const auto it = m_byUuid.find(key.uuid); it != m_byUuid.end())
            return it->second;
    }
    const auto [first, last] = m_byName.equal_range(key.name);
    for (auto it = first; it != last; ++it)
    {
        if (it->second->getKey().uuid.is_nil())
            return it->second;
    }
    return nullptr;
}

INodePtr GroupsCache::findByUuid(const boost::uuids::uuid& uuid) const
{
    if (uuid.is_nil())
        return nullptr;
    std::lock_guard lock(m_lock);
    const auto it = m_byUuid.find(uuid);
    return it != m_byUuid.end() ? it->second : nullptr;
}

INodePtr GroupsCache::findById(int id) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_byId.find(id);
    return it != m_byId.end() ? it->second : nullptr;
}

std::vector<INodePtr> GroupsCache::findAllByName(const std::u16string& name) const
{
    std::lock_guard lock(m_lock);
    std::vector<INodePtr> nodes;
    const auto [first, last] = m_byName.equal_range(name);
    for (auto it = first; it != last; ++it)
        nodes.push_back(it->second);
    return nodes;
}

INodePtr GroupsCache::findCompanyGroupByTenant(const da::NodeUuid& tenant) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_companyByTenant.find(tenant);
    return it != m_companyByTenant.end() ? it->second : nullptr;
}

INodePtr GroupsCache::addNode(const da::NodeInfo& key, bool isGroup, int id, int locationType,
                              const da::NodeUuid& tenant)
{
    auto node = std::make_shared<Node>(key, isGroup, id, locationType, tenant);
    std::lock_guard lock(m_lock);
    return indexLocked(node);
}

INodePtr GroupsCache::indexLocked(const INodePtr& node)
{
    const da::NodeInfo key = node->getKey();
    // A UUID taken by another node stays that node's, and only the node filed under it names it taken.
    if (!key.uuid.is_nil() && m_byUuid.emplace(key.uuid, node).second)
        ++m_uuidNodeNames[key.name];
    // After the nodes of an equal name already there.
    m_byName.emplace_hint(m_byName.upper_bound(key.name), key.name, node);
    m_byId.emplace(node->getId(), node);
    registerCompanyLocked(node);
    return node;
}

void GroupsCache::registerCompanyLocked(const INodePtr& node)
{
    const INodePtr company = node->getCompanyGroup();
    if (!company)
        return;
    const da::NodeUuid tenant = company->getTenantUuid();
    if (!tenant.is_nil())
        m_companyByTenant[tenant] = company;
}

void GroupsCache::removeNode(const INodePtr& node)
{
    unindex(node);
}

void GroupsCache::unindex(const INodePtr& node)
{
    if (!node)
        return;
    std::lock_guard lock(m_lock);
    const da::NodeInfo key = node->getKey();
    // Entries of other nodes that share a UUID, a name or an id stay.
    if (!key.uuid.is_nil() && eraseIfSame(m_byUuid, key.uuid, node))
        forgetUuidNodeName(key.name);
    const auto [first, last] = m_byName.equal_range(key.name);
    for (auto it = first; it != last;)
    {
        if (it->second == node)
            it = m_byName.erase(it);
        else
            ++it;
    }
    eraseIfSame(m_byId, node->getId(), node);
    if (const INodePtr company = node->getCompanyGroup(); company == node)
        eraseIfSame(m_companyByTenant, company->getTenantUuid(), node);
}

void GroupsCache::forgetUuidNodeName(const std::u16string& name)
{
    const auto it = m_uuidNodeNames.find(name);
    if (it != m_uuidNodeNames.end() && --it->second == 0)
        m_uuidNodeNames.erase(it);
}

void GroupsCache::setParent(const INodePtr& parent, const INodePtr& node)
{
    if (!node)
        return;
    std::lock_guard lock(m_lock);
    const auto cached = m_byId.find(node->getId());
    if (cached == m_byId.end())
        return;
    const INodePtr n = cached->second;
    INodePtr p;
    if (parent)
    {
        if (const auto it = m_byId.find(parent->getId()); it != m_byId.end())
            p = it->second;
    }
    // A link that would make the node its own ancestor is refused: every walk up the tree would never end.
    for (INodePtr ancestor = p; ancestor; ancestor = ancestor->getParent())
    {
        if (ancestor == n)
            return;
    }
    asNode(n).setParent(p);
    if (p)
    {
        asNode(p).addChild(n);
        registerCompanyLocked(n);
    }
}

INodePtr GroupsCache::setKey(const INodePtr& node, const da::NodeInfo& key)
{
    if (!node)
        return node;
    INodePtr n;
    {
        std::lock_guard lock(m_lock);
        const auto it = m_byId.find(node->getId());
        if (it == m_byId.end())
            return node;
        n = it->second;
    }
    unindex(n);
    asNode(n).setKey(key);
    // The parent files its children under their key hashes.
    if (const INodePtr parent = n->getParent())
        asNode(parent).rekeyChild(n);
    std::lock_guard lock(m_lock);
    return indexLocked(n);
}

void GroupsCache::setLocationType(const INodePtr& node, int locationType)
{
    if (!node)
        return;
    std::lock_guard lock(m_lock);
    if (const auto it = m_byId.find(node->getId()); it != m_byId.end())
        asNode(it->second).setLocationType(locationType);
}

void GroupsCache::setTenantUuid(const INodePtr& node, const da::NodeUuid& tenant)
{
    if (!node)
        return;
    std::lock_guard lock(m_lock);
    const auto it = m_byId.find(node->getId());
    if (it == m_byId.end())
        return;
    const INodePtr n = it->second;
    const da::NodeUuid old = n->getTenantUuid();
    if (old == tenant)
        return;
    if (!old.is_nil())
        eraseIfSame(m_companyByTenant, old, n);
    asNode(n).setTenantUuid(tenant);
    registerCompanyLocked(n);
}

bool GroupsCache::hasNodeWithUuidNamed(const std::u16string& name) const
{
    std::lock_guard lock(m_lock);
    return m_uuidNodeNames.contains(name);
}

bool GroupsCache::isReady() const
{
    return true;
}

bool GroupsCache::removeNodesNotIn(const std::set<int>& ids)
{
    std::vector<INodePtr> stale;
    {
        std::lock_guard lock(m_lock);
        for (const auto& [id, node] : m_byId)
        {
            if (ids.count(id) == 0)
                stale.push_back(node);
        }
    }
    for (const INodePtr& node : stale)
        unindex(node);
    return !stale.empty();
}

std::unique_ptr<IGroupsCache> makeGroupsCache()
{
    return std::make_unique<GroupsCache>();
}

}  // namespace groups
