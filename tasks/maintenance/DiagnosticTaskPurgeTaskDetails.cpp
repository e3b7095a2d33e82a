#include "tasks/maintenance/DiagnosticTaskPurgeTaskDetails.h"

#include <ctime>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "db/SQLException.h"
#include "db/access/DataAccessTime.h"
#include "db/access/IDiagnosticTasksData.h"
#include "rules/engine/IRuleEngineReloader.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"

namespace tasks
{

namespace
{

std::string dateTimeText(utils::TimePoint time)
{
    const auto fields = da::toUtcTm(time);
    if (!fields)
        return {};
    char text[32] = {};
    std::strftime(text, sizeof(text), "%F %T", &*fields);
    return text;
}

}  // namespace

DiagnosticTaskPurgeTaskDetails::DiagnosticTaskPurgeTaskDetails(
    IReporting& reporting, da::DataAreaSupplier<da::IDiagnosticTasksData> tasks,
    control_channel::IRulesEvaluationDataChangeHandler* changeHandler, rules::IRuleEngineReloader* ruleEngine,
    utils::Ticks latestEventOffset, utils::ITimeSource& time)
    : m_reporting(reporting),
      m_tasks(std::move(tasks)),
      m_changeHandler(changeHandler),
      m_ruleEngine(ruleEngine),
      m_latestEventOffset(latestEventOffset),
      m_time(time)
{
}

utils::Ticks DiagnosticTaskPurgeTaskDetails::readLatestEventOffset(const utils::ConfigurationManager& configuration)
{
    return configuration.getDuration("Server", "DiagnosticTaskPurgeLatestEventOffset", defaultLatestEventOffset);
}

utils::Ticks DiagnosticTaskPurgeTaskDetails::readPeriod(const utils::ConfigurationManager& configuration)
{
    return configuration.getDuration("Server", "DiagnosticTaskPurgeTaskPeriod", defaultPeriod);
}

void DiagnosticTaskPurgeTaskDetails::run()
{
    try
    {
        purge();
    }
    catch (const dbc::SQLException& e)
    {
        m_reporting.logWithException(Error, e, "DiagnosticDataPurgeTask: SQL Query failed");
    }
    catch (const std::exception& e)
    {
        m_reporting.logWithException(
            Error, e, "DiagnosticDataPurgeTask: Unknown error occurred when trying to purge diagnostic task data");
    }
}

void DiagnosticTaskPurgeTaskDetails::purge()
{
    const std::shared_ptr<da::IDiagnosticTasksData> dataAccess = m_tasks();
    const utils::TimePoint since = m_time.now() - m_latestEventOffset;
    m_reporting.debug("Removing diagnostic tasks not updated since {}", dateTimeText(since));
    const std::vector<int> ids = dataAccess->getDiagnosticTasksToPurge(since);
    if (ids.empty())
        return;
    for (const int id : ids)
        dataAccess->removeDiagnosticTaskFromRule(id);
    // Agents and the engine must load the rules without the tasks before their data goes.
    if (m_changeHandler)
        m_changeHandler->notifyDataChanged();
    if (m_ruleEngine)
        m_ruleEngine->markForReload();
    for (const int id : ids)
        dataAccess->purgeDiagnosticTaskData(id);
}

}  // namespace tasks
