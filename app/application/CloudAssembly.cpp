/*
 * Builds the cloud services in steps that depend on each other through bare pointers. The
 * reputation client comes first, since telemetry and the collector's start are given it; then the
 * module information, whose cache telemetry also takes; then telemetry, without which no routes
 * are added. The collector and the cache refer to each other: the cache receives the collector
 * when it is built, and the collector receives the cache just before its thread starts.
 */
#include "app/application/CloudAssembly.h"

#include <algorithm>

#include "app/routing/BindHandler.h"
#include "app/routing/StoredEventsSource.h"
#include "app/routing/TelemetryHandler.h"
#include "cloud/crashdump/CrashDumpSettings.h"
#include "cloud/crashdump/DumpUploaderFactory.h"
#include "cloud/modinfo/CloudInfoCollector.h"
#include "cloud/modinfo/ModuleInfoCache.h"
#include "cloud/modinfo/ModuleInfoStorageServer.h"
#include "cloud/reputation/CloudUtils.h"
#include "cloud/telemetry/ITelemetryChannel.h"
#include "cloud/telemetry/ITelemetryClient.h"
#include "cloud/telemetry/TelemetrySetup.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "db/access/DataAreaSupplier.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "web/server/AsioServerBase.h"

namespace application
{

CloudAssembly::CloudAssembly(IReporting& reporting, utils::ConfigurationManager& configuration)
    : m_reporting(reporting), m_configuration(configuration)
{
}

CloudAssembly::~CloudAssembly()
{
    // A start without a stop leaves the collector's thread running over the cache, which goes before it.
    if (m_cloudInfoCollector)
    {
        // An exception leaving a destructor would end the process, so a failed stop is logged
        // instead.
        try
        {
            m_cloudInfoCollector->stop();
        }
        catch (const std::exception& e)
        {
            m_reporting.error("VqServer stop failed. cloud info collector: {}", exceptionTextForLog(e.what()));
        }
    }
}

void CloudAssembly::startDumpUploader()
{
    m_dumpUploader = crashdump::createDumpUploader(
        m_reporting, m_configuration, crashdump::getDiagnosticsFolder(m_configuration), utils::defaultTimeSource());
    m_dumpUploader->start();
}

void CloudAssembly::createReputationClient(bool mock, std::function<bool(std::int64_t ticks)> waitUnlessStopping)
{
    m_cloudUtils = cloudutils::createCloudUtils(mock, m_configuration, m_reporting, utils::defaultTimeSource(),
                                                std::move(waitUnlessStopping));
}

void CloudAssembly::createModuleInformation(da::IDataAccessFactory& dataAccess)
{
    m_moduleInfoStorage = std::make_shared<cloudutils::ModuleInfoStorageServer>(
        m_reporting, da::supplyDataArea<da::IModuleInformationData>(dataAccess),
        da::supplyDataArea<da::IPerformanceStatsData>(dataAccess));
    // Created before the cache, which needs its pointer, but not started until startCollector.
    m_cloudInfoCollector = std::make_unique<cloudutils::CloudInfoCollector>(utils::defaultTimeSource());
    // A negative size is raised to 0 before the cast; otherwise -1 would become
    // 18446744073709551615 entries.
    m_moduleInfoCache = std::make_unique<cloudutils::ModuleInfoCache>(
        static_cast<std::uint64_t>(
            std::max<std::int64_t>(0, m_configuration.getSectionInt("Server", "ModuleInfoCacheSize", 10000))),
        m_moduleInfoStorage, m_cloudInfoCollector.get(),
        cloudutils::ModuleInfoCache::Clock::of(utils::defaultTimeSource()));
}

void CloudAssembly::createTelemetry(da::IDataAccessFactory& dataAccess,
                                    dbc::IStatementsStatisticsManager& statementsStatistics,
                                    dbc::IConnectionManager& connections, const dbc::ISqlStatementsHandler& statements)
{
    // Takes the cache's pointer as it is now, so createModuleInformation has to run before this
    // step.
    m_telemetryEvents = std::make_unique<StoredEventsSource>(m_reporting, connections, statements, &m_configuration,
                                                             m_moduleInfoCache.get());
    telemetry::TelemetrySetupResult telemetry = telemetry::createTelemetry(
        m_reporting, m_configuration,
        telemetry::TelemetryData{
            da::supplyDataAreas<da::IDatabaseServerData, da::ITelemetryData, da::IPurgeData>(dataAccess),
            da::supplyDataAreas<da::ITelemetryData, da::IConfigurationData, da::IProcessesData>(dataAccess),
            da::supplyDataArea<da::ITelemetryData>(dataAccess)},
        m_cloudUtils.get(), &statementsStatistics, m_moduleInfoCache.get(), statements.getDbmsType(),
        utils::defaultTimeSource(), m_telemetryEvents.get());
    m_telemetryClient = std::move(telemetry.client);
    m_telemetryChannel = std::move(telemetry.channel);
}

bool CloudAssembly::startCollector()
{
    // A repeated call succeeds without touching the links of a running collector.
    if (m_cloudInfoCollector->started())
        return true;
    // The links are set before the start, so the thread finds them from its first pass.
    m_cloudInfoCollector->setModuleInfoCache(m_moduleInfoCache.get());
    m_cloudInfoCollector->setModuleInfoStorage(m_moduleInfoStorage.get());
    m_cloudInfoCollector->start(m_reporting, m_configuration, m_cloudUtils.get());
    // The start's outcome is read from the collector's own state, which is what the caller's
    // result rests on.
    if (m_cloudInfoCollector->started())
        return true;
    m_reporting.error("Failed to start cloud info collector.");
    return false;
}

void CloudAssembly::stopCollector()
{
    // The destructor calls stop again after this, so stop has to bear being called twice. Nothing
    // happens before createModuleInformation.
    if (m_cloudInfoCollector)
        m_cloudInfoCollector->stop();
}

cloudutils::IModuleInfoCache* CloudAssembly::moduleInfoCache() const noexcept
{
    return m_moduleInfoCache.get();
}

void CloudAssembly::addTelemetryRoutes(impl::AsioServerBase& webConsole, impl::AsioServerBase& data)
{
    if (!m_telemetryClient)
        return;
    // One handler serves both listeners and lives as long as a route holds it. It refers to the
    // client, which must therefore outlive the routes.
    auto routes = std::make_shared<TelemetryHandler>(*m_telemetryClient);
    webConsole.addRoute("PUT", "/FRONTEND/TELEMETRY", {},
                        bindHandler(&TelemetryHandler::submitConsoleTelemetry, routes));
    // The part matched by the group is passed under the name MACHINE: a PUT to /TELEMETRY/PC1
    // gives PC1.
    data.addRoute("PUT", "/TELEMETRY/(.+)", {"MACHINE"}, bindHandler(&TelemetryHandler::submitAgentTelemetry, routes));
}

}  // namespace application
