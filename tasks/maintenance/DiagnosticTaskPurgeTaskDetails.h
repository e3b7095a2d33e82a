#pragma once

#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "db/access/DataAreaSupplier.h"

namespace utils
{
class ConfigurationManager;
}
class IReporting;

namespace control_channel
{
class IRulesEvaluationDataChangeHandler;
}

namespace da
{
class IDiagnosticTasksData;
}  // namespace da

namespace rules
{
class IRuleEngineReloader;
}

namespace tasks
{

// The run of the diagnostic-task purge: rule diagnostic tasks that have seen no new events for a long
// time are detached from their rules, the agents and the server's rule engine are told that the rules
// changed, and only then is the data the tasks collected deleted.
class DiagnosticTaskPurgeTaskDetails
{
public:
    static constexpr const char* taskName = "DiagnosticTaskDataPurgeTask";
    static constexpr utils::Ticks defaultLatestEventOffset{25'920'000'000'000};  // 30 days
    static constexpr utils::Ticks defaultPeriod{864'000'000'000};                // 1 day

    // tasks: the diagnostic tasks and their data, one object per run.
    DiagnosticTaskPurgeTaskDetails(IReporting& reporting, da::DataAreaSupplier<da::IDiagnosticTasksData> tasks,
                                   control_channel::IRulesEvaluationDataChangeHandler* changeHandler,
                                   rules::IRuleEngineReloader* ruleEngine, utils::Ticks latestEventOffset,
                                   utils::ITimeSource& time);

    // Server.DiagnosticTaskPurgeLatestEventOffset and Server.DiagnosticTaskPurgeTaskPeriod; an absent or
    // unreadable duration text gives the default.
    static utils::Ticks readLatestEventOffset(const utils::ConfigurationManager& configuration);
    static utils::Ticks readPeriod(const utils::ConfigurationManager& configuration);

    void run();

private:
    void purge();

    IReporting& m_reporting;
    da::DataAreaSupplier<da::IDiagnosticTasksData> m_tasks;
    control_channel::IRulesEvaluationDataChangeHandler* m_changeHandler;
    rules::IRuleEngineReloader* m_ruleEngine;
    utils::Ticks m_latestEventOffset;
    utils::ITimeSource& m_time;
};

}  // namespace tasks
