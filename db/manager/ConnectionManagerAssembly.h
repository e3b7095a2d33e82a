#pragma once

#include <memory>

#include "db/ConnectionSettings.h"
#include "db/Driver.h"
#include "db/EDbmsType.h"

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils
class IReporting;

namespace dbc
{

class ISqlStatementsHandler;

}  // namespace dbc

namespace dbc
{

class ConnectionManager;
class IStatementsStatisticsManager;

// Who the manager is built for: the server, or the command that creates and upgrades the database
// (no database name in its settings, statement reporting off unless asked for, no throttling).
enum class ConnectionManagerPurpose
{
    Server,
    DatabaseUpdate,
};

// The process-wide outage policy from the settings: the retry policy's first and longest waits
// (`Database.RetryFirstDelay`, 1 s, and `Database.RetryLongestDelay`, 180 s) and the agents' listener's
// fail-fast time-out (`Database.AgentsListenerTimeout`, 1 s) and hold-off (`Database.AgentsListenerHoldOff`,
// 2 s), the hold-off measured by `time`. Run when the server's manager is assembled.
void configureOutagePolicy(const utils::ConfigurationManager& configuration, utils::ITimeSource& time);

// Builds the connection manager from the settings: statistics, reporting and throttling as configured
// and, on MySQL, the slow statements monitor (`SlowStatementsMonitor.*`). The driver is the kind's own
// unless one is given; throws std::runtime_error when the kind has none. `time` is the manager's and the
// monitor's clock, and the fail-fast hold-off's when the outage policy is configured; it must outlive them.
std::unique_ptr<ConnectionManager>
assembleConnectionManager(const utils::ConfigurationManager& configuration, EDbmsType kind,
                          ConnectionManagerPurpose purpose, IReporting& sink, IStatementsStatisticsManager* statistics,
                          const ISqlStatementsHandler* catalogue, utils::ITimeSource& time,
                          std::unique_ptr<Driver> driver = nullptr, const ConnectionSettings* settings = nullptr);

// Hands the full configuration (the one that includes the settings kept in the database) to the manager:
// it follows its changes, and the connections made while assembling are rebuilt with it applied.
void attachConfiguration(ConnectionManager& manager, utils::ConfigurationManager& configuration);

}  // namespace dbc
