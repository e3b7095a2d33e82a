#pragma once

#include <cstdint>
#include <vector>

#include "rules/alarms/IAutoExclusionCreator.h"
#include "rules/alarms/PropertiesProvider.h"
#include "rules/autoexclusion/AutoExclusionCreator.h"

class IReporting;
namespace da
{
class NotificationHandler;
}  // namespace da

namespace da
{
class IAutoExclusionsData;
}  // namespace da
namespace control_channel
{
class IRulesEvaluationDataChangeHandler;
}

namespace rules
{

class FloodPreventionHandler;
class ITargetsForRulesAndExclusionsHandler;

// The automatic exclusions of one upload's flood prevention: the strategies of the flood prevention
// settings (or their defaults) run over the flooding rule's alarms of the exclusion-barrier period.
class FloodPreventionExclusionCreator final : public IAutoExclusionCreator
{
public:
    // Every reference is borrowed and must outlive the creator; targets may be null. `groupId` is the
    // flooding computer's group: the exclusion's target when the winning strategy names no computer.
    FloodPreventionExclusionCreator(IReporting& reporting, FloodPreventionHandler& handler,
                                    da::NotificationHandler& notifications,
                                    control_channel::IRulesEvaluationDataChangeHandler& rulesDataChange,
                                    ITargetsForRulesAndExclusionsHandler* targets, FloodExclusionAreas data,
                                    da::IAutoExclusionsData& autoExclusions, std::int32_t groupId);

    bool createExclusionForRule(std::int32_t ruleId, const std::vector<std::int32_t>& groupIds) override;

    const AutoExclusionCreator::StrategyMap& strategies() const noexcept { return m_strategies; }

private:
    FloodPreventionHandler& m_handler;
    ITargetsForRulesAndExclusionsHandler* m_targets;
    FloodExclusionAreas m_data;
    AutoExclusionCreator m_creator;
    AutoExclusionCreator::StrategyMap m_strategies;
};

}  // namespace rules
