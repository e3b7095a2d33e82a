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
class IDatabaseServerData;
class IPurgeData;
class ITelemetryData;
}  // namespace da

namespace telemetry
{

// The database: version, tables, locality, yesterday's event rates, data and log sizes and the sizing factors.
class TelemetryDBCollector : public ITelemetryCollector
{
public:
    // The server's sizes and settings, the telemetry's figures and the stored events' counts, read through one
    // data-access object per collection.
    using DataAreas = da::DataAreasSupplier<da::IDatabaseServerData, da::ITelemetryData, da::IPurgeData>;

    TelemetryDBCollector(IReporting& reporting, DataAreas data, utils::ConfigurationManager& configuration);

    // Database errors end the collection; the client logs them.
    void collect(ITelemetryClient& client) override;
    const char* name() const override { return "TelemetryDBCollector"; }

private:
    IReporting& m_reporting;
    DataAreas m_data;
    utils::ConfigurationManager& m_configuration;
};

}  // namespace telemetry
