#include "tasks/groups/DatabaseGroupsManager.h"

#include <memory>
#include <tuple>
#include <utility>

#include <boost/uuid/uuid_io.hpp>

#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/SQLException.h"
#include "db/access/IGroupsData.h"
#include "db/access/IObjectTagsData.h"
#include "db/statements/RetrySqlCall.h"

namespace groups
{

namespace
{

using groups::INodePtr;

std::string nameOf(const INodePtr& node)
{
    return utils::toUtf8(node->getKey().name);
}

// A calendar time counts when its fields are within their ranges; negative fields (unsigned) do not.
bool isPresent(const std::tm& time)
{
    return static_cast<unsigned>(time.tm_mon) <= 11 && static_cast<unsigned>(time.tm_mday) >= 1 &&
           static_cast<unsigned>(time.tm_mday) <= 31 && static_cast<unsigned>(time.tm_hour) <= 23 &&
           static_cast<unsigned>(time.tm_min) <= 59 && static_cast<unsigned>(time.tm_sec) <= 59;
}

}  // namespace

DatabaseGroupsManager::DatabaseGroupsManager(IReporting& reporting, Data data, groups::IGroupsCache* cache)
    : groups::GroupsManagerBase(reporting, cache, 0), m_data(std::move(data))
{
    load();
}

DatabaseGroupsManager::~DatabaseGroupsManager() = default;

std::shared_ptr<da::IGroupsData> DatabaseGroupsManager::groupsData() const
{
    return std::get<0>(m_data());
}

void DatabaseGroupsManager::load()
{
    const std::vector<da::GroupInfoAndParentId> rows = groupsData()->getAllGroups();

    INodePtr rootNode;
    std::vector<std::pair<INodePtr, std::int32_t>> links;
    for (const auto& row : rows)
    {
        const da::NodeInfo key(utils::toWideReplacing(row.name), row.uuid);
        INodePtr node = cache().addNode(key, !row.isComputer, row.id, row.locationType, row.tenantUuid);
        if (row.uuid == da::rootGroupUuid)
            rootNode = node;
        if (row.parentId)
            links.emplace_back(node, *row.parentId);
    }
    for (const auto& [node, parentId] : links)
    {
        INodePtr parent;
        if (parentId == 0)
        {
            // 0 leaves a group detached and puts a computer under the root.
            if (node->isGroup() || !rootNode)
                continue;
            parent = rootNode;
        }
        else
            parent = cache().findById(parentId);
        cache().setParent(parent, node);
    }
    if (!rootNode)
    {
        // The rest of the server needs a root: a database that lost its row gets it stored again.
        reporting().error("DatabaseGroupsManager: the root group is not stored; it is added again");
        std::lock_guard lock(managerLock());
        rootNode = createNode(groups::rootKey(), true, 0, da::NodeUuid(), da::EClientConnectionInfo::NotConnected);
    }
    setRoot(rootNode);
}

std::optional<da::GroupMachineInfo> DatabaseGroupsManager::getMachineData(int machineId)
{
    const INodePtr node = findById(machineId);
    if (!node || node->isGroup())
        return std::nullopt;
    {
        std::lock_guard lock(m_machineDataLock);
        if (const auto it = m_machineData.find(machineId); it != m_machineData.end())
            return it->second;
    }
    try
    {
        const std::optional<da::GroupMachineInfo> stored = groupsData()->getGroupMachineDataFromDb(machineId);
        if (!stored)
            return std::nullopt;
        const da::GroupMachineInfo& data = *stored;
        std::lock_guard lock(m_machineDataLock);
        if (m_machineData.size() >= kMachineDataCapacity)
            m_machineData.clear();
        m_machineData[machineId] = data;
        return data;
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(reporting(), e);
        return std::nullopt;
    }
}

void DatabaseGroupsManager::setMachineData(int machineId, const da::GroupMachineInfo& data)
{
    std::lock_guard lock(m_machineDataLock);
    m_machineData[machineId] = data;
}

std::optional<std::set<std::u16string>> DatabaseGroupsManager::getMachineTags(int machineId)
{
    try
    {
        const std::vector<std::string> tags =
            std::get<1>(m_data())->getTagsForObject(machineId, ah::DatabaseObjectType::Computer);
        std::set<std::u16string> names;
        for (const std::string& tag : tags)
        {
            std::u16string name = utils::toWideReplacing(tag);
            utils::toLowerInPlace(name);
            names.insert(std::move(name));
        }
        return names;
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(reporting(), e);
        return std::nullopt;
    }
}

void DatabaseGroupsManager::verifyAgainstDatabase()
{
    std::set<std::int32_t> ids;
    try
    {
        // Nothing is pruned against a list that could not be read.
        ids = groupsData()->getAllGroupIds();
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(reporting(), e);
        return;
    }

    // A merge or a computer's registration must not see the tree half pruned.
    std::lock_guard lock(managerLock());
    std::vector<INodePtr> pending;
    if (root())
        pending.push_back(root());
    while (!pending.empty())
    {
        const INodePtr node = std::move(pending.back());
        pending.pop_back();
        for (const auto& [hash, child] : node->getChildren())
        {
            if (child->isGroup())
                pending.push_back(child);
            else if (ids.count(child->getId()) == 0)
                removeNodeFromTree(child);
        }
    }
    if (cache().removeNodesNotIn(std::set<int>(ids.begin(), ids.end())))
        reporting().error("Groups tree not synchronized with groups cache");
}

void DatabaseGroupsManager::storeNewNode(da::GroupInfo& info, da::EClientConnectionInfo connection)
{
    const da::NewGroup stored = groupsData()->newGroup(info, connection);
    info.id = stored.id;
    info.name = stored.name;
    if (stored.computerCreated)
        reporting().debug("DatabaseGroupsManager: group {} added to database, connection info: {}", info.id,
                          groups::connectionInfoText(connection));
}

void DatabaseGroupsManager::setParent(const INodePtr& parent, const INodePtr& node)
{
    if (!node)
        return;
    const INodePtr old = node->getParent();
    if (old == parent)
        return;
    bool fromUnmanaged = false;
    if (old)
    {
        reporting().debug("GroupsManager: group {} changed parent from {} to {}", nameOf(node), nameOf(old),
                          parent ? nameOf(parent) : std::string("(empty)"));
        fromUnmanaged = old->getKey().uuid == groups::unmanagedKey().uuid;
    }
    groups::GroupsManagerBase::setParent(parent, node);

    // The database gets what the cache holds now: a link the cache refused is not stored either.
    const INodePtr cached = cache().findById(node->getId());
    if (!cached)
        return;
    const INodePtr now = cached->getParent();
    if (now == old)
        return;
    try
    {
        groupsData()->updateGroupParent(cached->getId(), now ? now->getId() : 0);
        if (fromUnmanaged)
            groupsData()->markGroupsWithRemoved({cached->getId()}, false);
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(reporting(), e);
    }
}

void DatabaseGroupsManager::storeLinkOfNewComputer(const INodePtr& node)
{
    const INodePtr cached = cache().findById(node->getId());
    if (!cached)
        return;
    // A merge may move the computer meanwhile, and store its own link: the one stored last is the cache's.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const INodePtr parent = cached->getParent();
        if (!parent)
            return;
        try
        {
            groupsData()->updateGroupParent(cached->getId(), parent->getId());
        }
        catch (const dbc::SQLException& e)
        {
            dbc::errorLocalized(reporting(), e);
            return;
        }
        if (cached->getParent() == parent)
            return;
    }
}

