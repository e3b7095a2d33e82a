#pragma once

#include "rules/autoexclusion/ILearningPeriodExclusionCreator.h"

class IReporting;
namespace da
{
class NotificationHandler;
}  // namespace da

namespace utils
{
class ConfigurationManager;
}
namespace da
{
class IDataAccessFactory;
}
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

// The stand-by creator once Server.EdrDataMigrated is set, else the real one.
ILearningPeriodExclusionCreatorPtr
createLearningPeriodExclusionCreator(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                     FloodPreventionHandler& floodPrevention, da::NotificationHandler& notifications,
                                     control_channel::IRulesEvaluationDataChangeHandler& rulesDataChange,
                                     da::IDataAccessFactory& dataAccessFactory, groups::IGroupsRoot& groups,
                                     ITargetsForRulesAndExclusionsHandler* targets);

}  // namespace rules
