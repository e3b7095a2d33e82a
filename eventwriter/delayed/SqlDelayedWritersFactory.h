#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "common/utils/Ticks.h"
#include "db/statements/RetrySqlCall.h"
#include "eventwriter/delayed/SqlDelayedWriters.h"

namespace utils
{
class ConfigurationManager;
}
namespace utils
{
class IPeriodicScheduler;
}
class IReporting;
namespace eventwriter
{
class ISqlDelayedWriter;
}  // namespace eventwriter
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace utils
{
class ITimeSource;
}

namespace dbc
{
class IConnectionManager;
}

namespace eventwriter
{

// Builds the server's four delayed writers once, with their periodic tasks. The calls chain:
//   SqlDelayedWritersFactory(...).withModulesStatisticsWriter(limit, interval).withRulesHitCountWriter(interval)
//       .withLastUsedCmdLinesWriter(limit).withClientsStatusWriter(interval).writers();
// Each call replaces a writer already held in its slot. An interval is given only when it is positive.
class SqlDelayedWritersFactory
{
public:
    // Everything borrowed must outlive the writers and their tasks; configuration may be null. The clock
    // places each task's first run one interval after its now().
    SqlDelayedWritersFactory(IReporting& reporting, const dbc::ISqlStatementsHandler& statements,
                             const utils::ConfigurationManager* configuration,
                             dbc::IConnectionManager& connectionManager, utils::IPeriodicScheduler& scheduler,
                             utils::ITimeSource& clock, dbc::RetryOptions retryOptions = {});

    SqlDelayedWritersFactory& withModulesStatisticsWriter(std::int32_t sizeLimit, std::optional<utils::Ticks> interval);
    SqlDelayedWritersFactory& withRulesHitCountWriter(std::optional<utils::Ticks> interval);
    // No task: the process purge task, when there is one, completes this writer.
    SqlDelayedWritersFactory& withLastUsedCmdLinesWriter(std::int32_t sizeLimit);
    SqlDelayedWritersFactory& withClientsStatusWriter(std::optional<utils::Ticks> interval);

    std::shared_ptr<eventwriter::SqlDelayedWriters> writers() const noexcept { return m_writers; }

    // The application's one call: the four writers with the server's settings (intervals in 100 ns ticks,
    // Server.UpdateModulesStatisticsInterval, Server.UpdateRulesHitCountInterval and
    // Server.UpdateClientsStatusInterval, 60 s each unless set, a value of 0 or below giving no task;
    // Server.UpdateModulesStatisticsCacheSize and Server.UpdateCmdLineLastUsedCacheSize, 100000 each).
    // The scheduler's tasks use the writers: remove them, or destroy the scheduler, before the writers go.
    static std::shared_ptr<eventwriter::SqlDelayedWriters>
    createFromSettings(IReporting& reporting, const dbc::ISqlStatementsHandler& statements,
                       const utils::ConfigurationManager& configuration, dbc::IConnectionManager& connectionManager,
                       utils::IPeriodicScheduler& scheduler, utils::ITimeSource& clock,
                       dbc::RetryOptions retryOptions = {});

    static constexpr const char* kModulesStatisticsTaskName = "SqlModulesStatisticsWriterTask";
    static constexpr const char* kRulesHitCountTaskName = "SqlRulesHitCountWriterTask";
    static constexpr const char* kClientsStatusTaskName = "SqlClientsStatusWriterTask";

private:
    void startPeriodicTask(eventwriter::ISqlDelayedWriter& writer, utils::Ticks interval, const char* name);

    IReporting& m_reporting;
    const dbc::ISqlStatementsHandler& m_statements;
    const utils::ConfigurationManager* m_configuration;
    dbc::IConnectionManager& m_connectionManager;
    utils::IPeriodicScheduler& m_scheduler;
    utils::ITimeSource& m_clock;
    dbc::RetryOptions m_retryOptions;
    std::shared_ptr<eventwriter::SqlDelayedWriters> m_writers = std::make_shared<eventwriter::SqlDelayedWriters>();
};

}  // namespace eventwriter
