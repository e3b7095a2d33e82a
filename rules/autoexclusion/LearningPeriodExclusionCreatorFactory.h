#pragma once

#include "rules/autoexclusion/ILearningPeriodExclusionCreator.h"
#include "rules/autoexclusion/LearningPeriodExclusionCreator.h"

class IReporting;
namespace da
{
class NotificationHandler;
}  // namespace da

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils
namespace groups
{
class IGroupsRoot;
}
namespace control_channel
{
class IRulesEvaluationDataChangeHandler;
}

namespace rules
{

class FloodPreventionHandler;
class ITargetsForRulesAndExclusionsHandler;

// The stand-by creator once Server.EdrDataMigrated is set, else the real one; both work through `data`. time
// ends the real one's learning period and times its work.
ILearningPeriodExclusionCreatorPtr
createLearningPeriodExclusionCreator(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                     FloodPreventionHandler& floodPrevention, da::NotificationHandler& notifications,
                                     control_channel::IRulesEvaluationDataChangeHandler& rulesDataChange,
                                     const LearningPeriodAreasSupplier& data, groups::IGroupsRoot& groups,
                                     ITargetsForRulesAndExclusionsHandler* targets, utils::ITimeSource& time);

}  // namespace rules
