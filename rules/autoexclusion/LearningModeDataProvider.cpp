/*
 * Supplies exclusion creation with the alarms of one learning period and stores the exclusions
 * that result. The period, groups and sample limit are fixed at construction and go into every
 * alarm query. The auto-enable flag steers both storing and linking: when it is off, exclusions
 * are saved without a rule family and later link requests are answered with success but write
 * nothing.
 */
#include "rules/autoexclusion/LearningModeDataProvider.h"

#include "db/access/AlarmExclusionProperties.h"
#include "db/access/Exclusion.h"
#include "db/access/IAlarmExclusionPropertiesData.h"
#include "db/access/INotificationsData.h"
#include "db/access/IRulesEditingData.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"

namespace rules
{

// The areas are held as references, so the objects behind them must outlive this provider.
LearningModeDataProvider::LearningModeDataProvider(utils::TimePoint start, utils::TimePoint end, int sampleLimit,
                                                   std::vector<std::int32_t> groupIds, LearningModeAreas data,
                                                   ITargetsForRulesAndExclusionsHandler* targets, bool autoEnable)
    : m_start(start),
      m_end(end),
      m_sampleLimit(sampleLimit),
      m_groupIds(std::move(groupIds)),
      m_data(data),
      m_targets(targets),
      m_autoEnable(autoEnable)
{
}

bool LearningModeDataProvider::getAlarmExclusionProperties(std::int32_t ruleId, std::uint8_t operationType,
                                                           std::vector<da::AlarmExclusionProperties>* records)
{
    // The query takes the operation type before the rule id, the reverse of this method's own
    // order; both are integers, so a swap would still compile.
    return m_data.alarms.getAlarmExclusionPropertiesForGivenPeriodAndGroups(operationType, ruleId, m_start, m_end,
                                                                            m_sampleLimit, m_groupIds, records);
}

std::optional<int> LearningModeDataProvider::createExclusion(const da::Exclusion& exclusion, const std::string& xml,
                                                             const std::vector<int>& targets)
{
    std::optional<int> stored;
    if (m_autoEnable)
        stored = m_data.exclusions.newExclusionForRule(exclusion, xml, targets, nullptr);
    else
    {
        // Stored for the administrator to link; the rule keeps alerting until then.
        da::Exclusion unlinked = exclusion;
        unlinked.ruleFamilyIds.clear();
        stored = m_data.exclusions.newExclusionForRule(unlinked, xml, targets, nullptr);
    }
    // The handler is told about the targets just for an exclusion that really got an id, and it
    // may be absent.
    if (stored && m_targets)
        m_targets->setExclusionTargets(*stored, targets);
    return stored;
}

bool LearningModeDataProvider::attachExclusionToRule(int exclusionId, int ruleFamilyId)
{
    // Reports success so that the caller does not take the deliberately missing link for a
    // failure.
    if (!m_autoEnable)
        return true;
    return m_data.ruleLinks.updateExclusionsIdsForRules({exclusionId}, {ruleFamilyId}, nullptr);
}

bool LearningModeDataProvider::extendExclusionTargets(int, const std::vector<int>&)
{
    return true;
}

}  // namespace rules
