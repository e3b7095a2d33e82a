#include "tasks/database/UpdateModuleEventsStatsTask.h"

#include <utility>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "db/Connection.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace tasks
{

UpdateModuleEventsStatsTask::UpdateModuleEventsStatsTask(IReporting& reporting, da::ConnectionSupplier connection,
                                                         const dbc::ISqlStatementsHandler& statements,
                                                         utils::Ticks interval, utils::ITimeSource& clock)
    : tasks::ClockedPeriodicTask([this] { run(); }, reporting, "UpdateModuleEventsStatsTask", interval,
                                 clock.now() + interval, clock),
      utils::DbMigrationListener(reporting),
      m_connection(std::move(connection)),
      m_statements(statements)
{
}

utils::Ticks UpdateModuleEventsStatsTask::readInterval(const utils::ConfigurationManager& configuration)
{
    return configuration.getDuration("Server", "UpdateModuleEventsStatsInterval",
                                     utils::Ticks(4 * utils::kTicksPerHour));
}

bool UpdateModuleEventsStatsTask::isUpdating() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

std::size_t UpdateModuleEventsStatsTask::waitingCallers() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

void UpdateModuleEventsStatsTask::run()
{
    if (skipDueToMigration(getName()))
        return;
    {
        std::unique_lock lock(m_mutex);
        if (m_running)
        {
            ++m_waiting;
            m_finished.wait(lock, [this] { return !m_running; });
            --m_waiting;
            return;
        }
        m_running = true;
    }
    update();
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
    }
    m_finished.notify_all();
}

void UpdateModuleEventsStatsTask::update()
{
    try
    {
        auto connection = m_connection();
        connection->createStatement()->execute(
            m_statements.getStatement(dbc::sqlStatement<"UPDATE_MODULE_EVENTS_STATS">()));
    }
    catch (const std::exception& e)
    {
        // Database errors and any other: waiting callers are woken whatever went wrong.
        log().errorWithException(e, "UpdateModuleEventsStatsTask failed");
    }
}

}  // namespace tasks
