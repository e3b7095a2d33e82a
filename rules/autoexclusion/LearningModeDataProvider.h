#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/utils/Ticks.h"
#include "rules/autoexclusion/AutoExclusionDataProvider.h"

namespace da
{
class IAlarmExclusionPropertiesData;
class INotificationsData;
class IRulesEditingData;
}  // namespace da

namespace rules
{

class ITargetsForRulesAndExclusionsHandler;

// The data-access areas a learning period's exclusions are made through, views of one object.
struct LearningModeAreas
{
    // The alarms of the period.
    da::IAlarmExclusionPropertiesData& alarms;
    // Stores an exclusion.
    da::IRulesEditingData& exclusions;
    // Binds an exclusion to its rule family.
    da::INotificationsData& ruleLinks;
};

// The alarms of one learning period on the watched groups, and exclusions stored with or without the
// link to their rule as the period's auto-enable row says.
class LearningModeDataProvider final : public AutoExclusionDataProvider
{
public:
    LearningModeDataProvider(utils::TimePoint start, utils::TimePoint end, int sampleLimit,
                             std::vector<std::int32_t> groupIds, LearningModeAreas data,
                             ITargetsForRulesAndExclusionsHandler* targets, bool autoEnable);

    bool getAlarmExclusionProperties(std::int32_t ruleId, std::uint8_t operationType,
                                     std::vector<da::AlarmExclusionProperties>* records) override;
    std::string_view mechanismName() const override { return "Learning Mode"; }
    std::optional<int> createExclusion(const da::Exclusion& exclusion, const std::string& xml,
                                       const std::vector<int>& targets) override;
    bool attachExclusionToRule(int exclusionId, int ruleFamilyId) override;
    bool extendExclusionTargets(int exclusionId, const std::vector<int>& targets) override;

private:
    utils::TimePoint m_start;
    utils::TimePoint m_end;
    int m_sampleLimit;
    std::vector<std::int32_t> m_groupIds;
    LearningModeAreas m_data;
    ITargetsForRulesAndExclusionsHandler* m_targets;
    bool m_autoEnable;
};

}  // namespace rules