INodePtr DatabaseGroupsManager::setKey(const INodePtr& node, const da::NodeInfo& key)
{
    try
    {
        groupsData()->updateGroupFqdnUuid(node->getId(), key);
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(reporting(), e);
        return node;
    }
    return groups::GroupsManagerBase::setKey(node, key);
}

void DatabaseGroupsManager::setLocationType(const INodePtr& node, int locationType)
{
    try
    {
        groupsData()->updateLocationType(node->getId(), locationType);
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(reporting(), e);
        return;
    }
    reporting().debug("DatabaseGroupsManager: Group {} changed location type from {} to {}", nameOf(node),
                      node->getLocationType(), locationType);
    groups::GroupsManagerBase::setLocationType(node, locationType);
}

void DatabaseGroupsManager::setTenantUuid(const INodePtr& node, const da::NodeUuid& tenant)
{
    try
    {
        groupsData()->updateTenantUuid(node->getId(), tenant);
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(reporting(), e);
        return;
    }
    reporting().debug("DatabaseGroupsManager: Group {} changed tenant uuid from {} to {}", nameOf(node),
                      boost::uuids::to_string(node->getTenantUuid().uuid()), boost::uuids::to_string(tenant.uuid()));
    groups::GroupsManagerBase::setTenantUuid(node, tenant);
}

void DatabaseGroupsManager::removeNode(const INodePtr& node)
{
    try
    {
        groupsData()->removeGroup(node->getId());
        reporting().debug("DatabaseGroupsManager: group {} removed from database", node->getId());
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(reporting(), e);
    }
    removeNodeFromTree(node);
}

bool DatabaseGroupsManager::isRemovableMachine(const INodePtr& node)
{
    if (!node || node->isGroup())
        return false;
    try
    {
        const std::shared_ptr<da::IGroupsData> dataAccess = groupsData();
        const std::optional<da::MachineContactTimes> contact =
            dataAccess->getMachineConnectionAndStatusCheckInfo(node->getId());
        if (!contact)
            return false;
        if (isPresent(contact->lastConnected) || isPresent(contact->lastStatusCheck))
            return false;
        if (!dataAccess->groupHasAlarms(node->getId()))
            return true;
        reporting().info("Group {} has associated alarms, but has neither connection nor status check time info",
                         node->getId());
        return false;
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(reporting(), e);
        return false;
    }
}

void DatabaseGroupsManager::markRemoved(const INodePtr& node)
{
    m_removedIds.push_back(node->getId());
}

void DatabaseGroupsManager::flushRemoved()
{
    if (m_removedIds.empty())
        return;
    try
    {
        // Kept for the next flush when the database did not take them.
        groupsData()->markGroupsWithRemoved(m_removedIds, true);
        m_removedIds.clear();
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(reporting(), e);
    }
}

std::unique_ptr<DatabaseGroupsManager>
makeDatabaseGroupsManager(IReporting& reporting, da::IDataAccessFactory* dataAccessFactory, groups::IGroupsCache* cache)
{
    return std::make_unique<DatabaseGroupsManager>(
        reporting, da::supplyDataAreas<da::IGroupsData, da::IObjectTagsData>(*dataAccessFactory), cache);
}

}  // namespace groups
