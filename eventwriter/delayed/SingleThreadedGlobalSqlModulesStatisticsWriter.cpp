/*
 * Owns one map of summed figures and writes it through the inherited steps: load into a temporary
 * table, then upsert, both repeated together when the retry helper makes another attempt.
 */
#include "eventwriter/delayed/SingleThreadedGlobalSqlModulesStatisticsWriter.h"

#include <utility>

#include "events/sql/TempTableHandler.h"
#include "eventwriter/SqlWriterRetry.h"
#include "eventwriter/delayed/DelayedWriteGuard.h"

namespace eventwriter
{

SingleThreadedGlobalSqlModulesStatisticsWriter::SingleThreadedGlobalSqlModulesStatisticsWriter(
    IReporting& reporting, const dbc::ISqlStatementsHandler& statements,
    const utils::ConfigurationManager* configuration, dbc::IConnectionManager& connectionManager,
    eventwriter::GlobalModuleStatisticsMap map, dbc::RetryOptions retryOptions)
    : ISqlModulesStatisticsWriter(reporting, statements, configuration),
      m_connectionManager(connectionManager),
      m_map(std::move(map)),
      m_retryOptions(std::move(retryOptions))
{
}

void SingleThreadedGlobalSqlModulesStatisticsWriter::forEachStatistics(const StatisticsCallback& callback) const
{
    // The record passed on is a temporary that only refers to the map entry, so a callback must
    // not keep it after returning.
    for (const auto& [key, entry] : m_map)
        callback(GlobalModuleStatistics(key, entry));
}

void SingleThreadedGlobalSqlModulesStatisticsWriter::saveInDb() noexcept
{
    eventwriter::runDelayedWrite(
        m_reporting,
        "UpdateGlobalModulesStatistics: Unknown error occurred when trying to update global modules "
        "statistics",
        [&] {
            SqlWriterRetry retry(m_reporting, m_connectionManager, m_statements, m_retryOptions);
            retry.retrySqlCall([&](dbc::Connection* connection) {
                auto table = prepareToSave(*connection);
                if (!table)
                    return;
                upsertStatistics(*table, *connection);
                // Cleared only after the upsert has returned, so an attempt that fails earlier
                // leaves the next one the full map. Once it is empty, prepareToSave() returns null
                // and nothing is added twice.
                m_map.clear();
            });
        });
    // Reached after a failure as well: the figures are dropped then.
    m_map.clear();
}

}  // namespace eventwriter
