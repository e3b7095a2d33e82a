/*
 * Connects automatic exclusions to the database areas that flood prevention uses. Alarm samples
 * are read with the period, sample limit and groups fixed at construction, and new exclusions,
 * their rule links and added targets are written through the other areas. When a targets handler
 * is present, it supplies an exclusion's current targets and is told of each change after the
 * database call.
 */
#include "rules/alarms/PropertiesProvider.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/AlarmExclusionProperties.h"
#include "db/access/Exclusion.h"
#include "db/access/IAlarmExclusionPropertiesData.h"
#include "db/access/IHashBlockingData.h"
#include "db/access/INotificationsData.h"
#include "db/access/IObjectTargetsData.h"
#include "db/access/IRulesEditingData.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"

namespace rules
{

PropertiesProvider::PropertiesProvider(std::int64_t periodSeconds, std::int32_t sampleLimit, FloodExclusionAreas data,
                                       std::vector<std::int32_t> groupIds,
                                       ITargetsForRulesAndExclusionsHandler* targets)
    : m_periodSeconds(periodSeconds),
      m_sampleLimit(sampleLimit),
      m_data(data),
      m_groupIds(std::move(groupIds)),
      m_targets(targets)
{
}

bool PropertiesProvider::getAlarmExclusionProperties(std::int32_t ruleId, std::uint8_t operationType,
                                                     std::vector<da::AlarmExclusionProperties>* records)
{
    return m_data.alarms.getAlarmExclusionPropertiesForGivenDurationAndGroups(
        operationType, ruleId, std::chrono::seconds(m_periodSeconds), m_sampleLimit, m_groupIds, records);
}

std::optional<int> PropertiesProvider::createExclusion(const da::Exclusion& exclusion, const std::string& xml,
                                                       const std::vector<int>& targets)
{
    const std::optional<int> stored = m_data.exclusions.newExclusionForRule(exclusion, xml, targets, nullptr);
    // The handler needs the id the database gave, so it hears nothing of an exclusion that was not
    // stored.
    if (stored && m_targets)
        m_targets->setExclusionTargets(*stored, targets);
    return stored;
}

bool PropertiesProvider::attachExclusionToRule(int exclusionId, int ruleFamilyId)
{
    return m_data.ruleLinks.updateExclusionsIdsForRules({exclusionId}, {ruleFamilyId}, nullptr);
}

// Example: with current targets {5, 2} and wanted {3, 2, 3}, only 3 is inserted, and the handler
// receives {5, 2, 3}.
bool PropertiesProvider::extendExclusionTargets(int exclusionId, const std::vector<int>& targets)
{
    std::vector<std::int32_t> current;
    if (m_targets)
        current = m_targets->getExclusionTargets(exclusionId);
    else
        current = m_data.exclusionTargets.getTargetsForObject(ah::DatabaseObjectType::Exclusion, exclusionId);
    // Sorted as a copy because set_difference needs sorted input, while the handler gets the list
    // in its original order.
    std::vector<std::int32_t> sortedCurrent = current;
    std::sort(sortedCurrent.begin(), sortedCurrent.end());
    std::vector<std::int32_t> wanted(targets.begin(), targets.end());
    std::sort(wanted.begin(), wanted.end());
    // set_difference counts repeats, so a target wanted twice would otherwise be inserted twice.
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    std::vector<std::int32_t> missing;
    std::set_difference(wanted.begin(), wanted.end(), sortedCurrent.begin(), sortedCurrent.end(),
                        std::back_inserter(missing));
    if (missing.empty())
        return false;
    m_data.targets.insertTargets(ah::DatabaseObjectType::Exclusion, exclusionId, missing);
    if (m_targets)
    {
        // The handler is given the complete list, not just the added targets.
        current.insert(current.end(), missing.begin(), missing.end());
        m_targets->setExclusionTargets(exclusionId, current);
    }
    return true;
}

}  // namespace rules
