/*
 * Stands in for learning period processing when that is switched off, and does its whole work in
 * the constructor: it deletes the watched groups and the four configuration rows of a former
 * period.
 */
#include "rules/autoexclusion/DummyLearningPeriodExclusionCreator.h"

#include "common/reporting/IReporting.h"
#include "db/SQLException.h"
#include "db/access/IAutoExclusionsData.h"
#include "db/access/IConfigurationData.h"
#include "db/statements/RetrySqlCall.h"
#include "rules/autoexclusion/LearningModeRows.h"

namespace rules
{

DummyLearningPeriodExclusionCreator::DummyLearningPeriodExclusionCreator(
    IReporting& reporting, const da::DataAreasSupplier<da::IAutoExclusionsData, da::IConfigurationData>& data)
{
    reporting.info("Learning Mode is disabled after Rules and Exclusions migration.");
    try
    {
        // A database error in any of these steps skips the remaining ones and is logged, so
        // construction still completes. Other exceptions reach the caller.
        const auto [computers, configuration] = data();
        computers->clearLearningModeComputers();
        for (const char* key : {kLearningModeStart, kLearningModeEnd, kLearningModeAutoExclusionsCount,
                                kLearningModeAutoEnableExclusions})
            configuration->removeConfigValue(key);
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(reporting, e);
    }
}

}  // namespace rules
