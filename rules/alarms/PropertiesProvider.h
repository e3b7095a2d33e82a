#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/autoexclusion/AutoExclusionDataProvider.h"

namespace da
{
class IAlarmExclusionPropertiesData;
class IHashBlockingData;
class INotificationsData;
class IObjectTargetsData;
class IRulesEditingData;
}  // namespace da

namespace rules
{

class ITargetsForRulesAndExclusionsHandler;

// The data-access areas flood prevention's automatic exclusions read and write, views of one object.
struct FloodExclusionAreas
{
    // The rule's alarms of the period.
    da::IAlarmExclusionPropertiesData& alarms;
    // Stores an exclusion.
    da::IRulesEditingData& exclusions;
    // Reads an exclusion's targets.
    da::IObjectTargetsData& exclusionTargets;
    // Binds an exclusion to its rule family.
    da::INotificationsData& ruleLinks;
    // Adds targets to an exclusion.
    da::IHashBlockingData& targets;
};

// Where flood prevention's automatic exclusions come from and go to: the rule's alarms of the last
// exclusion-barrier period on the flooding computer's groups, and exclusions bound to the rule at once.
class PropertiesProvider final : public AutoExclusionDataProvider
{
public:
    // `targets` may be null: the targets of an exclusion are then read from the database.
    PropertiesProvider(std::int64_t periodSeconds, std::int32_t sampleLimit, FloodExclusionAreas data,
                       std::vector<std::int32_t> groupIds, ITargetsForRulesAndExclusionsHandler* targets);

    bool getAlarmExclusionProperties(std::int32_t ruleId, std::uint8_t operationType,
                                     std::vector<da::AlarmExclusionProperties>* records) override;
    std::string_view mechanismName() const override { return "Flood Prevention"; }
    std::optional<int> createExclusion(const da::Exclusion& exclusion, const std::string& xml,
                                       const std::vector<int>& targets) override;
    bool attachExclusionToRule(int exclusionId, int ruleFamilyId) override;
    // Adds the wanted targets the exclusion lacks; false when it lacks none or they could not be stored.
    bool extendExclusionTargets(int exclusionId, const std::vector<int>& targets) override;

private:
    std::int64_t m_periodSeconds;
    std::int32_t m_sampleLimit;
    FloodExclusionAreas m_data;
    std::vector<std::int32_t> m_groupIds;
    ITargetsForRulesAndExclusionsHandler* m_targets;
};

}  // namespace rules
