/*
 * Turns the settings into a ready connection manager. assembleConnectionManager picks the driver
 * and the connection parameters, decides which decorators are enabled and, for the server, sets
 * the process-wide outage policy before the manager exists. attachConfiguration is called
 * afterwards with the full configuration and ties the manager to it. Connections opened between
 * the two calls are marked for purging, so each thread gets a rebuilt one on its next request.
 */
#include "db/manager/ConnectionManagerAssembly.h"

#include <chrono>
#include <stdexcept>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/utils/DurationText.h"
#include "db/decorators/DbThrottlingProvider.h"
#include "db/decorators/SlowStatementsMonitor.h"
#include "db/manager/ConnectionManager.h"
#include "db/manager/DriverFactory.h"
#include "db/manager/FailFast.h"
#include "db/statements/RetrySqlCall.h"

namespace dbc
{

void configureOutagePolicy(const utils::ConfigurationManager& configuration, utils::ITimeSource& time)
{
    const utils::Ticks first =
        configuration.getDurationAtPath("Database.RetryFirstDelay", utils::Ticks(utils::kTicksPerSecond));
    const utils::Ticks longest =
        configuration.getDurationAtPath("Database.RetryLongestDelay", utils::Ticks(180 * utils::kTicksPerSecond));
    setRetryDelays(first.count(), longest.count());
    FailFast::Settings failFast;
    // Rounded up to whole seconds, so 1500 ms becomes 2; zero or a negative value becomes 1 in the
    // next step.
    const auto timeout = std::chrono::ceil<std::chrono::seconds>(
        configuration.getDurationAtPath("Database.AgentsListenerTimeout", std::chrono::seconds(1)));
    failFast.timeoutSeconds = timeout.count() > 0 ? static_cast<std::uint32_t>(timeout.count()) : 1;
    failFast.holdOff = std::chrono::ceil<std::chrono::milliseconds>(
        configuration.getDurationAtPath("Database.AgentsListenerHoldOff", std::chrono::seconds(2)));
    FailFast::configure(failFast, time);
}

std::unique_ptr<ConnectionManager> assembleConnectionManager(const utils::ConfigurationManager& configuration,
                                                             EDbmsType kind, ConnectionManagerPurpose purpose,
                                                             IReporting& sink, IStatementsStatisticsManager* statistics,
                                                             const ISqlStatementsHandler* catalogue,
                                                             utils::ITimeSource& time, std::unique_ptr<Driver> driver,
                                                             const ConnectionSettings* settings)
{
    const bool server = purpose == ConnectionManagerPurpose::Server;
    // Settings given by the caller are used as they are, their database name included. Only loaded
    // settings lose the name when the purpose is DatabaseUpdate.
    const ConnectionSettings connectionSettings =
        settings ? *settings : loadConnectionSettings(configuration, kind, !server);
    const bool throttling = server && configuration.getBoolAtPath("DatabaseThrottling.Enabled", false);
    const bool statisticsEnabled = configuration.getBoolAtPath("StatementsStatistics.Enabled", true);
    // The default follows the purpose, but an explicit setting wins for either one.
    const bool reporting = configuration.getBoolAtPath("StatementsReporting.Enabled", server);
    if (!driver)
        driver = createDriver(kind);
    if (!driver)
        throw std::runtime_error(fmt::format("No database driver for {}", dbmsTypeName(kind)));

    // The policy holds for the whole process, so assembling a DatabaseUpdate manager leaves it
    // alone.
    if (server)
        configureOutagePolicy(configuration, time);
    auto manager = std::make_unique<ConnectionManager>(sink, std::move(driver), connectionSettings, statistics,
                                                       reporting, statisticsEnabled, throttling, time);
    // Only MySQL lists the statements running on the server in a way the monitor can read.
    if (server && kind == EDbmsType_MySQL && configuration.getBoolAtPath("SlowStatementsMonitor.Enabled", true) &&
        catalogue)
    {
        const auto measurementError =
            utils::durationOrDefault(configuration.findStringAtPath("SlowStatementsMonitor.MeasurementError"),
                                     utils::Ticks(5 * utils::kTicksPerSecond));
        const auto slowStatementTime =
            utils::durationOrDefault(configuration.findStringAtPath("SlowStatementsMonitor.SlowStatementTime"),
                                     utils::Ticks(60 * utils::kTicksPerSecond));
        // Created after the manager because it takes the manager's pointer; the manager then owns
        // it and destroys it first. It is set before the manager is returned, so the connections
        // the caller asks for are wrapped with it.
        manager->setSlowStatementsMonitor(std::make_unique<SlowStatementsMonitor>(
            manager->sink(), manager.get(), catalogue, slowStatementTime.count(), measurementError.count(), time));
    }
    return manager;
}

void attachConfiguration(ConnectionManager& manager, utils::ConfigurationManager& configuration)
{
    // The pointer is set before the listener is added, because a request clears the change flag
    // even when no configuration is set and that change would be missed. The purge comes after it,
    // so that rebuilt connections find the configuration when they are wrapped.
    manager.setConfigurationManager(&configuration);
    configuration.addListener(manager.getConfigListener());
    manager.purgeAllConnections();
    if (auto* throttling = manager.getThrottlingProvider())
        configuration.addListener(throttling->getListener());
}

}  // namespace dbc
