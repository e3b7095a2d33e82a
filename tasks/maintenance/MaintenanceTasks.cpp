#include "tasks/maintenance/MaintenanceTasks.h"

#include <utility>

#include "tasks/maintenance/DiagnosticTaskPurgeTaskDetails.h"
#include "tasks/maintenance/IncidentAutoClosingTaskDetails.h"
#include "tasks/maintenance/SimplePeriodicTask.h"

namespace tasks
{

std::unique_ptr<utils::PeriodicTask>
makeDiagnosticTaskPurgeTask(IReporting& reporting, da::DataAreaSupplier<da::IDiagnosticTasksData> tasks,
                            const utils::ConfigurationManager& configuration,
                            control_channel::IRulesEvaluationDataChangeHandler* changeHandler,
                            rules::IRuleEngineReloader* ruleEngine, utils::ITimeSource& clock)
{
    return std::make_unique<tasks::SimplePeriodicTask<DiagnosticTaskPurgeTaskDetails>>(
        reporting, DiagnosticTaskPurgeTaskDetails::taskName, DiagnosticTaskPurgeTaskDetails::readPeriod(configuration),
        clock, reporting, std::move(tasks), changeHandler, ruleEngine,
        DiagnosticTaskPurgeTaskDetails::readLatestEventOffset(configuration), clock);
}

std::unique_ptr<utils::PeriodicTask> makeIncidentAutoClosingTask(IReporting& reporting,
                                                                 da::DataAreaSupplier<da::IIncidentsData> incidents,
                                                                 const utils::ConfigurationManager& configuration,
                                                                 utils::ITimeSource& clock)
{
    return std::make_unique<tasks::SimplePeriodicTask<IncidentAutoClosingTaskDetails>>(
        reporting, IncidentAutoClosingTaskDetails::taskName, IncidentAutoClosingTaskDetails::readPeriod(configuration),
        clock, reporting, std::move(incidents));
}

}  // namespace tasks
