#include "tasks/groups/GroupsManagerBase.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"

namespace groups
{

namespace
{

using groups::INodePtr;

// The nodes of a tree in pre-order: the node, then each child's subtree in the children map's order.
std::vector<INodePtr> preOrder(const INodePtr& top)
{
    std::vector<INodePtr> result;
    if (!top)
        return result;
    std::vector<INodePtr> pending{top};
    while (!pending.empty())
    {
        INodePtr current = std::move(pending.back());
        pending.pop_back();
        const groups::NodeChildren children = current->getChildren();
        std::vector<INodePtr> ordered;
        ordered.reserve(children.size());
        for (const auto& entry : children)
            ordered.push_back(entry.second);
        pending.insert(pending.end(), std::make_move_iterator(ordered.rbegin()),
                       std::make_move_iterator(ordered.rend()));
        result.push_back(std::move(current));
    }
    return result;
}

// The keys of the current tree that no incoming node has claimed yet, in pre-order. Claiming is by key
// equality and takes the first unclaimed equal key; an index keeps a merge of a large tree linear.
class Leftovers
{
public:
    void add(const da::NodeInfo& key)
    {
        m_positions[key].push_back(m_keys.size());
        m_keys.push_back(key);
        m_claimed.push_back(false);
    }

    void claim(const da::NodeInfo& key)
    {
        const auto it = m_positions.find(key);
        if (it == m_positions.end() || it->second.empty())
            return;
        m_claimed[it->second.front()] = true;
        it->second.pop_front();
    }

    template <typename Visit>
    void forEachUnclaimed(Visit&& visit) const
    {
        for (std::size_t i = 0; i < m_keys.size(); ++i)
        {
            if (!m_claimed[i])
                visit(m_keys[i]);
        }
    }

private:
    struct KeyHash
    {
        std::size_t operator()(const da::NodeInfo& key) const noexcept
        {
            return static_cast<std::size_t>(da::NodeInfo::hash(key));
        }
    };

