#pragma once

#include "db/access/ConnectionSupplier.h"
#include "db/access/DataAreaSupplier.h"
#include "tasks/database/ClockedPeriodicTask.h"

namespace utils
{
class ConfigurationManager;
}
namespace tasks
{
class IDbNotifications;
}  // namespace tasks
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace da
{
class IDatabaseServerData;
}  // namespace da

namespace tasks
{

// Checks the database server's settings periodically and raises a console notification, naming the
// setting and its present value, for every setting that is on and slows the server down.
class DbSettingsDetectionTask : public tasks::ClockedPeriodicTask
{
public:
    // notifications may be null (nothing is raised). The settings are checked on connection's connection and
    // their values read through server. The interval is Server.DbSettingsCheckInterval; the first run is due
    // at once.
    DbSettingsDetectionTask(IReporting& reporting, tasks::IDbNotifications* notifications,
                            da::ConnectionSupplier connection, da::DataAreaSupplier<da::IDatabaseServerData> server,
                            const dbc::ISqlStatementsHandler& statements,
                            const utils::ConfigurationManager& configuration, utils::ITimeSource& clock);
    ~DbSettingsDetectionTask() override = default;

    // Registered only when this is true.
    static bool isEnabled(const utils::ConfigurationManager& configuration);

    void task();

private:
    tasks::IDbNotifications* m_notifications;
    da::ConnectionSupplier m_connection;
    da::DataAreaSupplier<da::IDatabaseServerData> m_server;
    const dbc::ISqlStatementsHandler& m_statements;
};

}  // namespace tasks
