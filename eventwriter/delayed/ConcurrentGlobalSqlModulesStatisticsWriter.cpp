/*
 * Sums module figures per group and module in one in-memory map and hands the whole map to a
 * short-lived SingleThreadedGlobalSqlModulesStatisticsWriter for saving. The map leaves when add()
 * reaches the size limit or when complete() is called, which the destructor also does. Both paths
 * swap it into a local variable under the mutex and save after the lock is released, so other
 * threads can keep adding to a fresh map while the database works.
 */
#include "eventwriter/delayed/ConcurrentGlobalSqlModulesStatisticsWriter.h"

#include <utility>

#include "eventwriter/delayed/IModuleStatistics.h"
#include "eventwriter/delayed/SingleThreadedGlobalSqlModulesStatisticsWriter.h"

namespace eventwriter
{

ConcurrentGlobalSqlModulesStatisticsWriter::ConcurrentGlobalSqlModulesStatisticsWriter(
    IReporting& reporting, const dbc::ISqlStatementsHandler& statements,
    const utils::ConfigurationManager* configuration, dbc::IConnectionManager& connectionManager,
    std::int32_t sizeLimit, dbc::RetryOptions retryOptions)
    : m_reporting(reporting),
      m_statements(statements),
      m_configuration(configuration),
      m_connectionManager(connectionManager),
      m_sizeLimit(sizeLimit),
      m_retryOptions(std::move(retryOptions))
{
}

ConcurrentGlobalSqlModulesStatisticsWriter::~ConcurrentGlobalSqlModulesStatisticsWriter()
{
    // The destructor body runs before the members are destroyed, so the map and the mutex are
    // still usable for this last save.
    complete();
}

void ConcurrentGlobalSqlModulesStatisticsWriter::add(std::int32_t groupId,
                                                     const eventwriter::IModuleStatistics& statistics)
{
    eventwriter::GlobalModuleStatisticsMap full;
    {
        std::lock_guard lock(m_mutex);
        auto [it, created] = m_map.try_emplace(eventwriter::GlobalModuleStatisticsKey{groupId, statistics.moduleId()});
        eventwriter::GlobalModuleStatisticsEntry& entry = it->second;
        if (created)
        {
            // A new entry is copied, not merged: its default firstRegistered is 0, and the minimum
            // taken by merge() would keep that 0 against ordinary positive ticks.
            entry.seenData = statistics.seenData();
            entry.counters = statistics.counters();
            entry.seenCount = statistics.seenCount();
            entry.executedCount = statistics.executedCount();
        }
        else
        {
            entry.seenData.merge(statistics.seenData());
            for (std::size_t i = 0; i < entry.counters.size(); ++i)
                entry.counters[i] += statistics.counters()[i];
            entry.seenCount += statistics.seenCount();
            entry.executedCount += statistics.executedCount();
        }
        // The sign type belongs to a computer's copy of the module, not to a group.
        entry.seenData.signType.reset();
        // Compared as unsigned after sign extension: a negative limit is never reached.
        if (m_sizeLimit == 0 || m_map.size() < static_cast<std::size_t>(static_cast<std::int64_t>(m_sizeLimit)))
            return;
        // With a limit of 3, the call that creates the third key takes all three entries out here.
        // Adding to a known key does not grow the map.
        full.swap(m_map);
    }
    saveInDb(std::move(full));
}

void ConcurrentGlobalSqlModulesStatisticsWriter::complete()
{
    eventwriter::GlobalModuleStatisticsMap taken;
    {
        std::lock_guard lock(m_mutex);
        taken.swap(m_map);
    }
    saveInDb(std::move(taken));
}

std::size_t ConcurrentGlobalSqlModulesStatisticsWriter::size() const
{
    std::lock_guard lock(m_mutex);
    return m_map.size();
}

void ConcurrentGlobalSqlModulesStatisticsWriter::saveInDb(eventwriter::GlobalModuleStatisticsMap map) noexcept
{
    // complete() may find nothing pending; no writer is built then.
    if (map.empty())
        return;
    SingleThreadedGlobalSqlModulesStatisticsWriter writer(m_reporting, m_statements, m_configuration,
                                                          m_connectionManager, std::move(map), m_retryOptions);
    writer.saveInDb();
}

}  // namespace eventwriter
