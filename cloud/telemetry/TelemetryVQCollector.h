#pragma once

#include "cloud/telemetry/ITelemetryCollector.h"
#include "db/access/DataAreaSupplier.h"

namespace utils
{
class ConfigurationManager;
}
class IReporting;

namespace da
{
class IConfigurationData;
class IProcessesData;
class ITelemetryData;
}  // namespace da

namespace events
{
class IStoredEventsSource;
}  // namespace events

namespace telemetry
{

// How the product is used on this server: modules, clients, rules, exclusions, filters and detections in
// the database, detections by type and severity, the security notifications by status and the storage
// settings, and details of the recent detections of the busiest rules.
class TelemetryVQCollector : public ITelemetryCollector
{
public:
    // The figures, and for the details the detections' sample with the event filters and the processes it
    // is completed from, of one object per collection.
    using Data = da::DataAreasSupplier<da::ITelemetryData, da::IConfigurationData, da::IProcessesData>;

    // storedEvents reads the detections' events for the details; null reports no details. A cloud server
    // whose data has been migrated (Server.Cloud and Server.EdrDataMigrated) reports none either.
    TelemetryVQCollector(IReporting& reporting, Data data, const utils::ConfigurationManager& configuration,
                         events::IStoredEventsSource* storedEvents = nullptr);

    // Adds nothing when the database's figures cannot all be read; database errors end the collection
    // and the client logs them.
    void collect(ITelemetryClient& client) override;
    const char* name() const override { return "TelemetryVQCollector"; }

private:
    IReporting& m_reporting;
    Data m_data;
    const utils::ConfigurationManager& m_configuration;
    events::IStoredEventsSource* m_storedEvents;
    bool m_detectionDetails;
};

}  // namespace telemetry
