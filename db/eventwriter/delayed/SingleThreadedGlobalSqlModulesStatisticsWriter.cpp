/*
 * Writes a map of global module statistics, handed over at construction, to the database. saveInDb
 * runs the write through a retry helper: prepareToSave yields a table and upsertStatistics then
 * works from it. The map is empty once saveInDb returns, so a second call finds no entries.
 */
#include "db/eventwriter/delayed/SingleThreadedGlobalSqlModulesStatisticsWriter.h"

#include <utility>

#include "db/eventwriter/SqlWriterRetry.h"
#include "db/eventwriter/delayed/DelayedWriteGuard.h"
#include "events/sql/TempTableHandler.h"

SingleThreadedGlobalSqlModulesStatisticsWriter::SingleThreadedGlobalSqlModulesStatisticsWriter(
    IReporting& reporting, const ISqlStatementsHandler& statements, const utils::ConfigurationManager* configuration,
    dbc::IConnectionManager& connectionManager, da::GlobalModuleStatisticsMap map, dbc::RetryOptions retryOptions)
    : ISqlModulesStatisticsWriter(reporting, statements, configuration),
      m_connectionManager(connectionManager),
      m_map(std::move(map)),
      m_retryOptions(std::move(retryOptions))
{
}

void SingleThreadedGlobalSqlModulesStatisticsWriter::forEachStatistics(const StatisticsCallback& callback) const
{
    for (const auto& [key, entry] : m_map)
        callback(GlobalModuleStatistics(key, entry));
}

void SingleThreadedGlobalSqlModulesStatisticsWriter::saveInDb() noexcept
{
    // The method is noexcept, so an exception escaping runDelayedWrite would end the process
    // through std::terminate.
    da::runDelayedWrite(m_reporting,
                        "UpdateGlobalModulesStatistics: Unknown error occurred when trying to update global modules "
                        "statistics",
                        [&] {
                            SqlWriterRetry retry(m_reporting, m_connectionManager, m_statements, m_retryOptions);
                            retry.retrySqlCall([&](dbc::Connection* connection) {
                                auto table = prepareToSave(*connection);
                                // No table ends the attempt normally, not as an error.
                                if (!table)
                                    return;
                                upsertStatistics(*table, *connection);
                                // Cleared only after the upsert returns: if that throws, the
                                // entries are still there for another attempt.
                                m_map.clear();
                            });
                        });
    // Covers the paths that skip the clear above; entries left unwritten are dropped, not kept for
    // a later call.
    m_map.clear();
}
