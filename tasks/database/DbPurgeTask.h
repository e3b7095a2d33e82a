#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/config/DbMigrationListener.h"
#include "db/access/DataAreaSupplier.h"
#include "tasks/database/ClockedPeriodicTask.h"
#include "tasks/database/IDbPurgeState.h"

namespace tasks
{
class IDbNotifications;
}  // namespace tasks
namespace eventwriter
{
class IDelayedRowsWriter;
}  // namespace eventwriter
namespace tasks
{
class IPurgeMetrics;
}  // namespace tasks

namespace da
{
class IDatabaseServerData;
class IPurgeData;
}  // namespace da

namespace tasks
{

// Drops the event partitions that have outlived the storage period once per partition interval, through
// the database's purge procedure, and tells its listeners when a purge starts and ends. Around the
// procedure it writes a version line into the debug table, flushes pending agent status rows, cleans old
// rule-match state, reports the outcome, and has the groups and rule targets checked again.
class DbPurgeTask : public tasks::ClockedPeriodicTask, public tasks::IDbPurgeState, public utils::DbMigrationListener
{
public:
    // What the purge works with besides the database; every member may be empty or null, and is then
    // left out.
    struct Collaborators
    {
        std::function<void()> verifyGroups;      // the groups manager compares itself with the database
        std::function<bool()> reloadTargets;     // rule and exclusion targets; false when that failed
        std::function<bool()> incidentsInCloud;  // incidents are kept by the cloud incident service
        tasks::IDbNotifications* notifications = nullptr;
        eventwriter::IDelayedRowsWriter* statusWriter = nullptr;
        tasks::IPurgeMetrics* metrics = nullptr;
    };

    // The server's lock, debug table and log lines, and the purges' own records, of one object per call.
    using Data = da::DataAreasSupplier<da::IDatabaseServerData, da::IPurgeData>;

    // std::runtime_error when the database has no partition interval. The first run is today's local
    // midnight plus scheduleTimeOfDay, moved on by whole intervals until it lies ahead.
    DbPurgeTask(IReporting& reporting, Data data, Collaborators collaborators, utils::Ticks matchExpiry,
                utils::Ticks scheduleTimeOfDay, utils::ITimeSource& clock);
    ~DbPurgeTask() override = default;

    // Server.VqrExpirationInterval (1 day).
    static utils::Ticks readMatchExpiry(const utils::ConfigurationManager& configuration);
    // Database.DBPurgeOff, else MySql.DBPurgeOff (false).
    static bool isPurgeOff(const utils::ConfigurationManager& configuration);
    // Database.DBScheduleLocalTime, else MySql.DBScheduleLocalTime (24 h).
    static utils::Ticks readScheduleTime(const utils::ConfigurationManager& configuration);

    // One purge; settingsChanged when the storage days were just changed.
    void purge(bool settingsChanged);

    bool isPurgeRunning() override;
    void addPurgeListener(std::weak_ptr<dbc::DbPurgeListener> listener) override;

private:
    void readPartitionInterval();
    void notifyOnPurgeStartListeners();
    void notifyOnPurgeCompleteListeners(std::int32_t purgeId);
    std::string collectDbErrors();
    void reportPurgeMetrics(utils::Ticks duration, std::int64_t singlePartitionDuration, std::uint32_t status,
                            const std::string& errorText);

    Data m_data;
    Collaborators m_collaborators;
    utils::Ticks m_matchExpiry;
    std::mutex m_listenersMutex;
    std::vector<std::weak_ptr<dbc::DbPurgeListener>> m_listeners;
    std::mutex m_stateMutex;
};

}  // namespace tasks
