#include "rules/autoexclusion/DummyLearningPeriodExclusionCreator.h"

#include "common/reporting/IReporting.h"
#include "db/SQLException.h"
#include "db/access/IDataAccess.h"
#include "db/access/IDataAccessFactory.h"
#include "db/statements/RetrySqlCall.h"
#include "rules/autoexclusion/LearningModeRows.h"

namespace rules
{

DummyLearningPeriodExclusionCreator::DummyLearningPeriodExclusionCreator(IReporting& reporting,
                                                                         da::IDataAccessFactory& dataAccessFactory)
{
    reporting.info("Learning Mode is disabled after Rules and Exclusions migration.");
    try
    {
        const auto data = dataAccessFactory.create();
        data->clearLearningModeComputers();
        for (const char* key : {kLearningModeStart, kLearningModeEnd, kLearningModeAutoExclusionsCount,
                                kLearningModeAutoEnableExclusions})
            data->removeConfigValue(key);
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(reporting, e);
    }
}

}  // namespace rules
