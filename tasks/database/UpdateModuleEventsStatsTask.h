#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "common/config/DbMigrationListener.h"
#include "db/access/ConnectionSupplier.h"
#include "tasks/database/ClockedPeriodicTask.h"

namespace utils
{
class ConfigurationManager;
}
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace tasks
{

// Brings the database's per-module event summary up to date every few hours, and on demand for the
// console's dashboards. Never two updates at once: a caller that finds one running waits for it and relies
// on it. Skipped while the database is being migrated.
class UpdateModuleEventsStatsTask : public tasks::ClockedPeriodicTask, public utils::DbMigrationListener
{
public:
    // The first run is due one interval after now; the update runs on connection's connection. The creator
    // registers getListener() with the configuration manager.
    UpdateModuleEventsStatsTask(IReporting& reporting, da::ConnectionSupplier connection,
                                const dbc::ISqlStatementsHandler& statements, utils::Ticks interval,
                                utils::ITimeSource& clock);
    ~UpdateModuleEventsStatsTask() override = default;

    // Server.UpdateModuleEventsStatsInterval (4 h).
    static utils::Ticks readInterval(const utils::ConfigurationManager& configuration);

    // One update on the calling thread.
    void run();

    bool isUpdating() const;
    // Callers waiting for the update in progress (tests).
    std::size_t waitingCallers() const;

private:
    void update();

    da::ConnectionSupplier m_connection;
    const dbc::ISqlStatementsHandler& m_statements;
    mutable std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_running = false;
    std::size_t m_waiting = 0;
};

}  // namespace tasks
