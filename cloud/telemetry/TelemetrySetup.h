#pragma once

#include <memory>
#include <utility>

#include "cloud/telemetry/ITelemetryChannel.h"
#include "cloud/telemetry/ITelemetryClient.h"
#include "db/EDbmsType.h"
#include "db/access/DataAreaSupplier.h"

class IReporting;
namespace cloudutils
{
class IModuleInfoCache;
}

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils

namespace dbc
{
class IStatementsStatisticsManager;
}

namespace cloudutils
{
class ICloudUtils;
}

namespace da
{
class IConfigurationData;
class IDatabaseServerData;
class IProcessesData;
class IPurgeData;
class ITelemetryData;
}  // namespace da

namespace events
{
class IStoredEventsSource;
}  // namespace events

namespace telemetry
{

// What the database's collectors and the upload channel read, of one object per use. Empty suppliers on a
// server without its database: the database collectors are then left out.
struct TelemetryData
{
    // The database's sizes, settings and purges.
    da::DataAreasSupplier<da::IDatabaseServerData, da::ITelemetryData, da::IPurgeData> database;
    // How the product is used, with the detection details' event filters and processes.
    da::DataAreasSupplier<da::ITelemetryData, da::IConfigurationData, da::IProcessesData> usage;
    // The computers the upload channel counts.
    da::DataAreaSupplier<da::ITelemetryData> clients;
};

struct TelemetrySetupResult
{
    std::unique_ptr<ITelemetryClient> client;
    // Destroy the channel before the client: its thread uses the client.
    std::unique_ptr<ITelemetryChannel> channel;
};

// The server's telemetry: with Common.Telemetry (default true) the server client and the periodic upload
// channel with its thread running; otherwise a dummy pair and no thread. The reputation client, the
// statement statistics, the module information cache and the stored events (read for the detection
// details) may be null; they feed collectors only.
TelemetrySetupResult createTelemetry(IReporting& reporting, utils::ConfigurationManager& configuration,
                                     const TelemetryData& data, cloudutils::ICloudUtils* cloudUtils,
                                     dbc::IStatementsStatisticsManager* statementsStatistics,
                                     cloudutils::IModuleInfoCache* moduleInfoCache, dbc::EDbmsType dbms,
                                     utils::ITimeSource& time, events::IStoredEventsSource* storedEvents = nullptr);

// The server client, identified by computeServerIdentification on the configuration.
std::unique_ptr<ITelemetryClient> createTelemetryClientServer(IReporting& reporting, const TelemetryData& data,
                                                              cloudutils::ICloudUtils* cloudUtils,
                                                              utils::ConfigurationManager& configuration,
                                                              dbc::IStatementsStatisticsManager* statementsStatistics,
                                                              cloudutils::IModuleInfoCache* moduleInfoCache,
                                                              dbc::EDbmsType dbms,
                                                              events::IStoredEventsSource* storedEvents = nullptr);

// The periodic channel around the upload channel (through createDumpChannel), its thread started.
std::unique_ptr<ITelemetryChannel> createTelemetryChannelServer(IReporting& reporting,
                                                                utils::ConfigurationManager& configuration,
                                                                da::DataAreaSupplier<da::ITelemetryData> clients,
                                                                ITelemetryClient& client, utils::ITimeSource& clock);

// Common.DumpTelemetry: "DumpAndSend" writes the file and uploads, "DumpOnly" writes the file alone,
// anything else uploads alone. The file is Common.DumpTelemetryFilename ("{app data}/telemetry_server.log"),
// appended to with Common.DumpTelemetryMode "Append", else emptied at the first document.
std::unique_ptr<ITelemetryChannel> createDumpChannel(std::unique_ptr<ITelemetryChannel> upload,
                                                     utils::ConfigurationManager& configuration);

}  // namespace telemetry
