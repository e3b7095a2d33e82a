#include "eventwriter/delayed/SqlDelayedWritersFactory.h"

#include <string>
#include <utility>

#include "common/config/ConfigurationManager.h"
#include "common/scheduler/IPeriodicScheduler.h"
#include "common/scheduler/PeriodicTask.h"
#include "common/utils/ITimeSource.h"
#include "eventwriter/delayed/ConcurrentGlobalSqlModulesStatisticsWriter.h"
#include "eventwriter/delayed/SqlClientsStatusWriter.h"
#include "eventwriter/delayed/SqlLastUsedCmdLinesWriter.h"
#include "eventwriter/delayed/SqlRulesHitCountWriter.h"

namespace eventwriter
{

SqlDelayedWritersFactory::SqlDelayedWritersFactory(IReporting& reporting, const dbc::ISqlStatementsHandler& statements,
                                                   const utils::ConfigurationManager* configuration,
                                                   dbc::IConnectionManager& connectionManager,
                                                   utils::IPeriodicScheduler& scheduler, utils::ITimeSource& clock,
                                                   dbc::RetryOptions retryOptions)
    : m_reporting(reporting),
      m_statements(statements),
      m_configuration(configuration),
      m_connectionManager(connectionManager),
      m_scheduler(scheduler),
      m_clock(clock),
      m_retryOptions(std::move(retryOptions))
{
}

SqlDelayedWritersFactory& SqlDelayedWritersFactory::withModulesStatisticsWriter(std::int32_t sizeLimit,
                                                                                std::optional<utils::Ticks> interval)
{
    auto writer = std::make_unique<ConcurrentGlobalSqlModulesStatisticsWriter>(
        m_reporting, m_statements, m_configuration, m_connectionManager, sizeLimit, m_retryOptions);
    eventwriter::ISqlDelayedWriter& ref = *writer;
    // A task of the writer being replaced must not outlive it.
    m_scheduler.removeTask(kModulesStatisticsTaskName);
    m_writers->set(eventwriter::SqlDelayedWriters::ModulesStatistics, std::move(writer));
    if (interval)
        startPeriodicTask(ref, *interval, kModulesStatisticsTaskName);
    return *this;
}

SqlDelayedWritersFactory& SqlDelayedWritersFactory::withRulesHitCountWriter(std::optional<utils::Ticks> interval)
{
    auto writer =
        std::make_unique<SqlRulesHitCountWriter>(m_reporting, m_statements, m_connectionManager, m_retryOptions);
    eventwriter::ISqlDelayedWriter& ref = *writer;
    m_scheduler.removeTask(kRulesHitCountTaskName);
    m_writers->set(eventwriter::SqlDelayedWriters::RulesHitCount, std::move(writer));
    if (interval)
        startPeriodicTask(ref, *interval, kRulesHitCountTaskName);
    return *this;
}

SqlDelayedWritersFactory& SqlDelayedWritersFactory::withLastUsedCmdLinesWriter(std::int32_t sizeLimit)
{
    m_writers->set(eventwriter::SqlDelayedWriters::LastUsedCmdLines,
                   std::make_unique<SqlLastUsedCmdLinesWriter>(m_reporting, m_statements, m_connectionManager,
                                                               m_configuration, sizeLimit, m_retryOptions));
    return *this;
}

SqlDelayedWritersFactory& SqlDelayedWritersFactory::withClientsStatusWriter(std::optional<utils::Ticks> interval)
{
    auto writer = std::make_unique<SqlClientsStatusWriter>(m_reporting, m_statements, m_connectionManager,
                                                           m_configuration, m_clock, m_retryOptions);
    eventwriter::ISqlDelayedWriter& ref = *writer;
    m_scheduler.removeTask(kClientsStatusTaskName);
    m_writers->set(eventwriter::SqlDelayedWriters::ClientsStatus, std::move(writer));
    if (interval)
        startPeriodicTask(ref, *interval, kClientsStatusTaskName);
    return *this;
}

void SqlDelayedWritersFactory::startPeriodicTask(eventwriter::ISqlDelayedWriter& writer, utils::Ticks interval,
                                                 const char* name)
{
    writer.hasPeriodicTask = true;
    // The writers swallow their own errors, so nothing leaves the task's thread.
    m_scheduler.addTask(std::make_unique<utils::PeriodicTask>([&writer] { writer.complete(); }, m_reporting,
                                                              std::string(name), utils::PeriodicTask::Function{},
                                                              interval, m_clock.now() + interval, m_clock));
}

std::shared_ptr<eventwriter::SqlDelayedWriters> SqlDelayedWritersFactory::createFromSettings(
    IReporting& reporting, const dbc::ISqlStatementsHandler& statements,
    const utils::ConfigurationManager& configuration, dbc::IConnectionManager& connectionManager,
    utils::IPeriodicScheduler& scheduler, utils::ITimeSource& clock, dbc::RetryOptions retryOptions)
{
    constexpr std::int64_t kDefaultInterval = 60 * utils::kTicksPerSecond;
    constexpr int kDefaultCacheSize = 100000;
    auto interval = [&](std::string_view key) -> std::optional<utils::Ticks> {
        const std::int64_t ticks = configuration.getInt64AtPath(key, kDefaultInterval);
        return ticks > 0 ? std::optional<utils::Ticks>(utils::Ticks(ticks)) : std::nullopt;
    };
    return SqlDelayedWritersFactory(reporting, statements, &configuration, connectionManager, scheduler, clock,
                                    std::move(retryOptions))
        .withModulesStatisticsWriter(
            configuration.getIntAtPath("Server.UpdateModulesStatisticsCacheSize", kDefaultCacheSize),
            interval("Server.UpdateModulesStatisticsInterval"))
        .withRulesHitCountWriter(interval("Server.UpdateRulesHitCountInterval"))
        .withLastUsedCmdLinesWriter(
            configuration.getIntAtPath("Server.UpdateCmdLineLastUsedCacheSize", kDefaultCacheSize))
        .withClientsStatusWriter(interval("Server.UpdateClientsStatusInterval"))
        .writers();
}

}  // namespace eventwriter
