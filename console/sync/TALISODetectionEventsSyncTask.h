#pragma once

#include <cstdint>
#include <vector>

#include "common/scheduler/PeriodicTask.h"
#include "common/utils/Ticks.h"
#include "db/access/ConsoleSyncRecords.h"
#include "db/access/DataAreaSupplier.h"
#include "events/reporters/AlarmReportingInfo.h"

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils
namespace console
{
class IKorvanOrvelConnector;
}  // namespace console
class IReporting;

namespace da
{
class IConfigurationData;
class IConsoleSyncData;
}  // namespace da

namespace console_sync
{

// Exchanges detection data with the console: pulls its mute decisions and the names of the users who made
// them, pushes new alarms as alarm log messages, and pushes this server's resolution states. The pull position
// lives in the policy unit (`LastAlarmCSN`, `LastAlarmUuid`), the push positions in the database.
class TALISODetectionEventsSyncTask : public utils::PeriodicTask
{
public:
    static constexpr const char* kName = "TALISODetectionEventsSyncTask";
    static constexpr const char* kAlarmPositionKey = "lastExportedAlarmId";
    static constexpr const char* kResolutionPositionKey = "lastExportedResolvedEventId";
    static constexpr utils::Ticks kDefaultInterval{utils::kTicksPerMinute};
    static constexpr int kDefaultBatchLimit = 200;

    // Nothing is owned; the configuration also keeps the pull position. pullStates is the logs integration
    // switch. The interval is `Server.DetectionsSyncInterval` (a bare number counts minutes), the batch limit
    // `Server.MendrixAlarmExportItemsLimit`; the first run is due at once.
    TALISODetectionEventsSyncTask(IReporting& reporting, bool pullStates, utils::ConfigurationManager& configuration,
                                  console::IKorvanOrvelConnector* connector,
                                  da::DataAreasSupplier<da::IConsoleSyncData, da::IConfigurationData> data,
                                  utils::ITimeSource& time);

    int batchLimit() const { return m_batchLimit; }

    // The three steps in order; each logs its own failures, so a failed step does not stop the next.
    void run();

private:
    void pullStates();
    void pushAlarms();
    void pushResolutions();
    void reportConnectorError(const std::exception& e, const std::string& text);

    utils::ConfigurationManager& m_configuration;
    console::IKorvanOrvelConnector* m_connector;
    da::DataAreasSupplier<da::IConsoleSyncData, da::IConfigurationData> m_data;
    int m_batchLimit;
    bool m_pullStates;
    std::int32_t m_lastExportedAlarmId = -1;
    std::int64_t m_lastExportedResolvedEventId = -1;
    // Kept from run to run so that their storage is reused; emptied when a step ends.
    std::vector<da::AlarmReportRow> m_alarmRows;
    std::vector<da::AlarmReportingInfo> m_alarms;
    std::vector<da::DetectionResolutionState> m_resolutions;
};

}  // namespace console_sync
