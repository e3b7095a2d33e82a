/*
 * Picks the learning period exclusion creator by a single configuration flag. The flag is read
 * during the call, so a creator already handed out keeps its kind if the setting changes later.
 * Both branches return the same interface pointer, which spares the caller from knowing which kind
 * it holds.
 */
#include "rules/autoexclusion/LearningPeriodExclusionCreatorFactory.h"

#include <memory>
#include <tuple>

#include "common/config/ConfigurationManager.h"
#include "rules/autoexclusion/DummyLearningPeriodExclusionCreator.h"
#include "rules/autoexclusion/LearningPeriodExclusionCreator.h"

namespace rules
{

ILearningPeriodExclusionCreatorPtr
createLearningPeriodExclusionCreator(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                     FloodPreventionHandler& floodPrevention, da::NotificationHandler& notifications,
                                     control_channel::IRulesEvaluationDataChangeHandler& rulesDataChange,
                                     const LearningPeriodAreasSupplier& data, groups::IGroupsRoot& groups,
                                     ITargetsForRulesAndExclusionsHandler* targets, utils::ITimeSource& time)
{
    if (configuration.getBoolAtPath("Server.EdrDataMigrated", false))
        return std::make_shared<DummyLearningPeriodExclusionCreator>(reporting, [&data] {
            // A single call of data yields both pointers, so they come from the same set of areas.
            // The lambda holds data by reference, so the supplier must outlive it and its copies.
            const auto areas = data();
            return std::make_tuple(std::get<std::shared_ptr<da::IAutoExclusionsData>>(areas),
                                   std::get<std::shared_ptr<da::IConfigurationData>>(areas));
        });
    return std::make_shared<LearningPeriodExclusionCreator>(reporting, configuration, floodPrevention, notifications,
                                                            rulesDataChange, data, groups, targets, time);
}

}  // namespace rules
