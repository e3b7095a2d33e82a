/*
 * Caches which groups each rule family and each exclusion is aimed at, in two maps guarded by one
 * shared mutex. Reloads read the database first and take the lock just to swap the result in,
 * while setters replace a single entry in memory. Getters return copies, and the uuid forms
 * translate those copies through the groups manager after the lock is released.
 */
#include "rules/targets/TargetsForRulesAndExclusionsHandler.h"

#include <memory>
#include <mutex>
#include <utility>

#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "db/access/IObjectTargetsData.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"

namespace rules
{

TargetsForRulesAndExclusionsHandler::TargetsForRulesAndExclusionsHandler(
    IReporting& reporting, da::DataAreaSupplier<da::IObjectTargetsData> targets, groups::IGroupsManager& groups)
    : m_reporting(reporting), m_dataAccess(std::move(targets)), m_groups(groups)
{
}

bool TargetsForRulesAndExclusionsHandler::reload()
{
    // Stops at the first failure, so exclusions are not read when the rules fail. If the
    // exclusions fail, the rules are already new while the exclusions keep their old contents.
    return reloadRules() && reloadExclusions();
}

bool TargetsForRulesAndExclusionsHandler::reloadRules()
{
    m_reporting.debug("Reloading targets for all rules from the database...");
    // Filled without the lock, so readers go on using the old map during the database call, and a
    // failure leaves that map unchanged.
    da::TargetsByRules loaded;
    try
    {
        loaded = m_dataAccess()->getTargetsForAllRules();
    }
    catch (const std::exception&)
    {
        utils::logCaughtException(m_reporting, "Could not reload targets for rules from the database");
        return false;
    }
    {
        std::unique_lock lock(m_mutex);
        m_rules.swap(loaded);
    }
    // The old contents go here, outside the lock.
    return true;
}

bool TargetsForRulesAndExclusionsHandler::reloadExclusions()
{
    m_reporting.debug("Reloading targets for all exclusions from the database...");
    da::TargetsByExclusions loaded;
    try
    {
        loaded = m_dataAccess()->getTargetsForAllExclusions();
    }
    catch (const std::exception&)
    {
        utils::logCaughtException(m_reporting, "Could not reload targets for exclusions from the database");
        return false;
    }
    {
        std::unique_lock lock(m_mutex);
        // After the swap the local map holds the old exclusions, which are freed once the lock is
        // gone.
        m_exclusions.swap(loaded);
    }
    return true;
}

std::vector<std::int32_t> TargetsForRulesAndExclusionsHandler::getRuleFamilyTargets(std::int32_t ruleFamilyId)
{
    std::shared_lock lock(m_mutex);
    const auto found = m_rules.find(ruleFamilyId);
    // The list is copied while the lock is held, so a later swap or setter cannot change what the
    // caller has. An unknown id gives an empty list, just like an entry stored without targets.
    return found == m_rules.end() ? std::vector<std::int32_t>{} : found->second;
}

std::vector<std::int32_t> TargetsForRulesAndExclusionsHandler::getExclusionTargets(std::int32_t exclusionId)
{
    std::shared_lock lock(m_mutex);
    const auto found = m_exclusions.find(exclusionId);
    return found == m_exclusions.end() ? std::vector<std::int32_t>{} : found->second;
}

std::vector<boost::uuids::uuid> TargetsForRulesAndExclusionsHandler::uuidsOf(const std::vector<std::int32_t>& ids)
{
    std::vector<boost::uuids::uuid> uuids;
    uuids.reserve(ids.size());
    // Ids the groups manager does not find are left out, so positions need not match the input: 4,
    // 9 with 9 unknown gives one uuid.
    for (std::int32_t id : ids)
        if (groups::INodePtr node = m_groups.findById(id))
            uuids.push_back(node->getKey().uuid);
    return uuids;
}

std::vector<boost::uuids::uuid> TargetsForRulesAndExclusionsHandler::getRuleFamilyTargetUuids(std::int32_t ruleFamilyId)
{
    // The getter has released the lock before uuidsOf runs, so groups are not looked up while
    // m_mutex is held.
    return uuidsOf(getRuleFamilyTargets(ruleFamilyId));
}

std::vector<boost::uuids::uuid> TargetsForRulesAndExclusionsHandler::getExclusionTargetUuids(std::int32_t exclusionId)
{
    return uuidsOf(getExclusionTargets(exclusionId));
}

std::vector<std::int32_t>
TargetsForRulesAndExclusionsHandler::toTargetIds(const std::vector<boost::uuids::uuid>& groupUuids,
                                                 const std::vector<std::int32_t>& fallback)
{
    std::vector<std::int32_t> ids;
    for (const boost::uuids::uuid& uuid : groupUuids)
        if (groups::INodePtr node = m_groups.findByUuid(uuid))
            ids.push_back(node->getId());
    // The fallback is used only when no uuid was resolved, which includes an empty input. If one
    // of two uuids is known, the result is that single id and the fallback is not mixed in.
    return ids.empty() ? fallback : ids;
}

void TargetsForRulesAndExclusionsHandler::setRuleFamilyTargets(std::int32_t ruleFamilyId,
                                                               const std::vector<std::int32_t>& targets)
{
    std::unique_lock lock(m_mutex);
    m_reporting.debug("Updating targets for rule with family ID {}", ruleFamilyId);
    // Replaces the whole list or creates the entry. The change is made in memory alone, so the
    // next successful reload overwrites it with what the database holds.
    m_rules[ruleFamilyId] = targets;
}

void TargetsForRulesAndExclusionsHandler::setExclusionTargets(std::int32_t exclusionId,
                                                              const std::vector<std::int32_t>& targets)
{
    // Waits for running readers to finish, since they hold the same mutex in shared mode.
    std::unique_lock lock(m_mutex);
    m_reporting.debug("Updating targets for exclusion with ID {}", exclusionId);
    m_exclusions[exclusionId] = targets;
}

}  // namespace rules
