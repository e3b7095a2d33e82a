/*
 * Optimizes queued tables one after another during permitted times. mayRun is the gate: task asks
 * it before reading the queue and again after each table, so a long pass gives way to a purge.
 * Tables not reached are left to later runs, which read the queue anew.
 */
#include "tasks/database/DbOptimizeTablesTask.h"

#include <ctime>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "db/SQLException.h"
#include "db/access/IPurgeData.h"
#include "db/statements/RetrySqlCall.h"

namespace tasks
{

DbOptimizeTablesTask::DbOptimizeTablesTask(IReporting& reporting, da::DataAreaSupplier<da::IPurgeData> storage,
                                           const utils::ConfigurationManager& configuration, utils::ITimeSource& clock)
    : tasks::ClockedPeriodicTask(
          [this] { task(); }, reporting, "DbOptimizeTablesTask",
          configuration.getDuration("Database", "OptimizeTablesTaskInterval", utils::Ticks(utils::kTicksPerHour)),
          clock.now() +
              configuration.getDuration("Database", "OptimizeTablesTaskStartDelay", utils::Ticks(utils::kTicksPerDay)),
          clock),
      m_storage(std::move(storage)),
      m_operationMode(
          configuration
              .getEnumValue("Database.OptimizeTablesTaskOperationMode", {{"Daily", Daily}, {"Weekend", Weekend}})
              .value_or(Weekend)),
      m_lessOftenThan(configuration.getDuration("Database", "OptimizeTablesTaskLessOftenThan",
                                                utils::Ticks(5 * utils::kTicksPerDay))),
      m_listener(std::make_shared<Listener>())
{
}

bool DbOptimizeTablesTask::mayRun() const
{
    if (m_listener->purgeRunning())
        return false;
    if (m_operationMode == Daily)
        return true;
    // Ticks are cut to whole seconds and read as UTC, so the weekend is not that of the server's
    // local time. Friday 23:30 UTC gives weekday 5 and is refused; an hour later it is 6,
    // Saturday, and allowed. Sunday is 0.
    const auto seconds = static_cast<std::time_t>(now().time_since_epoch().count() / utils::kTicksPerSecond);
    std::tm fields{};
    if (::gmtime_r(&seconds, &fields) == nullptr)
        return false;
    return fields.tm_wday == 0 || fields.tm_wday == 6;
}

void DbOptimizeTablesTask::task()
{
    if (!mayRun())
    {
        log().debug("{}: {}", getName(), "Skip optimize tables");
        return;
    }
    try
    {
        // With the default of five days, a run on the 20th at noon passes the 15th at noon.
        const utils::TimePoint cutoff = now() - m_lessOftenThan;
        const std::shared_ptr<da::IPurgeData> data = m_storage();
        const std::vector<std::string> tables = data->getOptimizeTablesQueue(cutoff);
        for (const auto& table : tables)
        {
            // A table reported as not optimized is logged and the next one follows, whereas a
            // database exception ends the whole pass.
            if (!data->optimizeTable(table))
                log().debug("{}: {}", getName(), fmt::format("Unable to optimize '{}' table", table));
            // A purge or the end of the window stops the work after the table in progress.
            if (!mayRun())
                break;
        }
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(log(), e);
    }
}

}  // namespace tasks