    std::vector<da::NodeInfo> m_keys;
    std::vector<bool> m_claimed;
    std::unordered_map<da::NodeInfo, std::deque<std::size_t>, KeyHash> m_positions;
};

// Runs a database write with the manager's lock released; the lock is held again afterwards, a failure's
// way out included, so that the registration ends under it as every change of the manager's state.
template <typename Write>
void storeUnlocked(std::unique_lock<std::mutex>& lock, Write&& write)
{
    lock.unlock();
    try
    {
        write();
    }
    catch (...)
    {
        lock.lock();
        throw;
    }
    lock.lock();
}

// What storeNewNode is given for a node that is not stored yet.
da::GroupInfo newNodeInfo(const da::NodeInfo& key, bool isGroup, int locationType, const da::NodeUuid& tenant)
{
    da::GroupInfo info;
    info.id = 0;
    info.name = utils::toUtf8(key.name);
    info.uuid = key.uuid;
    info.isComputer = !isGroup;
    info.locationType = locationType;
    info.tenantUuid = tenant;
    return info;
}

// A node gets a UUID it lacks; a known UUID is never replaced, and a name changes only to another non-empty
// spelling.
bool keyNeedsUpdate(const da::NodeInfo& current, const da::NodeInfo& wanted)
{
    if (current.uuid.is_nil() && !wanted.uuid.is_nil())
        return true;
    return current.name != wanted.name && !wanted.name.empty();
}

}  // namespace

const char* connectionInfoText(da::EClientConnectionInfo connection) noexcept
{
    switch (connection)
    {
    case da::EClientConnectionInfo::NotConnected:
        return "NotConnected";
    case da::EClientConnectionInfo::EventsUpload:
        return "EventsUpload";
    case da::EClientConnectionInfo::StatusCheck:
        return "StatusCheck";
    }
    return "Unknown";
}

GroupsManagerBase::GroupsManagerBase(IReporting& reporting, IGroupsCache* cache, int firstId)
    : m_reporting(reporting), m_cache(cache), m_nextId(firstId)
{
}

GroupsManagerBase::~GroupsManagerBase() = default;

INodePtr GroupsManagerBase::getRoot()
{
    std::lock_guard lock(m_lock);
    return m_root;
}

INodePtr GroupsManagerBase::findByUuid(const boost::uuids::uuid& uuid)
{
    std::lock_guard lock(m_lock);
    return m_cache->findByUuid(uuid);
}

INodePtr GroupsManagerBase::findById(int id)
{
    std::lock_guard lock(m_lock);
    return m_cache->findById(id);
}

std::vector<INodePtr> GroupsManagerBase::findNodesByName(const std::u16string& name)
{
    std::lock_guard lock(m_lock);
    return m_cache->findAllByName(name);
}

std::vector<INodePtr> GroupsManagerBase::getOrCreateMachinesByName(const std::u16string& name)
{
    std::lock_guard lock(m_lock);
    std::vector<INodePtr> nodes = m_cache->findAllByName(name);
    if (nodes.empty())
    {
        const da::NodeInfo key(name, boost::uuids::uuid{});
        INodePtr machine = createNode(key, false, 0, da::NodeUuid(), da::EClientConnectionInfo::NotConnected);
        setParent(getOrCreateUnmanaged(), machine);
        nodes.push_back(std::move(machine));
    }
    return nodes;
}

std::optional<da::GroupMachineInfo> GroupsManagerBase::getMachineData(int)
{
    return std::nullopt;
}

void GroupsManagerBase::setMachineData(int, const da::GroupMachineInfo&) {}

std::optional<std::set<std::u16string>> GroupsManagerBase::getMachineTags(int)
{
    return std::nullopt;
}

std::uint64_t GroupsManagerBase::getVersionTag()
{
    std::lock_guard lock(m_lock);
    return m_versionTag;
}

void GroupsManagerBase::verifyAgainstDatabase() {}

INodePtr GroupsManagerBase::getOrCreateMachine(const da::NodeInfo& key, da::EClientConnectionInfo connection)
{
    // Most polls come from computers known under this very key: they need nothing the manager's lock
    // guards, and must not wait behind another computer's registration and its database writes. What the
    // lock would change (a new node, a new key) goes the long way, which looks again under the lock.
    if (INodePtr known = findKnownMachine(key))
        return known;
    std::u16string folded = key.name;
    utils::toLowerInPlace(folded);
    std::unique_lock lock(m_lock);
    for (;;)
    {
        if (INodePtr node = m_cache->findByKey(key))
            return updateKeyIfChanged(node, key);
        // A computer of this name that is being stored may be the one this key finds.
        if (!m_registering.contains(folded))
            break;
        m_registered.wait(lock);
    }
    if (m_cache->hasNodeWithUuidNamed(key.name))
        m_reporting.info("Duplicate machines name: {}", utils::toUtf8(key.name));

    // The database's writes of a new computer run without the manager's lock: polls of other computers,
    // new ones included, go on meanwhile.
    m_registering.insert(folded);
    struct Registration
    {
        GroupsManagerBase& manager;
        const std::u16string& folded;
        ~Registration()
        {
            manager.m_registering.erase(folded);
            manager.m_registered.notify_all();
        }
    } registration{*this, folded};
    ++m_versionTag;
    da::GroupInfo info = newNodeInfo(key, false, 0, da::NodeUuid());
    storeUnlocked(lock, [&] { storeNewNode(info, connection); });
    INodePtr node = m_cache->addNode(key, false, info.id, 0, da::NodeUuid());
    // Linked in memory under the lock, as a merge expects to find it; its link is stored without the lock.
    m_cache->setParent(getOrCreateUnmanaged(), node);
    storeUnlocked(lock, [&] { storeLinkOfNewComputer(node); });
    return updateKeyIfChanged(node, key);
}

void GroupsManagerBase::storeLinkOfNewComputer(const INodePtr&) {}

void GroupsManagerBase::storeNewNode(da::GroupInfo& info, da::EClientConnectionInfo)
{
    info.id = m_nextId++;
}

void GroupsManagerBase::setParent(const INodePtr& parent, const INodePtr& node)
{
    m_cache->setParent(parent, node);
}

INodePtr GroupsManagerBase::setKey(const INodePtr& node, const da::NodeInfo& key)
{
    return m_cache->setKey(node, key);
}

void GroupsManagerBase::setLocationType(const INodePtr& node, int locationType)
{
    m_cache->setLocationType(node, locationType);
}

void GroupsManagerBase::setTenantUuid(const INodePtr& node, const da::NodeUuid& tenant)
{
    m_cache->setTenantUuid(node, tenant);
}

void GroupsManagerBase::removeNode(const INodePtr& node)
{
    removeNodeFromTree(node);
}

void GroupsManagerBase::removeNodeFromTree(const INodePtr& node)
{
    if (!node)
        return;
    if (const INodePtr parent = node->getParent())
        parent->removeChild(node);
    m_cache->removeNode(node);
}

bool GroupsManagerBase::isRemovableMachine(const INodePtr&)
{
    return false;
}

void GroupsManagerBase::markRemoved(const INodePtr&) {}

void GroupsManagerBase::flushRemoved() {}

groups::INodePtr GroupsManagerBase::findOrAddMachine(const utils::MachineKey& key, int kind)
{
    return getOrCreateMachine(key, static_cast<da::EClientConnectionInfo>(kind));
}

groups::INodePtr GroupsManagerBase::findKnownMachine(const utils::MachineKey& key)
{
    if (INodePtr known = m_cache->findByKey(key); known && !keyNeedsUpdate(known->getKey(), key))
        return known;
    return nullptr;
}

groups::INodePtr GroupsManagerBase::findNode(int nodeId)
{
    return findById(nodeId);
}

INodePtr GroupsManagerBase::createNode(const da::NodeInfo& key, bool isGroup, int locationType,
                                       const da::NodeUuid& tenant, da::EClientConnectionInfo connection)
{
    ++m_versionTag;
    da::GroupInfo info = newNodeInfo(key, isGroup, locationType, tenant);
    storeNewNode(info, connection);
    return m_cache->addNode(key, isGroup, info.id, locationType, tenant);
}

INodePtr GroupsManagerBase::getOrCreateUnmanaged()
{
    if (INodePtr unmanaged = m_cache->findByKey(groups::unmanagedKey()))
        return unmanaged;
    INodePtr unmanaged =
        createNode(groups::unmanagedKey(), true, 0, da::NodeUuid(), da::EClientConnectionInfo::NotConnected);
    setParent(m_root, unmanaged);
    return unmanaged;
}

INodePtr GroupsManagerBase::updateKeyIfChanged(const INodePtr& node, const da::NodeInfo& key)
{
    const da::NodeInfo current = node->getKey();
    if (!keyNeedsUpdate(current, key))
        return node;
    if (current.uuid.is_nil() && !key.uuid.is_nil())
        return setKey(node, key);
    return setKey(node, da::NodeInfo(key.name, current.uuid));
}

void GroupsManagerBase::merge(IGroupsManager& incoming, bool updateAllKeys)
{
    std::lock_guard lock(m_lock);

    Leftovers leftovers;
    for (const INodePtr& node : preOrder(m_root))
        leftovers.add(node->getKey());

    std::vector<std::pair<INodePtr, boost::uuids::uuid>> links;
    const boost::uuids::uuid rootUuid = groups::rootKey().uuid;
    for (const INodePtr& x : preOrder(incoming.getRoot()))
    {
        const da::NodeInfo key = x->getKey();
        INodePtr e = m_cache->findByKey(key);
        if (!e)
            e = createNode(key, x->isGroup(), x->getLocationType(), x->getTenantUuid(),
                           da::EClientConnectionInfo::NotConnected);
        // A computer the incoming tree names by UUID keeps its own name unless every key is to be taken.
        if (updateAllKeys || e->isGroup() || key.uuid.is_nil())
            e = updateKeyIfChanged(e, key);
        if (e->isGroup())
        {
            const int locationType = x->getLocationType();
            if (locationType != 0 && locationType != e->getLocationType())
                setLocationType(e, locationType);
            const da::NodeUuid tenant = x->getTenantUuid();
            if (tenant != e->getTenantUuid())
                setTenantUuid(e, tenant);
        }
        if (key.uuid != rootUuid)
        {
            const INodePtr parent = x->getParent();
            links.emplace_back(e, parent ? parent->getKey().uuid : rootUuid);
        }
        leftovers.claim(e->getKey());
    }

    for (const auto& [node, parentUuid] : links)
    {
        INodePtr parent = m_cache->findByUuid(parentUuid);
        if (!parent)
            parent = m_root;
        setParent(parent, node);
    }

    leftovers.forEachUnclaimed([&](const da::NodeInfo& leftover) {
        const INodePtr node = m_cache->findByKey(leftover);
        if (!node)
        {
            if (!leftover.uuid.is_nil())
                m_reporting.debug("GroupsManagerBase: group {} was not found during merge",
                                  utils::toUtf8(leftover.name));
            return;
        }
        if (!node->isGroup())
        {
            if (isRemovableMachine(node))
                removeNode(node);
            else
            {
                setParent(getOrCreateUnmanaged(), node);
                markRemoved(node);
            }
            return;
        }
        if (node->getKey() == groups::unmanagedKey())
            return;
        for (const auto& [hash, child] : node->getChildren())
        {
            if (const INodePtr found = m_cache->findByKey(child->getKey()))
                setParent(m_root, found);
        }
        if (!node->getTenantUuid().is_nil())
            setTenantUuid(node, da::NodeUuid());
        setParent(nullptr, node);
    });

    flushRemoved();
}

}  // namespace groups
