#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace cloudutils
{
class CloudInfoCollector;
}
namespace utils
{
class ConfigurationManager;
}
namespace cloudutils
{
class IModuleInfoStorage;
}
class IReporting;
namespace cloudutils
{
class ModuleInfoCache;
class IModuleInfoCache;
}  // namespace cloudutils

namespace cloudutils
{
class ICloudUtils;
}

namespace crashdump
{
class IDumpUploader;
}

namespace da
{
class IDataAccessFactory;
}  // namespace da

namespace dbc
{
class IStatementsStatisticsManager;
class IConnectionManager;
}  // namespace dbc

namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace events
{
class IStoredEventsSource;
}  // namespace events

namespace impl
{
class AsioServerBase;
}

namespace telemetry
{
class ITelemetryChannel;
class ITelemetryClient;
}  // namespace telemetry

namespace application
{

// The server's links to the vendor's cloud: the crash-dump uploader, the reputation client, the module
// information cache with the collector that fills it, and telemetry. The application calls the steps in its
// initialisation order.
class CloudAssembly
{
public:
    CloudAssembly(IReporting& reporting, utils::ConfigurationManager& configuration);
    // Joins the collector's thread when a start was never followed by a stop.
    ~CloudAssembly();
    CloudAssembly(const CloudAssembly&) = delete;
    CloudAssembly& operator=(const CloudAssembly&) = delete;

    void startDumpUploader();
    // waitUnlessStopping ends the client's retry waits at the process's stop.
    void createReputationClient(bool mock, std::function<bool(std::int64_t ticks)> waitUnlessStopping);
    void createModuleInformation(da::IDataAccessFactory& dataAccess);
    // The connections and statements read the detections' stored events for the telemetry's details.
    void createTelemetry(da::IDataAccessFactory& dataAccess, dbc::IStatementsStatisticsManager& statementsStatistics,
                         dbc::IConnectionManager& connections, const dbc::ISqlStatementsHandler& statements);
    // The console's and the agents' telemetry submissions, on their listeners; none without telemetry.
    void addTelemetryRoutes(impl::AsioServerBase& webConsole, impl::AsioServerBase& data);
    // Starts the collector's thread once; false (logged) when it cannot start.
    bool startCollector();
    void stopCollector();

    cloudutils::ICloudUtils& cloudUtils() const noexcept { return *m_cloudUtils; }
    // Null before createTelemetry.
    telemetry::ITelemetryClient* telemetryClient() const noexcept { return m_telemetryClient.get(); }
    // Null before createModuleInformation.
    cloudutils::IModuleInfoCache* moduleInfoCache() const noexcept;
    // Null before createModuleInformation.
    cloudutils::CloudInfoCollector* collector() const noexcept { return m_cloudInfoCollector.get(); }

private:
    IReporting& m_reporting;
    utils::ConfigurationManager& m_configuration;
    std::unique_ptr<crashdump::IDumpUploader> m_dumpUploader;
    std::unique_ptr<cloudutils::ICloudUtils> m_cloudUtils;
    // The collector keeps the reputation client and feeds the cache, so it goes after the cache and before the
    // client; stopCollector joins its thread, the destructor again for an application that never started.
    std::shared_ptr<cloudutils::IModuleInfoStorage> m_moduleInfoStorage;
    std::unique_ptr<cloudutils::CloudInfoCollector> m_cloudInfoCollector;
    std::unique_ptr<cloudutils::ModuleInfoCache> m_moduleInfoCache;
    // The client's product collector reads stored events through it, so it outlives the client.
    std::unique_ptr<events::IStoredEventsSource> m_telemetryEvents;
    // The channel's thread uses the client, so the channel goes first.
    std::unique_ptr<telemetry::ITelemetryClient> m_telemetryClient;
    std::unique_ptr<telemetry::ITelemetryChannel> m_telemetryChannel;
};

}  // namespace application
