/*
 * Compares the database server's settings with what the product expects and raises a notification
 * for each one that is on but should be off. A run first collects warnings over a plain
 * connection, then reads the present value of each relevant setting through the server data area.
 * Database errors are logged and end only the current run.
 */
#include "tasks/database/DbSettingsDetectionTask.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "db/Connection.h"
#include "db/SQLException.h"
#include "db/access/IDatabaseServerData.h"
#include "db/statements/DbmsSettingsCheck.h"
#include "db/statements/RetrySqlCall.h"
#include "tasks/database/IDbNotifications.h"

namespace tasks
{

namespace
{

// Settings of this kind are on and should not be.
constexpr std::int32_t kSettingOn = 2;

}  // namespace

// The notifications pointer and the statements reference are not owned, so both must outlive the
// task.
DbSettingsDetectionTask::DbSettingsDetectionTask(IReporting& reporting, tasks::IDbNotifications* notifications,
                                                 da::ConnectionSupplier connection,
                                                 da::DataAreaSupplier<da::IDatabaseServerData> server,
                                                 const dbc::ISqlStatementsHandler& statements,
                                                 const utils::ConfigurationManager& configuration,
                                                 utils::ITimeSource& clock)
    : tasks::ClockedPeriodicTask(
          [this] { task(); }, reporting, "DbSettingsDetectionTask",
          configuration.getDuration("Server", "DbSettingsCheckInterval", utils::Ticks(8 * utils::kTicksPerHour)),
          clock.now(), clock),
      m_notifications(notifications),
      m_connection(std::move(connection)),
      m_server(std::move(server)),
      m_statements(statements)
{
}

bool DbSettingsDetectionTask::isEnabled(const utils::ConfigurationManager& configuration)
{
    return configuration.getBool("Server", "DbSettingsCheck", true);
}

void DbSettingsDetectionTask::task()
{
    try
    {
        std::vector<dbc::DbmsSettingWarning> warnings;
        bool checked = false;
        {
            auto connection = m_connection();
            checked = dbc::verifyDbmsSettings(log(), *connection, m_statements, warnings);
        }
        // Without a completed check the warnings can't be relied on, so nothing is raised.
        if (!checked)
            return;
        auto data = m_server();
        for (const auto& warning : warnings)
        {
            // The check also yields other kinds of warning; those are passed over here.
            if (warning.category != kSettingOn)
                continue;
            const std::optional<std::string> value = data->getDbSetting(warning.name);
            // A setting whose value can't be read is skipped, since the message consists of name
            // and value.
            if (value && m_notifications != nullptr)
                m_notifications->onDbSettingOn(fmt::format("{} {}", warning.name, *value));
        }
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(log(), e);
    }
}

}  // namespace tasks
