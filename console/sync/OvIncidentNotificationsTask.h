#pragma once

#include <string>

#include "common/scheduler/PeriodicTask.h"
#include "common/utils/Ticks.h"
#include "db/access/DataAreaSupplier.h"

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils
namespace console
{
class IKorvanOrvelIncidentExporter;
}  // namespace console
class IReporting;

namespace da
{
class IConfigurationData;
class IConsoleSyncData;
}  // namespace da

namespace console_sync
{

// Tells the on-premises console about the incidents opened since the last successful export. The position
// (the id of the last incident exported) lives in the database, where the incident statement reads it, so the
// task keeps nothing between runs.
class OvIncidentNotificationsTask : public utils::PeriodicTask
{
public:
    static constexpr const char* kPositionKey = "last_incident_uploaded_to_taliso";
    static constexpr utils::Ticks kDefaultInterval{300 * utils::kTicksPerSecond};

    // Nothing is owned. The interval is `Server.KorvanOrvelIncidentUpdateInterval`; the first run is due at once.
    OvIncidentNotificationsTask(IReporting& reporting, std::string name,
                                console::IKorvanOrvelIncidentExporter* exporter,
                                da::DataAreasSupplier<da::IConsoleSyncData, da::IConfigurationData> data,
                                const utils::ConfigurationManager& configuration, utils::ITimeSource& time);

    // One export; failures are logged, never thrown.
    void run();

private:
    void exportFreshIncidents();

    console::IKorvanOrvelIncidentExporter* m_exporter;
    da::DataAreasSupplier<da::IConsoleSyncData, da::IConfigurationData> m_data;
};

}  // namespace console_sync
