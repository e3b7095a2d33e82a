/*
 * Runs one periodic synchronisation between the console and the server. A run fetches the
 * console's groups, computers and alerts, hands the inventory to the groups processor, and then
 * compares sorted copies with the snapshots kept from the last completed run to find renames, tag
 * changes, removed groups and moves. The snapshots are replaced after all the database steps,
 * because those steps read them as the old state. The groups cache supplies the numeric ids the
 * database needs, so an entry without a cache node is passed over. Tag synchronisation goes both
 * ways and keeps its own sync point, which moves forward when all its steps succeed.
 */
#include "console/sync/MendrixMachinesMetadataSyncTask.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <boost/functional/hash.hpp>
#include <boost/uuid/uuid_hash.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "common/utils/DateTimeText.h"
#include "common/utils/DurationText.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TimestampText.h"
#include "console/connector/IKorvanOrvelConnector.h"
#include "console/connector/KorvanOrvelConnectorError.h"
#include "console/sync/InventoryComparison.h"
#include "console/sync/SyncSettings.h"
#include "console/sync/TagDecision.h"
#include "db/SQLException.h"
#include "db/access/DataAccessTime.h"
#include "db/access/IConfigurationData.h"
#include "db/access/IConsoleSyncData.h"
#include "db/access/IObjectTagsData.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "tasks/groups/GroupsTree.h"
#include "tasks/groups/IGroupsCache.h"

