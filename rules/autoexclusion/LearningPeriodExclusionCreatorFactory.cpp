#include "rules/autoexclusion/LearningPeriodExclusionCreatorFactory.h"

#include "common/config/ConfigurationManager.h"
#include "rules/autoexclusion/DummyLearningPeriodExclusionCreator.h"
#include "rules/autoexclusion/LearningPeriodExclusionCreator.h"

namespace rules
{

ILearningPeriodExclusionCreatorPtr
createLearningPeriodExclusionCreator(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                     FloodPreventionHandler& floodPrevention, da::NotificationHandler& notifications,
                                     control_channel::IRulesEvaluationDataChangeHandler& rulesDataChange,
                                     da::IDataAccessFactory& dataAccessFactory, groups::IGroupsRoot& groups,
                                     ITargetsForRulesAndExclusionsHandler* targets)
{
    if (configuration.getBoolAtPath("Server.EdrDataMigrated", false))
        return std::make_shared<DummyLearningPeriodExclusionCreator>(reporting, dataAccessFactory);
    return std::make_shared<LearningPeriodExclusionCreator>(reporting, configuration, floodPrevention, notifications,
                                                            rulesDataChange, dataAccessFactory, groups, targets);
}

}  // namespace rules
