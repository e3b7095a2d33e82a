#pragma once

#include <memory>

#include "common/utils/ITimeSource.h"
#include "db/access/DataAreaSupplier.h"

namespace utils
{
class ConfigurationManager;
}
class IReporting;
namespace utils
{
class PeriodicTask;
}

namespace control_channel
{
class IRulesEvaluationDataChangeHandler;
}

namespace da
{
class IDiagnosticTasksData;
class IIncidentsData;
}  // namespace da

namespace rules
{
class IRuleEngineReloader;
}

namespace tasks
{

// "DiagnosticTaskDataPurgeTask", every Server.DiagnosticTaskPurgeTaskPeriod, first run at once. The change
// handler and the rule engine may be null while the application has none.
std::unique_ptr<utils::PeriodicTask>
makeDiagnosticTaskPurgeTask(IReporting& reporting, da::DataAreaSupplier<da::IDiagnosticTasksData> tasks,
                            const utils::ConfigurationManager& configuration,
                            control_channel::IRulesEvaluationDataChangeHandler* changeHandler,
                            rules::IRuleEngineReloader* ruleEngine, utils::ITimeSource& clock);

// "IncidentAutoClosingTask", every Server.IncidentAutoClosingTaskPeriod, first run at once.
std::unique_ptr<utils::PeriodicTask> makeIncidentAutoClosingTask(IReporting& reporting,
                                                                 da::DataAreaSupplier<da::IIncidentsData> incidents,
                                                                 const utils::ConfigurationManager& configuration,
                                                                 utils::ITimeSource& clock);

}  // namespace tasks