namespace console_sync
{

namespace
{

using UuidSet = std::unordered_set<boost::uuids::uuid, boost::hash<boost::uuids::uuid>>;

// These numbers are cast to ah::DatabaseObjectType for the database calls and also serve as the
// keys of changedObjects in updateRevisionsOfMovedNodes.
constexpr std::int32_t kRulesKind = 5;
constexpr std::int32_t kExclusionsKind = 6;
constexpr std::int32_t kBannedModulesKind = 8;
constexpr std::int32_t kModuleSafeFlagsKind = 16;
// Bounds the walk up a chain of removed groups, which a broken snapshot could make circular.
constexpr std::size_t kMaxAncestorSteps = 1024;

// The general update interval is read first and serves as the fallback for the specific one, so
// `Server.GroupsAndMachinesSyncInterval` wins where both are set, and the default interval applies
// where neither is.
utils::Ticks metadataSyncInterval(const utils::ConfigurationManager& configuration)
{
    const utils::Ticks fallback = console_sync::readDuration(configuration, "TalisoServer.UpdateInterval",
                                                             MendrixMachinesMetadataSyncTask::kDefaultInterval,
                                                             utils::Ticks(utils::kTicksPerSecond));
    return console_sync::readDuration(configuration, "Server.GroupsAndMachinesSyncInterval", fallback, std::nullopt);
}

// A delay that is absent or does not parse leaves the first run due at once; a bad setting is not
// reported here.
utils::TimePoint metadataSyncFirstRun(const utils::ConfigurationManager& configuration, utils::TimePoint now)
{
    const std::optional<std::string> delay = configuration.findStringAtPath("Server.GroupsAndMachinesSyncStartDelay");
    utils::Ticks parsed{};
    if (delay && utils::parseDuration(*delay, parsed))
        return now + parsed;
    return now;
}

std::string joinObjectIds(const std::set<std::int64_t>& ids)
{
    return fmt::format("{}", fmt::join(ids, ","));
}

std::string joinTags(const std::vector<std::string>& tags)
{
    return fmt::format("{}", fmt::join(tags, ","));
}

// std::unique drops adjacent repeats alone, so the sort has to come first: {b, a, b} becomes {a,
// b, b} and then {a, b}.
void sortTags(std::vector<std::string>& tags)
{
    std::sort(tags.begin(), tags.end());
    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
}

// The tags to add to and remove from one computer on one side. synchronizeTags builds one list of
// these for the database and another for the console.
struct TagChanges
{
    boost::uuids::uuid computer{};
    std::vector<std::string> add;
    std::vector<std::string> remove;
};

}  // namespace

// Besides storing its collaborators, the constructor seeds the last snapshots from the groups
// tree. The cache and connector are kept as plain pointers and must outlive the task.
MendrixMachinesMetadataSyncTask::MendrixMachinesMetadataSyncTask(
    IReporting& reporting, const utils::ConfigurationManager& configuration, std::string name,
    groups::IGroupsCache* groupsCache, console::IKorvanOrvelConnector* connector, DataAreas data,
    console_sync::ITALISOProcessGroupsAndDevicesPtr groupsProcessor, AgentNotifications notifications,
    control_channel::IRulesEvaluationDataChangeHandler* rulesChanged, utils::ITimeSource& time)
    : utils::PeriodicTask([this] { run(); }, reporting, std::move(name), {}, metadataSyncInterval(configuration),
                          metadataSyncFirstRun(configuration, time.now()), time),
      m_groupsCache(groupsCache),
      m_connector(connector),
      m_data(std::move(data)),
      m_groupsProcessor(std::move(groupsProcessor)),
      m_notifications(std::move(notifications)),
      m_rulesChanged(rulesChanged)
{
    const groups::INodePtr root = m_groupsCache->findByKey(groups::rootKey());
    if (root)
    {
        // The tree yields names, UUIDs and parents; descriptions and tags start empty. On the
        // first run a computer that has a description on the console therefore counts as changed
        // in updateNames, and its console tags count as newly added in synchronizeTags.
        for (const groups::INodePtr& node : groups::collectSubtree(root, true))
        {
            const da::NodeInfo key = node->getKey();
            const groups::INodePtr parent = node->getParent();
            // A node without a parent gets the nil UUID as its parent.
            const boost::uuids::uuid parentUuid = parent ? parent->getKey().uuid : boost::uuids::uuid{};
            if (node->isGroup())
                m_lastGroups.push_back({key.name, key.uuid, parentUuid, taliso::GroupLocationType::None, {}});
            else
                m_lastMachines.push_back({key.name, u"", key.uuid, parentUuid, {}});
        }
    }
    console_sync::sortGroups(m_lastGroups);
    // synchronizeTags walks this list in step with the console's, so both need the same UUID order
    // from the first run on.
    console_sync::sortMachines(m_lastMachines);
}

// Works in two stages: first everything is fetched from the console, then the database steps run
// on the result. A connector failure in the first stage ends the run before any of the database
// steps below, and the snapshots stay as they were.
void MendrixMachinesMetadataSyncTask::run()
{
    std::vector<taliso::Group> groups;
    std::vector<taliso::Machine> machines;
    std::vector<taliso::Alert> alerts;
    bool changed = false;
    try
    {
        taliso::DevicesInventory inventory = m_connector->getDevicesInventory().get();
        // Copied, not moved, since the processor takes over the inventory's own vectors below
        // while the later steps still need the lists.
        groups = inventory.groups;
        machines = inventory.machines;
        console_sync::sortGroups(groups);
        console_sync::sortMachines(machines);
        changed = m_groupsProcessor->process(std::move(inventory.groups), std::move(inventory.machines));

        alerts = m_connector->getAlerts().get();
        // updateStoredAlerts merges the alerts with the stored ids in a single forward pass and
        // relies on this ascending order.
        std::stable_sort(alerts.begin(), alerts.end(), [](const taliso::Alert& a, const taliso::Alert& b) {
            return a.changeSequenceNumber < b.changeSequenceNumber;
        });
    }
    catch (const console::KorvanOrvelConnectorError& e)
    {
        reporting().logWithException(m_connector->isTransientError(e) ? Debug : Error, e,
                                     "{}: Failed requesting static groups/machines/metadata/alerts.", getName());
        return;
    }

    // A database error in any step skips the rest, including the replacement of the snapshots. The
    // next run then compares with the same old state and finds the same renames again.
    try
    {
        const auto [sync, settings, tags] = m_data();
        // MetadataAreas holds plain references, so the bindings above must stay alive as long as
        // it is used.
        const MetadataAreas access{*sync, *settings, *tags};
        if (updateNames(groups, machines, access))
            changed = true;
        updateIsolation(alerts, access);
        updateStoredAlerts(alerts, access);
        std::vector<std::int32_t> retagged;
        // The tag lists inside `machines` are adjusted here to what the console confirmed. This
        // has to happen before `machines` becomes the last snapshot.
        if (synchronizeTags(m_lastMachines, machines, access, retagged))
            changed = true;
        moveAccessGroupsOfRemovedGroups(groups, access);
        // Needs the old snapshots for the former parents and the groups cache for the new ones, so
        // it comes after the processor and before the assignments below.
        if (changed)
            updateRevisionsOfMovedNodes(groups, machines, access);
        m_lastGroups = std::move(groups);
        m_lastMachines = std::move(machines);
        // `retagged` names the computers from the tag step; it is empty when just names or
        // placement changed, and the callback still runs.
        if (changed && m_notifications.refreshComputerInfo)
            m_notifications.refreshComputerInfo(retagged);
    }
    catch (const dbc::SQLException& e)
    {
        reporting().logWithException(Error, e, "{}: Error occurred when accessing DB", getName());
    }
}

// Finds entries whose name, or for computers also description, differs from the last snapshot. An
// entry that was not in the snapshot counts as renamed too, so new computers and groups get their
// texts written. Returns true as soon as one difference was found, even if no cache node existed
// for it.
bool MendrixMachinesMetadataSyncTask::updateNames(const std::vector<taliso::Group>& groups,
                                                  const std::vector<taliso::Machine>& machines,
                                                  const MetadataAreas& access)
{
    struct Renamed
    {
        boost::uuids::uuid uuid;
        std::u16string name;
        std::u16string description;
    };
    std::vector<Renamed> renamed;

    // The map points into m_lastGroups, which must not change while it is in use. If a UUID occurs
    // twice, emplace keeps the first entry.
    std::unordered_map<boost::uuids::uuid, const taliso::Group*, boost::hash<boost::uuids::uuid>> oldGroups;
    for (const auto& group : m_lastGroups)
        oldGroups.emplace(group.uuid, &group);
    for (const auto& group : groups)
    {
        const auto old = oldGroups.find(group.uuid);
        if (old == oldGroups.end() || old->second->name != group.name)
            renamed.push_back({group.uuid, group.name, u""});
    }
    std::unordered_map<boost::uuids::uuid, const taliso::Machine*, boost::hash<boost::uuids::uuid>> oldMachines;
    for (const auto& machine : m_lastMachines)
        oldMachines.emplace(machine.uuid, &machine);
    for (const auto& machine : machines)
    {
        const auto old = oldMachines.find(machine.uuid);
        if (old == oldMachines.end() || old->second->name != machine.name ||
            old->second->description != machine.description)
            renamed.push_back({machine.uuid, machine.name, machine.description});
    }
    if (renamed.empty())
        return false;

    std::size_t count = 0;
    std::vector<boost::uuids::uuid> uuids;
    uuids.reserve(renamed.size());
    for (const auto& entry : renamed)
    {
        uuids.push_back(entry.uuid);
        const groups::INodePtr node = m_groupsCache->findByUuid(entry.uuid);
        if (!node)
            continue;
        access.sync.updateMachineDisplayNameAndDescription(entry.uuid, entry.name, entry.description);
        // A group's cached key carries its name, so the cache is brought in line with the
        // database. For a computer just the database is updated here.
        if (node->isGroup())
            m_groupsCache->setKey(node, da::NodeInfo(entry.name, entry.uuid));
        ++count;
    }
    // The count covers the entries written, while the UUID list also includes those without a
    // cache node: three differences with one unknown node are logged as 2 with three UUIDs.
    reporting().debug("{}: Renamed {} machines/groups[{}]", getName(), count, console_sync::formatUuidList(uuids));
    return true;
}

// Writes the complete list of isolated computers, and does so when it differs from the list
// written last.
void MendrixMachinesMetadataSyncTask::updateIsolation(const std::vector<taliso::Alert>& alerts,
                                                      const MetadataAreas& access)
{
    std::vector<boost::uuids::uuid> isolated;
    for (const auto& alert : alerts)
        if (alert.problem == kIsolationProblem)
            isolated.push_back(alert.computerUuid);
    // Sorting makes the comparison independent of the order in which the alerts arrived.
    std::sort(isolated.begin(), isolated.end());
    if (isolated == m_isolatedMachines)
        return;
    access.sync.updateMachinesIsolationStatus(isolated);
    // Remembered after the write, so that a failing database call leaves the old list in place and
    // the next run tries again.
    m_isolatedMachines = std::move(isolated);
}

// Brings the stored alerts in line with the console's by sequence number in two merge passes, one
// for deletions and one for insertions. With stored ids {3, 5, 9} and console alerts {3, 9, 12}, 5
// is deleted and 12 is inserted; 3 and 9 are left untouched. Both lists must be ascending, because
// neither iterator ever goes back.
void MendrixMachinesMetadataSyncTask::updateStoredAlerts(const std::vector<taliso::Alert>& alerts,
                                                         const MetadataAreas& access)
{
    std::vector<std::int64_t> stored = access.sync.selectAlertsIds();
    std::sort(stored.begin(), stored.end());

    std::vector<std::int64_t> gone;
    auto alert = alerts.begin();
    for (const std::int64_t id : stored)
    {
        while (alert != alerts.end() && alert->changeSequenceNumber < id)
            ++alert;
        if (alert == alerts.end() || alert->changeSequenceNumber != id)
            gone.push_back(id);
    }
    access.sync.deleteAlertsIds(gone);

    std::vector<da::ConsoleAlert> fresh;
    auto storedId = stored.begin();
    for (const auto& current : alerts)
    {
        // The row needs the computer's numeric id. An alert for a computer the cache does not know
        // is left out and, not being stored, is considered again on the next run if the console
        // still reports it.
        const groups::INodePtr computer = m_groupsCache->findByUuid(current.computerUuid);
        if (!computer)
            continue;
        while (storedId != stored.end() && *storedId < current.changeSequenceNumber)
            ++storedId;
        if (storedId != stored.end() && *storedId == current.changeSequenceNumber)
            continue;
        fresh.push_back({current.changeSequenceNumber, computer->getId(), current.severity, current.occurred,
                         current.problem, current.problemDetail, current.functionalityStatus, current.product,
                         current.subProduct});
    }
    access.sync.insertAlerts(fresh);
}

// For each group that disappeared, looks up the nearest ancestor that did not and collects the
// removed groups' ids under that ancestor's id. If A contains B and B contains C, and both B and C
// are gone, the moves are {A: [B, C]}.
void MendrixMachinesMetadataSyncTask::moveAccessGroupsOfRemovedGroups(const std::vector<taliso::Group>& groups,
                                                                      const MetadataAreas& access)
{
    UuidSet present;
    for (const auto& group : groups)
        present.insert(group.uuid);
    // Doubles as the test for "was removed" and as the source of the old parent links. It points
    // into m_lastGroups, so the snapshot must still be the old one.
    std::unordered_map<boost::uuids::uuid, const taliso::Group*, boost::hash<boost::uuids::uuid>> removed;
    for (const auto& group : m_lastGroups)
        if (present.count(group.uuid) == 0)
            removed.emplace(group.uuid, &group);
    if (removed.empty())
        return;

    std::map<std::int32_t, std::vector<std::int32_t>> moves;
    for (const auto& group : m_lastGroups)
    {
        if (removed.count(group.uuid) == 0)
            continue;
        const groups::INodePtr node = m_groupsCache->findByUuid(group.uuid);
        if (!node)
            continue;
        // Starts at the old parent and climbs while the ancestor itself is among the removed
        // groups. The first UUID not found there ends the walk, be it a surviving group or the
        // root.
        boost::uuids::uuid ancestor = group.parentUuid;
        for (std::size_t steps = 0; steps < kMaxAncestorSteps; ++steps)
        {
            const auto parent = removed.find(ancestor);
            if (parent == removed.end())
                break;
            ancestor = parent->second->parentUuid;
        }
        const groups::INodePtr survivor = m_groupsCache->findByUuid(ancestor);
        if (survivor)
            moves[survivor->getId()].push_back(node->getId());
    }
    access.sync.updateAccessGroupsOnGroupRemoval(moves);
}

// The ids of the node and its present ancestors according to the groups cache, nearest first and
// without the root. Empty when the cache does not know the node.
std::vector<std::int32_t> MendrixMachinesMetadataSyncTask::newHierarchy(const boost::uuids::uuid& uuid)
{
    std::vector<std::int32_t> ids;
    const groups::INodePtr node = m_groupsCache->findByUuid(uuid);
    if (!node)
        return ids;
    groups::forEachAncestorOrSelf(node, [&](const groups::INodePtr& each) { ids.push_back(each->getId()); });
    // The root targets everything either way.
    if (!ids.empty())
        ids.pop_back();
    return ids;
}

// The counterpart of newHierarchy for the time before the move. The tree has already changed, so
// the ancestors are followed through the parent links of m_lastGroups, starting at the old parent;
// the cache is used just to turn UUIDs into ids.
std::vector<std::int32_t> MendrixMachinesMetadataSyncTask::oldHierarchy(const boost::uuids::uuid& uuid,
                                                                        const boost::uuids::uuid& oldParent)
{
    std::vector<std::int32_t> ids;
    if (const groups::INodePtr node = m_groupsCache->findByUuid(uuid))
        ids.push_back(node->getId());
    std::unordered_map<boost::uuids::uuid, const taliso::Group*, boost::hash<boost::uuids::uuid>> known;
    for (const auto& group : m_lastGroups)
        known.emplace(group.uuid, &group);
    boost::uuids::uuid current = oldParent;
    // Stopping before the root keeps the list comparable with newHierarchy, which drops the root
    // as well. A group missing from the old snapshot also ends the climb.
    for (std::size_t steps = 0; steps < kMaxAncestorSteps && current != groups::rootKey().uuid; ++steps)
    {
        const auto group = known.find(current);
        if (group == known.end())
            break;
        // An old ancestor without a cache node contributes no id, but the walk goes on through its
        // parent.
        if (const groups::INodePtr ancestor = m_groupsCache->findByUuid(current))
            ids.push_back(ancestor->getId());
        current = group->second->parentUuid;
    }
    return ids;
}

// Gives new revisions to the objects that start or stop applying to a moved group or computer.
// Entries that are new or gone are not treated as moved, since a move needs both an old and a new
// parent.
void MendrixMachinesMetadataSyncTask::updateRevisionsOfMovedNodes(const std::vector<taliso::Group>& groups,
                                                                  const std::vector<taliso::Machine>& machines,
                                                                  const MetadataAreas& access)
{
    struct Moved
    {
        boost::uuids::uuid uuid;
        boost::uuids::uuid oldParent;
    };
    std::vector<Moved> moved;
    std::unordered_map<boost::uuids::uuid, boost::uuids::uuid, boost::hash<boost::uuids::uuid>> oldParents;
    for (const auto& group : m_lastGroups)
        oldParents.emplace(group.uuid, group.parentUuid);
    for (const auto& group : groups)
        if (const auto old = oldParents.find(group.uuid); old != oldParents.end() && old->second != group.parentUuid)
            moved.push_back({group.uuid, old->second});
    // The map is reused for the computers; clearing it keeps group and computer parents apart.
    oldParents.clear();
    for (const auto& machine : m_lastMachines)
        oldParents.emplace(machine.uuid, machine.staticGroupUuid);
    for (const auto& machine : machines)
        if (const auto old = oldParents.find(machine.uuid);
            old != oldParents.end() && old->second != machine.staticGroupUuid)
            moved.push_back({machine.uuid, old->second});
    if (moved.empty())
        return;

    // Collects the affected ids per object kind over all moved nodes. Sets keep an object touched
    // by several moves from being listed twice.
    std::map<std::int32_t, std::set<std::int64_t>> changedObjects;
    for (const auto& node : moved)
    {
        const auto before = oldHierarchy(node.uuid, node.oldParent);
        const auto after = newHierarchy(node.uuid);
        for (const std::int32_t kind : {kRulesKind, kExclusionsKind, kBannedModulesKind, kModuleSafeFlagsKind})
        {
            const std::set<std::int64_t> oldObjects =
                access.sync.getObjectsForTargets(before, static_cast<ah::DatabaseObjectType>(kind));
            const std::set<std::int64_t> newObjects =
                access.sync.getObjectsForTargets(after, static_cast<ah::DatabaseObjectType>(kind));
            auto& objects = changedObjects[kind];
            // Objects that target the node both before and after the move are unaffected. If the
            // old place had {4, 7} and the new one has {7, 9}, the result is {4, 9}. The algorithm
            // needs sorted input, which std::set provides.
            std::set_symmetric_difference(oldObjects.begin(), oldObjects.end(), newObjects.begin(), newObjects.end(),
                                          std::inserter(objects, objects.end()));
        }
    }

    // For rules the targeting lookup yields family ids, which are translated to the ids of the
    // active rules before the revisions are raised.
    const std::set<std::int64_t> rules = access.sync.getActiveRuleIdsForFamilyIds(changedObjects[kRulesKind]);
    const auto& exclusions = changedObjects[kExclusionsKind];
    const auto& safeFlags = changedObjects[kModuleSafeFlagsKind];
    if (!rules.empty() || !exclusions.empty() || !safeFlags.empty())
    {
        reporting().debug("{}: Exclusions to update {}", getName(), joinObjectIds(exclusions));
        reporting().debug("{}: Rules to update {}", getName(), joinObjectIds(rules));
        reporting().debug("{}: Safe flags to update {}", getName(), joinObjectIds(safeFlags));
        access.sync.updateRevisions(rules, static_cast<ah::DatabaseObjectType>(kRulesKind));
        access.sync.updateRevisions(exclusions, static_cast<ah::DatabaseObjectType>(kExclusionsKind));
        access.sync.updateRevisions(safeFlags, static_cast<ah::DatabaseObjectType>(kModuleSafeFlagsKind));
        if (m_rulesChanged != nullptr)
            m_rulesChanged->rulesEvaluationDataChanged();
    }
    // Banned modules are handled apart from the other kinds because they are announced through
    // dispatchBlockHash and not through the rules handler.
    const auto& banned = changedObjects[kBannedModulesKind];
    if (!banned.empty())
    {
        reporting().debug("{}: Modules to update {}", getName(), joinObjectIds(banned));
        access.sync.updateRevisions(banned, static_cast<ah::DatabaseObjectType>(kBannedModulesKind));
        if (m_notifications.dispatchBlockHash)
            m_notifications.dispatchBlockHash();
    }
}

// Runs in stages: classify each computer's tags on both sides, let decideTag choose the changes,
// apply them to the database, push them to the console, and record what the console confirmed.
// Both computer lists must be sorted by UUID. Database errors reported by a false result and
// console errors are noted and the remaining changes still go ahead; an SQLException passes to the
// caller.
bool MendrixMachinesMetadataSyncTask::synchronizeTags(const std::vector<taliso::Machine>& lastMachines,
                                                      std::vector<taliso::Machine>& machines,
                                                      const MetadataAreas& access,
                                                      std::vector<std::int32_t>& computerIds)
{
    // An unknown server version counts as too old, so no tags are compared and the sync point
    // stays where it is.
    if (!m_connector->serverAtLeast_7_1_248().value_or(false))
        return false;
    // Taken before the database is read. A tag changed while this step is running then falls after
    // the new sync point and is picked up by the next run.
    const utils::TimePoint now = m_now();

    // The default time point means that no sync point is known yet. The stored setting is
    // consulted just in that state; a value that does not parse leaves it so, and the next run
    // reads the setting again.
    if (m_lastTagSync == utils::TimePoint{})
    {
        if (const std::optional<std::string> stored = access.settings.getConfigValue(kTagSyncPointKey))
            m_lastTagSync = utils::parseSqlDateTime(*stored).value_or(utils::TimePoint{});
        else
            reporting().debug("{}: Error when reading last tags metadata synchronization timepoint", getName());
    }
    std::tm since{};
    if (const auto fields = da::toUtcTm(m_lastTagSync))
        since = *fields;
    else
        reporting().debug("{}: Error during time conversion", getName());

    std::vector<TagChanges> databaseChanges;
    std::vector<TagChanges> consoleChanges;
    const std::map<std::int32_t, std::vector<da::MachineTagState>> databaseTags =
        access.sync.getMachinesTagStateSince(since);
    // Removing repeats matters for the classification below: a new tag listed twice would find its
    // own entry on the second pass and be taken for one present in both snapshots.
    for (auto& machine : machines)
        sortTags(machine.tags);
    static const std::vector<std::string> kNoTags;
    auto previous = lastMachines.begin();
    auto current = machines.begin();
    // A merge over two lists in UUID order. With {A, B} before and {B, C} now, A is paired with no
    // current tags, B with both of its lists, and C with no previous tags.
    while (previous != lastMachines.end() || current != machines.end())
    {
        const std::vector<std::string>* previousTags = &kNoTags;
        const std::vector<std::string>* currentTags = &kNoTags;
        boost::uuids::uuid uuid{};
        if (current == machines.end() || (previous != lastMachines.end() && previous->uuid < current->uuid))
        {
            uuid = previous->uuid;
            previousTags = &(previous++)->tags;
        }
        else if (previous == lastMachines.end() || current->uuid < previous->uuid)
        {
            uuid = current->uuid;
            currentTags = &(current++)->tags;
        }
        else
        {
            uuid = current->uuid;
            previousTags = &(previous++)->tags;
            currentTags = &(current++)->tags;
        }

        const groups::INodePtr node = m_groupsCache->findByUuid(uuid);
        if (!node)
            continue;
        const auto stored = databaseTags.find(node->getId());
        // The conditional produces a vector by value, and the const reference extends its life to
        // the end of this iteration.
        const std::vector<da::MachineTagState>& inDatabase =
            stored != databaseTags.end() ? stored->second : std::vector<da::MachineTagState>{};

        // Previous tags are first entered as removed, then current tags either correct that to "in
        // both" or are entered as added. From {a, b} before and {b, c} now come a removed, b in
        // both and c added.
        std::map<std::string, std::int32_t> onConsole;
        for (const auto& tag : *previousTags)
            onConsole[tag] = console_sync::kConsoleTagRemoved;
        for (const auto& tag : *currentTags)
        {
            const auto [entry, inserted] = onConsole.emplace(tag, console_sync::kConsoleTagAdded);
            if (!inserted)
                entry->second = console_sync::kConsoleTagInBoth;
        }
        // Joins the two views by tag: first is the database's state since the sync point, second
        // the console's classification. An empty optional means that side has nothing to say about
        // the tag, and decideTag receives it in that form.
        std::map<std::string, std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>>> both;
        for (const auto& state : inDatabase)
            both[state.tag].first = state.state;
        for (const auto& [tag, kind] : onConsole)
            both[tag].second = kind;

        TagChanges forDatabase{uuid, {}, {}};
        TagChanges forConsole{uuid, {}, {}};
        for (const auto& [tag, sides] : both)
        {
            const console_sync::TagDecision decision = console_sync::decideTag(sides.first, sides.second);
            if (decision.addInDatabase)
                forDatabase.add.push_back(tag);
            if (decision.removeInDatabase)
                forDatabase.remove.push_back(tag);
            if (decision.addOnConsole)
                forConsole.add.push_back(tag);
            if (decision.removeOnConsole)
                forConsole.remove.push_back(tag);
        }
        if (!forDatabase.add.empty() || !forDatabase.remove.empty())
            databaseChanges.push_back(std::move(forDatabase));
        if (!forConsole.add.empty() || !forConsole.remove.empty())
            consoleChanges.push_back(std::move(forConsole));
    }

    // Checked up front so that the text is not built when debug output is off; at most ten
    // computers are listed per change set.
    if (reporting().passes(Debug))
    {
        auto logChangeSet = [&](const std::vector<TagChanges>& changes, const char* heading) {
            if (changes.empty())
                return;
            reporting().debug("{}: {}", getName(), heading);
            for (std::size_t i = 0; i < changes.size() && i < 10; ++i)
                reporting().debug("{}:\n\tadd:{}\n\tremove:{}", boost::uuids::to_string(changes[i].computer),
                                  joinTags(changes[i].add), joinTags(changes[i].remove));
        };
        logChangeSet(databaseChanges, "VQ tag change set");
        logChangeSet(consoleChanges, "Korvan Orvel tag change set");
    }

    // A step that fails leaves the sync point where it was, so the next run sees the same changes again.
    bool allApplied = true;
    for (const auto& change : databaseChanges)
    {
        const groups::INodePtr node = m_groupsCache->findByUuid(change.computer);
        if (!node)
            continue;
        // Removals come before additions, and a failure of one does not hold back the other. An
        // empty list makes no call.
        if (!change.remove.empty() &&
            !access.tags.detachTagsFromObject(change.remove, node->getId(), ah::DatabaseObjectType::Computer, nullptr))
        {
            allApplied = false;
            reporting().debug("{}: Failed removing tags from machine {}", getName(),
                              boost::uuids::to_string(change.computer));
        }
        if (!change.add.empty() &&
            !access.tags.attachTagsToObject(change.add, node->getId(), ah::DatabaseObjectType::Computer, nullptr))
        {
            allApplied = false;
            reporting().debug("{}: Failed adding tags to machine {}", getName(),
                              boost::uuids::to_string(change.computer));
        }
        computerIds.push_back(node->getId());
    }

    // Computers with the same list share a call. Each call is awaited (bounded by twice the connector's request
    // timeout): the console's tags are taken as changed only where the console confirmed the change.
    struct TagPush
    {
        // One console request and its pending answer. The future makes the struct movable but not
        // copyable, and it stays without state if the request could not be started.
        std::vector<boost::uuids::uuid> computers;
        std::vector<std::string> tags;
        bool additions = false;
        std::future<void> done;
    };
    std::vector<TagPush> pushes;
    // Groups the computers by identical tag list and starts one request per block of tags. Two
    // computers that both gain {a, b} share a request, while a third gaining just {a} gets its
    // own. A list of 2500 tags is split into 1024, 1024 and 452.
    auto push = [&](bool additions) {
        std::map<std::vector<std::string>, std::vector<boost::uuids::uuid>> byList;
        for (const auto& change : consoleChanges)
        {
            const auto& tags = additions ? change.add : change.remove;
            if (!tags.empty())
                byList[tags].push_back(change.computer);
        }
        for (const auto& [tags, computers] : byList)
            for (std::size_t begin = 0; begin < tags.size(); begin += kTagsPerCall)
            {
                TagPush step{computers,
                             std::vector<std::string>(tags.begin() + static_cast<std::ptrdiff_t>(begin),
                                                      tags.begin() + static_cast<std::ptrdiff_t>(
                                                                         std::min(tags.size(), begin + kTagsPerCall))),
                             additions,
                             {}};
                try
                {
                    step.done = additions ? m_connector->assignDevicesTags(step.computers, step.tags, {})
                                          : m_connector->assignDevicesTags(step.computers, {}, step.tags);
                }
                catch (const std::exception& e)
                {
                    reporting().logWithException(Debug, e, "{}: Failed pushing tags", getName());
                }
                // Kept even when starting the request threw: its future is then invalid, and the
                // loop below counts the step as not confirmed.
                pushes.push_back(std::move(step));
            }
    };
    push(true);
    push(false);

    // At least one second is assumed for the request timeout, so a 30 s timeout gives a bound of
    // 60 s and a zero timeout one of 2 s. The bound applies to each request, not to all of them
    // together.
    const auto bound = std::max<utils::Ticks>(m_connector->getRequestTimeout(), std::chrono::seconds(1)) * 2;
    // (computer, tag) pairs the console confirmed, for additions and for removals.
    std::set<std::pair<boost::uuids::uuid, std::string>> added;
    std::set<std::pair<boost::uuids::uuid, std::string>> removed;
    for (TagPush& step : pushes)
    {
        bool confirmed = false;
        try
        {
            // wait_for may not be called on a future without state, hence the valid() test first.
            if (step.done.valid() && step.done.wait_for(bound) == std::future_status::ready)
            {
                // Rethrows a failure of the request, so `confirmed` is set just for a request that
                // succeeded.
                step.done.get();
                confirmed = true;
            }
            else if (step.done.valid())
                reporting().debug("{}: No answer of the console to a tag change", getName());
        }
        catch (const console::KorvanOrvelConnectorError& e)
        {
            reporting().logWithException(m_connector->isTransientError(e) ? Debug : Error, e, "{}: Failed pushing tags",
                                         getName());
        }
        catch (const std::exception&)
        {
            utils::logCaughtException(reporting(), fmt::format("{}: Failed pushing tags", getName()));
        }
        if (!confirmed)
        {
            allApplied = false;
            continue;
        }
        for (const boost::uuids::uuid& computer : step.computers)
            for (const std::string& tag : step.tags)
                (step.additions ? added : removed).emplace(computer, tag);
    }

    // Rewrites the computers' tag lists to the state the console is known to have, as they become
    // the basis of the next comparison. With {a, b}, a confirmed addition of c and an unconfirmed
    // removal of a, the list becomes {a, b, c}. Without this, the next run would take the tags
    // sent from here for changes made on the console.
    for (const auto& change : consoleChanges)
    {
        const auto machine = std::find_if(machines.begin(), machines.end(),
                                          [&](const taliso::Machine& each) { return each.uuid == change.computer; });
        if (machine == machines.end())
            continue;
        std::vector<std::string> tags;
        for (const std::string& tag : machine->tags)
            if (removed.count({change.computer, tag}) == 0)
                tags.push_back(tag);
        for (const std::string& tag : change.add)
            if (added.count({change.computer, tag}) != 0)
                tags.push_back(tag);
        sortTags(tags);
        machine->tags = std::move(tags);
    }

    // The return value tells whether database changes were due, independent of whether the sync
    // point moves.
    if (!allApplied)
        return !databaseChanges.empty();
    // Later runs of this task use the value in memory; the stored one lets a newly created task
    // continue from the same point.
    m_lastTagSync = now;
    access.settings.setConfigValue(kTagSyncPointKey, utils::formatTimestamp(now, "{:%Y-%m-%d %H:%M:%S}", false, false));
    return !databaseChanges.empty();
}

}  // namespace console_sync
