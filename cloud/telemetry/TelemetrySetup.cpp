/*
 * Builds the server's telemetry out of the configuration: a client filled with collectors, and
 * channels nested around an upload channel. createTelemetry makes the client first, because the
 * channel is given a reference to it. The channels are built from the inside out: the upload
 * channel goes through createDumpChannel, which may put a file beside it or in its place, and the
 * outcome is handed to the periodic channel. That one is started as the last step, so its thread
 * finds the chain and the collectors complete.
 */
#include "cloud/telemetry/TelemetrySetup.h"

#include <chrono>

#include <fmt/format.h>

#include "cloud/telemetry/ServerIdentification.h"
#include "cloud/telemetry/TelemetryChannelChainer.h"
#include "cloud/telemetry/TelemetryChannelDummy.h"
#include "cloud/telemetry/TelemetryChannelFile.h"
#include "cloud/telemetry/TelemetryChannelPeriodic.h"
#include "cloud/telemetry/TelemetryChannelTellumo.h"
#include "cloud/telemetry/TelemetryClientDummy.h"
#include "cloud/telemetry/TelemetryClientTellumo.h"
#include "cloud/telemetry/TelemetryCloudCollector.h"
#include "cloud/telemetry/TelemetryDBCollector.h"
#include "cloud/telemetry/TelemetryHWCollector.h"
#include "cloud/telemetry/TelemetryStatementsStatisticsCollector.h"
#include "cloud/telemetry/TelemetryVQCollector.h"
#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/ProductIdentity.h"
#include "db/access/DataAreaSupplier.h"

namespace telemetry
{

namespace
{

// Unscoped, so that the enumerators convert to the int values in getEnumValue's list and in the
// switch of createDumpChannel.
enum DumpTelemetry : int
{
    Disabled = 0,
    DumpAndSend = 1,
    DumpOnly = 2,
};

}  // namespace

TelemetrySetupResult createTelemetry(IReporting& reporting, utils::ConfigurationManager& configuration,
                                     const TelemetryData& data, cloudutils::ICloudUtils* cloudUtils,
                                     dbc::IStatementsStatisticsManager* statementsStatistics,
                                     cloudutils::IModuleInfoCache* moduleInfoCache, dbc::EDbmsType dbms,
                                     utils::ITimeSource& time, events::IStoredEventsSource* storedEvents)
{
    TelemetrySetupResult result;
    if (configuration.getBoolAtPath("Common.Telemetry", true))
    {
        // The client has to exist before the channel that refers to it. Returning the result moves
        // the pointer and not the client itself, so the channel's reference stays valid.
        result.client = createTelemetryClientServer(reporting, data, cloudUtils, configuration, statementsStatistics,
                                                    moduleInfoCache, dbms, storedEvents);
        result.channel = createTelemetryChannelServer(reporting, configuration, data.clients, *result.client, time);
    }
    else
    {
        // Both pointers are set in this branch too, so callers can use the pair without asking
        // whether telemetry is on.
        result.client = std::make_unique<TelemetryClientDummy>(VQApplication::Server);
        result.channel = std::make_unique<TelemetryChannelDummy>();
    }
    return result;
}

std::unique_ptr<ITelemetryClient> createTelemetryClientServer(
    IReporting& reporting, const TelemetryData& data, cloudutils::ICloudUtils* cloudUtils,
    utils::ConfigurationManager& configuration, dbc::IStatementsStatisticsManager* statementsStatistics,
    cloudutils::IModuleInfoCache* moduleInfoCache, dbc::EDbmsType dbms, events::IStoredEventsSource* storedEvents)
{
    // The module information reaches the detection details through the stored events' reading stages.
    (void)moduleInfoCache;
    // The callback holds only this pointer, so the configuration must live for as long as the
    // client can ask for its identification.
    utils::ConfigurationManager* settings = &configuration;
    auto client = std::make_unique<TelemetryClientTellumo>(
        reporting, configuration, dbms, [settings] { return computeServerIdentification(settings); });
    if (data.database)
        client->addCollector(std::make_unique<TelemetryDBCollector>(reporting, data.database, configuration));
    client->addCollector(std::make_unique<TelemetryHWCollector>(reporting, std::string(utils::kProductFullVersion)));
    // The collector calls its supplier without checking it, so an empty one must not get that far.
    // A null storedEvents may be passed on: it costs the detection details alone.
    if (data.usage)
        client->addCollector(
            std::make_unique<TelemetryVQCollector>(reporting, data.usage, configuration, storedEvents));
    client->addCollector(std::make_unique<TelemetryCloudCollector>(cloudUtils));
    // Added even when statementsStatistics is null, since the collector then returns without
    // adding a metric.
    client->addCollector(
        std::make_unique<TelemetryStatementsStatisticsCollector>(&configuration, statementsStatistics));
    return client;
}

std::unique_ptr<ITelemetryChannel> createTelemetryChannelServer(IReporting& reporting,
                                                                utils::ConfigurationManager& configuration,
                                                                da::DataAreaSupplier<da::ITelemetryData> clients,
                                                                ITelemetryClient& client, utils::ITimeSource& clock)
{
    // The innermost channel. Its clock comes from the same time source that the periodic channel
    // gets, so both go by one time.
    auto upload = std::make_unique<TelemetryChannelTellumo>(reporting, configuration, std::move(clients),
                                                            readTelemetryServerSettings(configuration),
                                                            TelemetryChannelTellumo::clockOf(clock));
    auto periodic = std::make_unique<TelemetryChannelPeriodic>(
        reporting, configuration, client, createDumpChannel(std::move(upload), configuration), clock);
    // From here on the thread may use the client, so the collectors must have been added and the
    // inner channels built before this call.
    periodic->start();
    return periodic;
}

std::unique_ptr<ITelemetryChannel> createDumpChannel(std::unique_ptr<ITelemetryChannel> upload,
                                                     utils::ConfigurationManager& configuration)
{
    const std::string defaultPath =
        fmt::format("{}/telemetry_server.log", configuration.appDataDirectory(false).string());
    const std::string path = configuration.getStringAtPath("Common.DumpTelemetryFilename", defaultPath);
    // When getEnumValue yields no value, Disabled is taken, so the upload goes on and no file is
    // written.
    const int dump = configuration
                         .getEnumValue("Common.DumpTelemetry",
                                       {{"Disabled", Disabled}, {"DumpAndSend", DumpAndSend}, {"DumpOnly", DumpOnly}})
                         .value_or(Disabled);
    // Truncate and a setting without a value both give 0, so only Append makes this true.
    const bool append =
        configuration.getEnumValue("Common.DumpTelemetryMode", {{"Truncate", 0}, {"Append", 1}}).value_or(0) == 1;
    switch (dump)
    {
    case DumpAndSend:
        // The chainer takes ownership of both channels, with the file channel as the first of the
        // two.
        return std::make_unique<TelemetryChannelChainer>(std::make_unique<TelemetryChannelFile>(path, append),
                                                         std::move(upload));
    case DumpOnly:
        // upload is not passed on here, so it is destroyed when the function returns and no
        // document can reach it.
        return std::make_unique<TelemetryChannelFile>(path, append);
    default:
        // Disabled ends here: the caller gets its own channel back, with nothing wrapped around
        // it.
        return upload;
    }
}

}  // namespace telemetry
