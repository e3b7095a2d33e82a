#include "tasks/maintenance/MaintenanceTasks.h"

#include "tasks/maintenance/DiagnosticTaskPurgeTaskDetails.h"
#include "tasks/maintenance/IncidentAutoClosingTaskDetails.h"
#include "tasks/maintenance/SimplePeriodicTask.h"

namespace tasks
{

std::unique_ptr<utils::PeriodicTask>
makeDiagnosticTaskPurgeTask(IReporting& reporting, da::IDataAccessFactory* dataAccessFactory,
                            const utils::ConfigurationManager& configuration,
                            control_channel::IRulesEvaluationDataChangeHandler* changeHandler,
                            rules::IRuleEngineReloader* ruleEngine, utils::ITimeSource& clock)
{
    return std::make_unique<tasks::SimplePeriodicTask<DiagnosticTaskPurgeTaskDetails>>(
        reporting, DiagnosticTaskPurgeTaskDetails::taskName, DiagnosticTaskPurgeTaskDetails::readPeriod(configuration),
        clock, reporting, dataAccessFactory, changeHandler, ruleEngine,
        DiagnosticTaskPurgeTaskDetails::readLatestEventOffset(configuration), clock);
}

std::unique_ptr<utils::PeriodicTask> makeIncidentAutoClosingTask(IReporting& reporting,
                                                                 da::IDataAccessFactory* dataAccessFactory,
                                                                 const utils::ConfigurationManager& configuration,
                                                                 utils::ITimeSource& clock)
{
    return std::make_unique<tasks::SimplePeriodicTask<IncidentAutoClosingTaskDetails>>(
        reporting, IncidentAutoClosingTaskDetails::taskName, IncidentAutoClosingTaskDetails::readPeriod(configuration),
        clock, reporting, dataAccessFactory);
}

}  // namespace tasks
