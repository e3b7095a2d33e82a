#pragma once

#include <cstdint>
#include <mutex>

#include "db/statements/RetrySqlCall.h"
#include "eventwriter/delayed/GlobalModuleStatisticsMap.h"
#include "eventwriter/delayed/GlobalSqlModulesStatisticsWriter.h"

namespace utils
{
class ConfigurationManager;
}
class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace dbc
{
class IConnectionManager;
}

namespace eventwriter
{

// The per-group module statistics of the whole server, summed from every writer's per-computer records.
// Adding and taking the map out happen under one mutex; writing happens outside it, on the thread that
// completes the writer or fills the map to its size limit.
class ConcurrentGlobalSqlModulesStatisticsWriter : public eventwriter::GlobalSqlModulesStatisticsWriter
{
public:
    // Everything borrowed must outlive the writer; configuration may be null. sizeLimit 0 or below
    // never writes on its own.
    ConcurrentGlobalSqlModulesStatisticsWriter(IReporting& reporting, const dbc::ISqlStatementsHandler& statements,
                                               const utils::ConfigurationManager* configuration,
                                               dbc::IConnectionManager& connectionManager, std::int32_t sizeLimit,
                                               dbc::RetryOptions retryOptions = {});
    // Writes what is left.
    ~ConcurrentGlobalSqlModulesStatisticsWriter() override;

    void complete() override;
    void add(std::int32_t groupId, const eventwriter::IModuleStatistics& statistics) override;

    std::size_t size() const;

private:
    void saveInDb(eventwriter::GlobalModuleStatisticsMap map) noexcept;

    IReporting& m_reporting;
    const dbc::ISqlStatementsHandler& m_statements;
    const utils::ConfigurationManager* m_configuration;
    dbc::IConnectionManager& m_connectionManager;
    std::int32_t m_sizeLimit;
    dbc::RetryOptions m_retryOptions;
    eventwriter::GlobalModuleStatisticsMap m_map;
    mutable std::mutex m_mutex;
};

}  // namespace eventwriter
