#pragma once

#include <cstddef>

#include "db/statements/RetrySqlCall.h"
#include "eventwriter/delayed/GlobalModuleStatisticsMap.h"
#include "eventwriter/delayed/IModuleStatistics.h"
#include "eventwriter/delayed/ISqlModulesStatisticsWriter.h"

namespace dbc
{
class IConnectionManager;
}

namespace eventwriter
{

// Writes one per-group statistics map taken out of the server-wide writer, on the thread that took it.
class SingleThreadedGlobalSqlModulesStatisticsWriter : public ISqlModulesStatisticsWriter
{
public:
    // The view of one map entry as a statistics record.
    class GlobalModuleStatistics : public eventwriter::IModuleStatistics
    {
    public:
        GlobalModuleStatistics(const eventwriter::GlobalModuleStatisticsKey& key,
                               const eventwriter::GlobalModuleStatisticsEntry& entry)
            : m_key(key), m_entry(entry)
        {
        }
        std::int64_t moduleId() const override { return m_key.moduleId; }
        std::int32_t groupId() const override { return m_key.groupId; }
        const eventwriter::ModuleSeenData& seenData() const override { return m_entry.seenData; }
        const eventwriter::ModuleCounters& counters() const override { return m_entry.counters; }
        std::int32_t seenCount() const override { return m_entry.seenCount; }
        std::int32_t executedCount() const override { return m_entry.executedCount; }

    private:
        const eventwriter::GlobalModuleStatisticsKey& m_key;
        const eventwriter::GlobalModuleStatisticsEntry& m_entry;
    };

    SingleThreadedGlobalSqlModulesStatisticsWriter(IReporting& reporting, const dbc::ISqlStatementsHandler& statements,
                                                   const utils::ConfigurationManager* configuration,
                                                   dbc::IConnectionManager& connectionManager,
                                                   eventwriter::GlobalModuleStatisticsMap map,
                                                   dbc::RetryOptions retryOptions = {});

    void forEachStatistics(const StatisticsCallback& callback) const override;
    std::size_t statisticsCount() const override { return m_map.size(); }

    // Writes the map under the retry policy and empties it; failures are logged, never thrown. The map
    // is gone afterwards either way.
    void saveInDb() noexcept;

private:
    dbc::IConnectionManager& m_connectionManager;
    eventwriter::GlobalModuleStatisticsMap m_map;
    dbc::RetryOptions m_retryOptions;
};

}  // namespace eventwriter
