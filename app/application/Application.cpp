#include "app/application/Application.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "agents/control/RulesEvaluationDataChangeHandler.h"
#include "agents/downloads/DownloadModuleManager.h"
#include "agents/remediations/RulesRemediationDispatcher.h"
#include "agents/shell/ShellCommanderHandler.h"
#include "app/application/AgentsAssembly.h"
#include "app/application/CloudAssembly.h"
#include "app/application/CloudReceiversAssembly.h"
#include "app/application/ConsoleAssembly.h"
#include "app/application/ConsoleBaseAddress.h"
#include "app/application/ConsoleLoginAssembly.h"
#include "app/application/EdrDataExportStep.h"
#include "app/application/FrontendConsoleAssembly.h"
#include "app/application/GridAssembly.h"
#include "app/application/IInitialisationObserver.h"
#include "app/application/IncidentEdgesUpdate.h"
#include "app/application/IncidentManagementClient.h"
#include "app/application/IngestionAssembly.h"
#include "app/application/ListenersAssembly.h"
#include "app/application/ServerSettingsAssembly.h"
#include "app/essentials/EssentialServerObjects.h"
#include "app/routing/ApplicationCallbacks.h"
#include "app/routing/ConfiguredPublicBaseUrl.h"
#include "app/routing/ConsoleLinkRoutes.h"
#include "app/routing/MigrationRoutes.h"
#include "app/routing/StoredEventsSource.h"
#include "app/routing/UsersTasksControl.h"
#include "app/statistics/IDetectionStatisticsDataAccess.h"
#include "app/statistics/ServerPerformanceStore.h"
#include "cloud/connect/ConnectServerSettings.h"
#include "cloud/connect/IPublicApiBridge.h"
#include "cloud/connect/KorvanConnectIntegration.h"
#include "cloud/incidents/IIncidentManagementApi.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/http/ProxySettings.h"
#include "common/json/JsonParserError.h"
#include "common/reporting/IReporting.h"
#include "common/scheduler/PeriodicScheduler.h"
#include "common/scheduler/PeriodicTask.h"
#include "common/threads/StopEvent.h"
#include "common/threads/ThreadWorker.h"
#include "common/tls/SecurityNotificationHandler.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "console/connector/IKorvanOrvelConnector.h"
#include "console/policy/GlobalAgentPolicy.h"
#include "console/symbols/SymbolTableTexts.h"
#include "db/SQLException.h"
#include "db/access/CloudOwnedDataCore.h"
#include "db/access/ConsoleSyncRecords.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DataAccessRecords.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/DataAreas.h"
#include "db/access/IAlarmDashboardsData.h"
#include "db/access/IAlarmObjectsData.h"
#include "db/access/IConfigurationData.h"
#include "db/access/IConsoleSyncData.h"
#include "db/access/IConsoleUsersData.h"
#include "db/access/IContentTranslationsData.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IIncidentGraphData.h"
#include "db/access/INotificationsData.h"
#include "db/access/IPerformanceStatsData.h"
#include "db/access/IProcessesData.h"
#include "db/access/IPurgeData.h"
#include "db/access/SearchTaskInfo.h"
#include "db/decorators/StatementsStatisticsManager.h"
#include "db/manager/ConnectionManager.h"
#include "db/manager/FailFast.h"
#include "db/schema/ConfigDataAccess.h"
#include "db/statements/SqlStatementId.h"
#include "db/statements/SqlStatementsHandler.h"
#include "events/model/PrefixedPath.h"
#include "events/reporters/AlarmReporter.h"
#include "events/reporters/AuditReporter.h"
#include "events/statistics/EventsStatisticMultithreaded.h"
#include "events/stored/IStoredEventsSource.h"
#include "eventwriter/SqlBatchWriterFactory.h"
#include "eventwriter/delayed/SqlDelayedWriters.h"
#include "eventwriter/delayed/SqlDelayedWritersFactory.h"
#include "modules/exports/TamselExports.h"
#include "modules/framework/IKorvanModulesFramework.h"
#include "modules/updater/ModuleUpdateTask.h"
#include "rules/alarms/FloodPreventionHandler.h"
#include "rules/autoexclusion/ILearningPeriodExclusionCreator.h"
#include "rules/autoexclusion/LearningPeriodExclusionCreatorFactory.h"
#include "rules/autofilter/AutomaticEventFilters.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"
#include "rules/install/EdrModuleDocuments.h"
#include "rules/loading/CreateRulesEngine.h"
#include "rules/matchers/ExtendedIncidentRulesMatcherTask.h"
#include "rules/matchers/SqlMatchesStore.h"
#include "rules/targets/RuleTargets.h"
#include "rules/translations/TranslationUpdater.h"
#include "rules/translations/TranslatorTexts.h"
#include "tasks/background/UsersTasksManager.h"
#include "tasks/database/UpdateModuleEventsStatsTask.h"
#include "tasks/groups/DatabaseGroupsManager.h"
#include "tasks/maintenance/DbNotificationsToConsole.h"
#include "web/access/VirtualUsersManager.h"
#include "web/auth/AuthorizationProvider.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/auth/SlowRequestReporter.h"
#include "web/connect/ConnectRequestAuthenticator.h"
#include "web/handlers/MigrationStatusHandler.h"
#include "web/notifications/NotificationHandlerImpl.h"
#include "web/rest/AsyncRequestsHandler.h"
#include "web/server/AsioServerBase.h"

using events::AlarmReporter;
using events::AuditReporter;
using events::EventsCounters;
using events::EventsStatisticMultithreaded;

namespace application
{

namespace
{
// The most attempts of the database check of the preparation step.
constexpr int kDefaultAttempts = 10;
}  // namespace

Application::Application(std::shared_ptr<EssentialServerObjects> objects, ApplicationSeams seams)
    : m_objects(std::move(objects)),
      m_seams(seams),
      m_scheduler(std::make_unique<utils::PeriodicScheduler>(reporting(), utils::defaultTimeSource()))
{
    m_console = std::make_unique<ConsoleAssembly>(reporting(), configurationManager(), m_seams.consoleConnectors);
    m_agents = std::make_unique<AgentsAssembly>(reporting(), configurationManager(), *this);
    m_cloud = std::make_unique<CloudAssembly>(reporting(), configurationManager());
}

Application::~Application()
{
    // Callbacks still registered (a start that was never followed by a stop) run now, before the pool and the
    // scheduler go. The servers take their thread maintenance task off the scheduler as they go.
    m_tearDown.set();
    runStopCallbacks();
    // The receivers' workers use the rule targets, the agents and the data access: they stop first.
    m_cloudReceivers.reset();
    // With the listeners stopped no call joins the pool any more; its running calls end before the console's
    // handlers they use go.
    if (m_asyncRequests)
        guarded("asynchronous requests handler", [this] { m_asyncRequests->stop(); });
    guarded("module release", [this] { releaseModules(); });
    // The control channel runs on the agents' listener's I/O context, so it goes before the listener; nothing
    // may reach it through the change handler once it is gone.
    m_agents->releaseControlHandler(m_rulesDataChangeHandler.get());
    m_listeners.reset();
    m_serverSettings.reset();
    // The tasks' threads use the connections, which go with the application.
    if (m_usersTasks)
        guarded("background tasks manager", [this] { m_usersTasks->shutdown(); });
    if (m_serverPool)
        guarded("server pool", [this] { m_serverPool->stop(); });
    // The rule matchers write through the upload road's writers: their task goes first.
    if (m_scheduler)
        guarded("rule matchers", [this] { m_scheduler->removeTask(vqr::ExtendedIncidentRulesMatcherTask::taskName); });
    m_matcherWriters.store(nullptr);
    m_ingestion.reset();
    m_scheduler.reset();
    m_serverPool.reset();
    // A start without a stop leaves the collector's thread running over the cache, which goes before it.
    guarded("cloud info collector", [this] { m_cloud->stopCollector(); });
}

IReporting& Application::reporting() const
{
    return *m_objects->reporting();
}

utils::ConfigurationManager& Application::configurationManager() const
{
    return m_objects->configuration();
}

dbc::SqlStatementsHandler& Application::statementsHandler() const
{
    return m_objects->statementsHandler();
}

dbc::ConnectionManager& Application::connectionManager() const
{
    return m_objects->connectionManager();
}

void Application::step(std::string_view name)
{
    reporting().debug("Initialisation: {}", name);
    if (m_seams.observer)
        m_seams.observer->onStep(name);
}

da::DataAreas Application::create(int attempts)
{
    // The migrated flag picks the core whose rules, exclusions and blocked hashes belong to the cloud rule
    // service.
    utils::ConfigurationManager* configuration = &configurationManager();
    da::DataAreas areas(
        configuration->getBoolAtPath("Server.EdrDataMigrated", false)
            ? da::makeCloudOwnedDataCore(&connectionManager(), configuration, m_translationUpdater.get(), attempts,
                                         &statementsHandler(), reporting(), utils::defaultTimeSource())
            : std::make_shared<da::DataAccessCore>(&connectionManager(), configuration, m_translationUpdater.get(),
                                                   attempts, &statementsHandler(), reporting(),
                                                   utils::defaultTimeSource()));
    // Stored paths are shown with their location prefix, which only the event model knows.
    areas.core().setPathRenderer([](std::uint32_t kind, const std::string& utf8Path) {
        return utils::toUtf8(events::PrefixedPath(kind, utils::toWide(utf8Path)).toString(false));
    });
    if (m_incidentsManagedExternally.load())
        areas.core().setExternalIncidentManagement(true);
    return areas;
}

namespace
{

std::optional<std::string> storedValue(const da::DataAreas& data, const std::string& name)
{
    return data.area<da::IConfigurationData>()->getConfigValue(name);
}

// A stored flag or count as a decimal int; absent or unreadable counts as 0.
int storedInt(const da::DataAreas& data, const std::string& name)
{
    const std::optional<std::string> text = storedValue(data, name);
    return text ? dbc::parseStoredConfigInt(*text).value_or(0) : 0;
}

std::int32_t wholeDays(utils::Ticks duration)
{
    return static_cast<std::int32_t>(std::chrono::duration_cast<std::chrono::hours>(duration).count() / 24);
}

}  // namespace

void Application::substituteClientNames(IReporting& log)
{
    // Keyed by the user's UUID, with or without its dashes, as the token provider reads the same section.
    std::vector<da::ConsoleUserName> names;
    for (const auto& [key, name] : configurationManager().getSectionEntries("ClientNameSubstitution"))
    {
        if (std::optional<boost::uuids::uuid> user = utils::tryParseUuid(key, false))
            names.push_back({*user, name});
        else
            log.error("ClientNameSubstitution: '{}' is not a user UUID; ignored", key);
    }
    da::DataAreas data = create();
    data.area<da::IConsoleSyncData>()->updateMendrixUserNames(names);
    // Read after the names above are stored: they may give system users one name.
    m_virtualUsers = std::make_unique<web::VirtualUsersManager>(*data.area<da::IConsoleUsersData>(), log);
}

bool Application::prepareDatabase(const da::DataAreas& data, bool fixPartitions)
{
    IReporting& log = reporting();
    const utils::ConfigurationManager& configuration = configurationManager();
    data.area<da::IDatabaseServerData>()->checkDbmsSettings(m_configuration.cloud);

    // The policy file, the environment and the INI file in that order; the database's own value wins over all.
    if (!storedValue(data, "extraPartitions"))
    {
        if (std::optional<std::string> configured = configuration.findStringAtPath("Server.defaultExtraPartitions"))
        {
            unsigned int count = 0;
            const std::string& text = *configured;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
            if (error == std::errc() && end == text.data() + text.size() && count <= 255)
                data.area<da::IConfigurationData>()->setConfigValue("extraPartitions", std::to_string(count));
            else
                log.error("Server.defaultExtraPartitions '{}' is not a number of partitions from 0 to 255; ignored",
                          text);
        }
    }

    std::optional<std::pair<std::int32_t, std::int32_t>> days = data.area<da::IPurgeData>()->getStorageDays();
    if (!days)
    {
        const std::int32_t seeded[2] = {
            wholeDays(configuration.getDurationAtPath("Server.defaultEventsAndProcessesStorageDays",
                                                      std::chrono::hours(24 * 31))),
            wholeDays(configuration.getDurationAtPath("Server.defaultAlarmsAndModulesStorageDays",
                                                      std::chrono::hours(24 * 365)))};
        data.area<da::IPurgeData>()->updateStorageDays(seeded);
        days = std::pair{seeded[0], seeded[1]};
    }
    m_configuration.storageDaysEvents = days->first;
    m_configuration.storageDaysAlarms = days->second;

    const int minimalScore = configuration.getIntAtPath("Server.defaultNewRulesMinimalSeverityScore", 39);
    if (!storedValue(data, "newRulesMinimalSeverityScore"))
        data.area<da::IConfigurationData>()->setConfigValue("newRulesMinimalSeverityScore",
                                                            std::to_string(minimalScore));

    if (!fixPartitions)
        return true;
    if (!data.area<da::IPurgeData>()->fixPartitions())
    {
        log.error("Cannot fix database partitions");
        return false;
    }
    return true;
}

std::unique_ptr<EventsStatisticMultithreaded> Application::createEventsStatistic()
{
    // Read here rather than through the statistic's own loader, so that a lost connection reaches the
    // initialisation as the database being unreachable.
    const std::optional<da::StatisticsInfo> info =
        create().area<da::IPerformanceStatsData>()->getServerPerformanceInfo();
    if (!info)
    {
        reporting().error("Cannot read server performance information from database");
        return nullptr;
    }
    EventsCounters counters{};
    std::copy(info->begin(), info->end(), counters.begin());
    m_performanceStore =
        std::make_unique<statistics::ServerPerformanceStore>(da::supplyDataArea<da::IPerformanceStatsData>(*this));
    return std::make_unique<EventsStatisticMultithreaded>(
        reporting(), *m_performanceStore, counters,
        EventsStatisticMultithreaded::readStorePeriod(configurationManager()), utils::defaultTimeSource());
}

void Application::runRuleContentJob(bool force, bool banReportIncidentAction, bool skipDynamicRules, bool dataMigrated)
{
    if (skipDynamicRules || dataMigrated)
        return;
    try
    {
        if (m_seams.installRuleContent)
            m_seams.installRuleContent(force, banReportIncidentAction);
        else
            rules::TranslationUpdater::updateFromEdrServerModule(
                reporting(), *m_rulesDataChangeHandler, rules::makeEdrModuleProvider(*m_modulesFramework),
                da::supplyDataAreas<da::IConfigurationData, da::IStoredRulesData, da::IRulesEditingData,
                                    da::IObjectTagsData, da::IContentTranslationsData, da::IGroupsData>(*this),
                m_notificationHandler.get(), force, banReportIncidentAction, utils::defaultTimeSource());
    }
    catch (const dbc::SQLException& e)
    {
        reporting().errorWithException(e, "Dynamic Rules: database error during EDR Rules update");
    }
    catch (const std::exception& e)
    {
        reporting().errorWithException(e, "Dynamic Rules: failed updating EDR Rules");
    }
    catch (...)
    {
        reporting().error("Dynamic Rules: failed updating EDR Rules");
    }
}

void Application::handleModulesAutoupdate(const da::DataAreas& data, bool banReportIncidentAction, bool updaterEnabled)
{
    const utils::ConfigurationManager& configuration = configurationManager();
    const bool skipDynamicRules = configuration.getBoolAtPath("Updater.SkipDynamicRules", false);
    const bool dataMigrated = configuration.getBoolAtPath("Server.EdrDataMigrated", false);
    auto job = [this, banReportIncidentAction, skipDynamicRules, dataMigrated](bool force) {
        runRuleContentJob(force, banReportIncidentAction, skipDynamicRules, dataMigrated);
    };

    const int forced = storedInt(data, "forceDynamicRulesSynchronousUpdate");
    if (forced != 0 || !updaterEnabled)
    {
        job(forced != 0);
        // Honoured once: the next start installs only when asked again.
        data.area<da::IConfigurationData>()->removeConfigValue("forceDynamicRulesSynchronousUpdate");
        if (!updaterEnabled)
            return;
    }

    auto afterUpdate = [this, job] {
        job(false);
        try
        {
            const auto [translations, notifications] =
                create().areas<da::IContentTranslationsData, da::INotificationsData>();
            m_translationUpdater->updateAll(*translations, *notifications);
        }
        catch (const std::exception& e)
        {
            reporting().errorWithException(e, "Dynamic Rules: failed updating translations");
        }
    };
    if (m_seams.registerModuleUpdateTask)
    {
        m_seams.registerModuleUpdateTask(std::move(afterUpdate));
        return;
    }
    const http::ProxySettings proxy = http::readProxySettings(configurationManager(), 1);
    m_scheduler->addTask(korvan_modules_framework::createUpdater(
        reporting(), m_modulesFramework, configurationManager(), std::move(afterUpdate), utils::defaultTimeSource(),
        {proxy.enabled, proxy.address, proxy.port, proxy.user, proxy.password,
         proxy.useDirectConnectionIfServerNotAvailable}));
}

impl::AsioServerBase* Application::redirectionServer() const noexcept
{
    return m_listeners ? m_listeners->redirection() : nullptr;
}

impl::AsioServerBase* Application::webConsoleServer() const noexcept
{
    return m_listeners ? &m_listeners->webConsole() : nullptr;
}

control_channel::IRulesEvaluationDataChangeHandler* Application::rulesDataChanges() const noexcept
{
    return m_rulesDataChangeHandler.get();
}

impl::AsioServerBase* Application::dataServer() const noexcept
{
    return m_listeners ? &m_listeners->data() : nullptr;
}

telemetry::ITelemetryClient* Application::telemetryClient() const noexcept
{
    return m_cloud ? m_cloud->telemetryClient() : nullptr;
}

shell_commander::ShellCommanderHandler* Application::shellCommander() const noexcept
{
    return m_agents->shellCommander();
}

console::IKorvanOrvelConnector* Application::consoleConnector() const noexcept
{
    return m_console->connector().get();
}

bool Application::startServer(impl::AsioServerBase& server)
{
    if (!server.start())
        return false;
    // Only a listener that started is stopped through the stop callbacks.
    onStop([&server] { server.stop(); });
    return true;
}

bool Application::waitUnlessStopping(std::int64_t ticks)
{
    // Two events end the wait: the final stop of the process and this application's destruction.
    constexpr std::int64_t slice = 100 * utils::kTicksPerMillisecond;
    for (std::int64_t left = ticks; left > 0; left -= slice)
    {
        if (stopEvent().isSet() || m_tearDown.waitFor(std::min(left, slice)))
            return true;
    }
    return stopEvent().isSet() || m_tearDown.isSet();
}

utils::StopEvent& Application::stopEvent() const
{
    return m_seams.stopEvent ? *m_seams.stopEvent : utils::getStopEvent();
}

bool Application::configureGlobalAgentPolicy()
{
    if (m_seams.buildGlobalPolicy)
        return m_console->pushGlobalAgentPolicy(m_configuration.cloud, m_seams.buildGlobalPolicy);
    return m_console->pushGlobalAgentPolicy(
        m_configuration.cloud, [this](const console::GlobalPolicyConnection& connection) -> std::optional<std::string> {
            // The configuration engine is a module of its own; without it loaded there is nothing to write into.
            if (!m_modulesFramework ||
                !m_modulesFramework->findModule(korvan_modules_framework::TamselExports::kModuleId))
                return std::nullopt;
            korvan_modules_framework::TamselExports engine(*m_modulesFramework);
            if (!engine.instance())
                return std::nullopt;
            return console::saveAgentPolicy(
                engine, console::serializeAgentPolicy(console::agentPolicyFor(connection), "agent"));
        });
}

Application_Status Application::initialize(const service::ApplicationFlags& flags)
{
    IReporting& log = reporting();
    try
    {
        // The phases run in this order, each after what it builds on; their steps keep the order within.
        Startup startup;
        if (const Application_Status failed = createFoundations(flags, startup); failed != Ok)
            return failed;
        createServices(flags, startup.data, startup.updaterEnabled);
        createRuleEvaluation();
        createListeners(flags, startup.data);
        createConsoleRoutes(flags);
        createUploadRoad();
        finishInitialisation(flags);
        m_initialized = true;
        return Ok;
    }
    catch (const std::system_error& e)
    {
        log.errorWithException(e, "Cannot start VqServer");
        return Failure;
    }
    catch (const dbc::SQLException& e)
    {
        log.errorWithException(e, "Cannot start VqServer");
        return e.isConnectionLost(false) ? DatabaseUnreachable : DatabaseFailure;
    }
    catch (const utils::JsonParserError& e)
    {
        log.error("Cannot start VqServer. {}", e.describe("SqlStatementsHandler", ""));
        return Failure;
    }
    catch (const std::exception& e)
    {
        log.errorWithException(e, "Cannot start VqServer");
        return Failure;
    }
}

Application_Status Application::createFoundations(const service::ApplicationFlags& flags, Startup& startup)
{
    IReporting& log = reporting();
    // The code names its statements by their names; one the list lacks would fail only when it runs.
    if (const std::vector<std::string> unlisted = dbc::unlistedSqlStatements(); !unlisted.empty())
    {
        log.error("The statement list lacks statements the server runs: {}", fmt::join(unlisted, ", "));
        return Failure;
    }
    step("crash-dump uploader");
    m_cloud->startDumpUploader();

    step("configuration");
    m_configuration = Configuration::load(configurationManager());

    step("updater");
    startup.updaterEnabled = configurationManager().getBoolAtPath("Updater.Enabled", true);
    log.debug("Initialisation: updater {}", startup.updaterEnabled ? "enabled" : "disabled");

    step("rules evaluation data change handler");
    m_rulesDataChangeHandler = std::make_shared<control_channel::RulesEvaluationDataChangeHandler>(
        log, da::supplyDataArea<da::IRulesVersionsData>(*this));
    step("module framework host");
    createModulesFramework(startup.updaterEnabled);
    step("delayed SQL writers");
    m_delayedWriters = eventwriter::SqlDelayedWritersFactory::createFromSettings(
        log, statementsHandler(), configurationManager(), connectionManager(), *m_scheduler,
        utils::defaultTimeSource());
    step("groups cache");
    m_agents->createGroupsCache();

    step("database preparation");
    // Ten attempts wait about a quarter of an hour for a database that is down before the stand-by server
    // goes up; an administrator (or a test) may want that sooner.
    const int attempts =
        std::max(1, configurationManager().getIntAtPath("Server.StartupDatabaseAttempts", kDefaultAttempts));
    startup.data = create(attempts);
    if (!prepareDatabase(startup.data, flags.fixPartitions))
        return DatabaseFailure;

    step("events statistic");
    m_eventsStatistic = createEventsStatistic();
    if (!m_eventsStatistic)
    {
        log.error("Cannot load events filter setting from database");
        return DatabaseFailure;
    }
    return Ok;
}

void Application::createServices(const service::ApplicationFlags& flags, const da::DataAreas& data, bool updaterEnabled)
{
    IReporting& log = reporting();
    step("notification handler");
    m_notificationHandler = std::make_unique<web::NotificationHandlerImpl>(log, this, utils::defaultTimeSource());
    cert::setSecurityNotificationHandler(m_notificationHandler.get());
    m_dbNotifications = std::make_unique<tasks::DbNotificationsToConsole>(m_notificationHandler.get());
    step("translation updater");
    // The console symbol tables answer for the symbols that the resource module has no text for.
    m_translationUpdater = std::make_unique<rules::TranslationUpdater>(
        log, da::supplyDataAreas<da::IConfigurationData, da::IContentTranslationsData, da::INotificationsData>(*this),
        console::SymbolTableTexts::provider(rules::makeTranslatorTextsProvider(*m_modulesFramework)));
    const bool banReportIncidentAction = storedInt(data, "banReportIncidentActionForKorvanRules") != 0;
    step("cloud incident client");
    // Made once, before anything that keeps incidents: enabled without its service users, it refuses the start.
    if (!m_incidentApi)
        m_incidentApi = makeIncidentManagementApi(log, configurationManager(), utils::getCredentialsStore().get());
    m_incidentsManagedExternally.store(m_incidentApi->isEnabled());

    step("modules autoupdate");
    handleModulesAutoupdate(data, banReportIncidentAction, updaterEnabled);

    step("groups manager");
    m_agents->createGroups(flags.mockGroups);
    // The rule targets are read once the flood prevention exists (step "rule targets").
    step("reputation cloud client");
    m_cloud->createReputationClient(flags.mockCloud, [this](std::int64_t ticks) { return waitUnlessStopping(ticks); });
    step("alarm and audit reporters");
    m_alarmReporter = std::make_shared<AlarmReporter>(log);
    m_auditReporter = std::make_shared<AuditReporter>(log);
    step("module information storage");
    m_cloud->createModuleInformation(*this);
    step("telemetry");
    m_cloud->createTelemetry(*this, m_objects->statementsStatistics(), connectionManager(), statementsHandler());
    step("console connection");
    m_console->connect(m_configuration, flags.talisoUsers, flags.talisoGroups, flags.talisoLogs);
    // The authentication and authorization providers are built with the console's routes: they need the
    // groups and the console connection, and a re-initialisation makes them anew.

    step("server pool");
    m_serverPool = std::make_unique<ServerPool>("Server Pool", utils::defaultTimeSource(),
                                                m_configuration.serverPoolQueueSizeLimit,
                                                ServerPool::defaultConcurrentTasksLimitPerTagCbk(), 0);

    step("global agent policy");
    if (m_console->connector())
    {
        const utils::Ticks retryTime = configurationManager().getDurationAtPath(
            "Server.GlobalPolicyConfigurationRetryTime", std::chrono::seconds(600));
        m_serverPool->retryUntilSuccess(
            [this] {
                return console::runGlobalPolicyJob(reporting(), [this] { return configureGlobalAgentPolicy(); });
            },
            retryTime, stopEvent());
        connectionManager().setNotificationHandler(m_notificationHandler.get());
    }

    step("token provider");
    // Anew at each initialisation: a new signing key ends the sessions of before it. The login assembly of the
    // console's routes takes this one; the one-time export needs it before them.
    m_tokens = ConsoleLoginAssembly::makeTokenProvider(log, configurationManager(), utils::getCredentialsStore().get());
    m_console->attachTokenProvider(*m_tokens);
    step("one-time data export");
    // Before the rule targets, which read whether the data has moved to the cloud: an export that succeeds takes
    // effect in this very start, and the rules receiver of the console's routes follows it.
    runEdrDataExportWhenDue(log, configurationManager(), utils::getCredentialsStore().get(), m_tokens,
                            *m_agents->groupsManager(), *this);
}

void Application::createRuleEvaluation()
{
    IReporting& log = reporting();
    step("flood prevention");
    m_floodPrevention = rules::createFloodPreventionHandler(
        log, configurationManager(), da::supplyDataArea<da::IAlarmFloodData>(*this), utils::defaultTimeSource());

    // Before the periodic tasks: the diagnostic-task purge reloads the engine.
    step("rule targets");
    // A server that cannot read which computers its rules apply to must not evaluate them at all.
    if (!m_ruleTargets)
        m_ruleTargets = rules::createTargetsForRulesAndExclusionsHandler(
            log, da::supplyDataArea<da::IObjectTargetsData>(*this), *m_agents->groupsManager(),
            configurationManager().getBoolAtPath("Server.EdrDataMigrated", false));
    step("learning mode");
    // After the flood prevention, whose forbidden rules and exclusion digests it shares, and the rule
    // targets, which learn the targets of the exclusions it makes.
    m_learningMode = rules::createLearningPeriodExclusionCreator(
        log, configurationManager(), *m_floodPrevention, *m_notificationHandler, *m_rulesDataChangeHandler,
        da::supplyDataAreas<da::IConfigurationData, da::IAutoExclusionsData, da::IAlarmLookupsData,
                            da::IAlarmExclusionPropertiesData, da::IRulesEditingData, da::INotificationsData>(*this),
        *m_agents->groupsManager(), m_ruleTargets.get(), utils::defaultTimeSource());
    step("rule engine");
    // Loaded on the first processing cycle that evaluates, not here: a database without rules yet
    // must not hold the start up.
    // Built once: at a later initialisation the upload road that uses it may still be running.
    if (!m_ruleEngine && m_cloud->moduleInfoCache() && m_cloud->telemetryClient())
        m_ruleEngine = rules::createSharedRulesEngine(
            log, configurationManager(), *m_cloud->moduleInfoCache(), *m_agents->groupsManager(),
            *m_cloud->telemetryClient(), utils::defaultTimeSource(), da::supplyDataArea<da::IStoredRulesData>(*this));
    if (!m_ruleEngine)
        log.error("The rule engine needs module information and telemetry; events are not evaluated here");
}

void Application::createListeners(const service::ApplicationFlags& flags, const da::DataAreas& data)
{
    IReporting& log = reporting();
    step("servers");
    m_listeners = std::make_unique<ListenersAssembly>(log, configurationManager(), m_configuration, *m_scheduler);
    log.debug("Initialisation: servers {}{}{}", m_listeners->redirection() ? "RedirectionServer, " : "",
              m_listeners->webConsole().name(),
              m_listeners->dataIsWebConsole() ? " (also for agents)" : ", DataServer");

    step("plain listener's routes");
    // Without TLS the console's own listener is the plain one, and these come before its routes.
    m_agents->addPlainRoutes(m_listeners->plain());
    m_listeners->redirectToConsole(m_configuration.webConsoleListener.port,
                                   configurationManager().getStringAtPath("Server.PublicHostname", ""));

    step("asynchronous requests handler");
    // Built once: a later initialisation's routes hand their calls to the same pool, which each start and
    // stop run again. Without it the long console requests run on the listener's threads.
    if (!m_asyncRequests && configurationManager().getBoolAtPath("AsynchronousRequests.Enabled", true))
        m_asyncRequests =
            std::make_shared<web::AsyncRequestsHandler>(log, &configurationManager(), utils::defaultTimeSource());
    step("remediation handlers");
    m_agents->createRemediations(m_console->connector());

    step("database identifier reset");
    if (m_configuration.cloud && configurationManager().getBoolAtPath("Server.EdrDataMigrated", false) &&
        configurationManager().getBoolAtPath("Server.OnetimeDbIdResetAfterMigration", false))
    {
        log.info("Resetting databaseID after migration to Nimbra");
        data.area<da::IDatabaseServerData>()->regenerateDatabaseId();
        // Only the settings kept by the server can be cleared; one in the INI file or the environment would
        // give the database a new identifier at every start.
        if (!configurationManager().removeValue("Server.OnetimeDbIdResetAfterMigration"))
            log.error("Server.OnetimeDbIdResetAfterMigration is set outside the server's own settings; remove "
                      "it there, or the database gets a new identifier at every start");
    }

    step("periodic scheduler");
    if (flags.scheduler)
    {
        configurePeriodicScheduler(flags.talisoLogs, flags.talisoGroups && !flags.mockGroups);
        if (flags.showScheduledTasks)
            m_scheduler->describeTasks();
    }

    step("download module manager");
    m_agents->createDownloads();
    step("background tasks manager");
    if (!m_usersTasks)
    {
        m_usersTasks = std::make_unique<tasks::UsersTasksManager>(
            da::supplyDataAreas<da::IBackgroundTasksData, da::IActionHistoryData>(*this), log, configurationManager(),
            configurationManager().getIntAtPath("Server.MaxRunningBackgroundTasksCount", 10));
        m_usersTasksControl = std::make_unique<UsersTasksControl>(*m_usersTasks);
        registerResolveExclusionsTasks(log);
        registerSearchTasks(log);
        registerRuleMatchingTasks(log);
        // The task kinds register their factories before this, so that the tasks that were pending or
        // running at the last stop go on.
        m_usersTasks->resumeStoredTasks();
    }

    step("live terminals and remote connector");
    m_agents->createLiveTerminals();
}

void Application::createConsoleRoutes(const service::ApplicationFlags& flags)
{
    IReporting& log = reporting();
    step("client name substitution and routes");
    // A new login assembly comes with this initialisation's token provider, and with it a new signing key:
    // tokens from before a re-initialisation end too. The console assembly outlives this one, and with it the
    // connector its provider uses. The receivers of an earlier initialisation use its provider: they stop
    // before the login assembly that keeps it goes.
    m_cloudReceivers.reset();
    m_serverSettings.reset();
    m_connect.reset();
    m_frontendConsole.reset();
    m_grid.reset();
    substituteClientNames(log);
    m_consoleLogin = std::make_unique<ConsoleLoginAssembly>(
        log, configurationManager(), *this, m_tokens,
        m_console->createAuthorizationProvider(m_configuration, flags.talisoUsers, *m_agents->groupsManager()),
        m_console->loginConnector(flags.talisoUsers));
    m_consoleLogin->addRoutes(m_listeners->webConsole());
    // A queries file that does not load ends the start here, with the line and the query in the error.
    m_grid = std::make_unique<GridAssembly>(GridAssembly::Collaborators{
        log, configurationManager(), *this, connectionManager(), statementsHandler(), *m_agents->groupsManager(),
        m_consoleLogin->authorization(), m_consoleLogin->authentication(), m_virtualUsers.get()});
    m_frontendConsole = createFrontendConsole();
    // SlowRequestReporter.Enabled and .Timeout reach the public API's timing without a restart.
    configurationManager().addListener(m_frontendConsole->slowRequests()->listener());
    m_frontendConsole->addRoutes(m_listeners->webConsole(), m_consoleLogin->gate());
    createConnectApi(log);
    m_agents->addConsoleShellRoute(m_listeners->webConsole(), m_consoleLogin->gate());
    createServerSettings(log);
    // Two attempts for a link's lookup: a link is answered at once or not at all.
    addConsoleDeepLinkRoutes(
        m_listeners->webConsole(),
        std::make_shared<ConfiguredPublicBaseUrl>(consoleBaseAddress(configurationManager(), m_configuration)),
        ConsoleDeepLinkData{da::supplyDataArea<da::IAlarmRecordsData>(*this, 2),
                            da::supplyDataArea<da::IAlarmLookupsData>(*this, 2)},
        [this] { return configurationManager().getBoolAtPath("KelvoIncidentManagement.Enabled", false); });
    addMigrationRoutes(m_listeners->webConsole(), m_consoleLogin->gate(),
                       std::make_shared<web::MigrationStatusHandler>(log, configurationManager(),
                                                                     da::supplyDataArea<da::IPurgeData>(*this),
                                                                     utils::defaultTimeSource()));
    step("cloud rule and blocked-hash receivers");
    // The service account's tokens come from this initialisation's provider; the old receivers stopped above.
    m_cloudReceivers = std::make_unique<CloudReceiversAssembly>(CloudReceiversAssembly::Collaborators{
        log, configurationManager(), utils::getCredentialsStore().get(), *this, m_tokens, *m_rulesDataChangeHandler,
        m_ruleTargets.get(), m_agents->rulesRemediations(), m_incidentApi});
    m_cloudReceivers->addRoutes(m_listeners->webConsole(), m_consoleLogin->gate(), m_asyncRequests.get());
}

void Application::createConnectApi(IReporting& log)
{
    namespace connect = vq::server::connect_integration;
    std::shared_ptr<connect::IPublicApiBridge> bridge = m_frontendConsole->connectBridge();
    if (!bridge)
        return;
    connect::ConnectDataSuppliers data{
        da::supplyDataArea<da::IConsoleExclusionsData>(*this),
        da::supplyDataArea<da::ICloudConnectDetectionsData>(*this),
        da::supplyDataAreas<da::IAlarmRecordsData, da::IProcessesData>(*this),
        da::supplyDataAreas<da::IAlarmLookupsData, da::IAlarmRecordsData, da::ICloudConnectDetectionsData>(*this),
        da::supplyDataArea<da::IModuleInformationData>(*this),
        da::supplyDataAreas<da::IAlarmRecordsData, da::IAlarmLookupsData>(*this)};
    m_connect = connect::createConnectIntegration(
        log, std::make_shared<web::ConnectRequestAuthenticator>(m_consoleLogin->gate().shared_from_this()),
        std::move(data),
        connect::readConnectServerSettings(configurationManager(), utils::getCredentialsStore().get(), log),
        std::move(bridge), configurationManager());
}

std::unique_ptr<FrontendConsoleAssembly> Application::createFrontendConsole()
{
    IReporting& log = reporting();
    FrontendConsoleAssembly::Collaborators frontendParts{log,
                                                         configurationManager(),
                                                         utils::getCredentialsStore().get(),
                                                         *this,
                                                         connectionManager(),
                                                         *m_agents->groupsManager(),
                                                         m_consoleLogin->authentication(),
                                                         m_consoleLogin->authorization(),
                                                         m_consoleLogin->languages(),
                                                         *m_rulesDataChangeHandler,
                                                         m_ruleTargets.get(),
                                                         m_ruleEngine.get(),
                                                         m_floodPrevention.get(),
                                                         *m_serverPool,
                                                         m_asyncRequests.get(),
                                                         m_grid->runningRequests(),
                                                         m_grid->capability(),
                                                         m_cloud->telemetryClient(),
                                                         m_cloud->moduleInfoCache()};
    frontendParts.statements = &statementsHandler();
    frontendParts.refreshModuleEventsStats = [this] {
        if (m_moduleEventsStats)
            m_moduleEventsStats->run();
    };
    frontendParts.cloudInfoCollector = m_cloud->collector();
    frontendParts.shell = m_agents->shellCommander();
    frontendParts.modules = m_modulesFramework.get();
    frontendParts.consoleConnector = consoleConnector();
    frontendParts.incidentApi = m_incidentApi;
    frontendParts.remediations = m_agents->remediations();
    frontendParts.computerInfo = m_agents->computerInfoHandler().get();
    frontendParts.usersTasks = m_usersTasksControl.get();
    if (agents::DownloadModuleManager* downloads = m_agents->downloadManager())
        frontendParts.downloadArchivePassword = [downloads] { return downloads->archivePassword(); };
    frontendParts.downloads = m_agents->downloadManager();
    frontendParts.eventsStorageDays = m_configuration.storageDaysEvents;
    if (m_cloud->moduleInfoCache() && m_cloud->telemetryClient())
        frontendParts.makeRuleValidationEngine = [this, &reporting = log] {
            // Without the legacy properties: new definitions may no longer use them.
            return rules::createRulesEngine(reporting, configurationManager(), *m_cloud->moduleInfoCache(),
                                            *m_agents->groupsManager(), *m_cloud->telemetryClient(),
                                            utils::defaultTimeSource(), false);
        };
    frontendParts.requestIncidentSync = makeIncidentUpdatesTrigger(*m_scheduler, utils::defaultTimeSource());
    frontendParts.settingsWriter = &configurationManager();
    frontendParts.learningModeActive = m_learningMode && m_learningMode->isEnabled();
    frontendParts.login = &m_consoleLogin->login();
    frontendParts.webConsolePort = m_configuration.webConsoleListener.port;
    frontendParts.virtualUsers = m_virtualUsers.get();
    return std::make_unique<FrontendConsoleAssembly>(frontendParts);
}

void Application::createUploadRoad()
{
    IReporting& log = reporting();
    step("events upload handler");
    IngestionAssembly::Collaborators ingestion{log,
                                               configurationManager(),
                                               *m_scheduler,
                                               connectionManager(),
                                               statementsHandler(),
                                               *this,
                                               *m_agents->groupsManager(),
                                               m_agents->groupsCache(),
                                               *m_alarmReporter,
                                               m_eventsStatistic.get(),
                                               m_cloud->moduleInfoCache(),
                                               m_cloud->telemetryClient(),
                                               m_notificationHandler.get(),
                                               m_delayedWriters,
                                               m_configuration.storageDaysEvents,
                                               m_configuration.storageDaysAlarms,
                                               m_configuration.cloud,
                                               m_ruleEngine.get(),
                                               m_ruleTargets.get(),
                                               m_agents->rulesRemediations(),
                                               makeIncidentUpdatesTrigger(*m_scheduler, utils::defaultTimeSource())};
    ingestion.floodPrevention = m_floodPrevention.get();
    ingestion.rulesDataChange = m_rulesDataChangeHandler.get();
    if (m_cloudReceivers)
    {
        ingestion.cloudRemediation = m_cloudReceivers->cloudRemediation();
        ingestion.cloudIncidentReports = m_cloudReceivers->cloudIncidentReports();
    }
    m_ingestion = std::make_unique<IngestionAssembly>(ingestion, *m_serverPool);
    m_matcherWriters.store(&m_ingestion->writers());
    // After each purge the upload handler makes drop-event rules for the processes of noisy clients.
    m_ingestion->handler()->setAutomaticEventFilters(
        std::make_shared<rules::AutomaticEventFilters>(rules::AutomaticEventFilters::Collaborators{
            log, configurationManager(), da::supplyDataAreas<da::IAutoExclusionsData, da::IRulesEditingData>(*this),
            *m_agents->groupsManager(), *m_rulesDataChangeHandler, utils::defaultTimeSource(), m_ruleTargets.get(),
            m_notificationHandler.get(), m_cloud->telemetryClient(), m_ruleEngine.get()}));
    // The console's listener answers its users' short requests (the long ones run on the asynchronous
    // request pool): while the database is away they too are refused with 503 within a bound.
    m_listeners->boundDatabaseWaits(std::chrono::ceil<std::chrono::seconds>(
        configurationManager().getDurationAtPath("Database.ConsoleListenerTimeout", std::chrono::seconds(15))));
    // Client certificates are asked for on the agents' own listener only.
    m_agents->setupRoutes(m_listeners->data(), m_rulesDataChangeHandler.get(), m_ingestion->handler(),
                          !m_listeners->dataIsWebConsole() &&
                              !m_configuration.agentsListener.clientCaStorePath.value_or("").empty(),
                          *m_ruleTargets);
}

void Application::finishInitialisation(const service::ApplicationFlags& flags)
{
    IReporting& log = reporting();
    step("telemetry and file routes");
    m_cloud->addTelemetryRoutes(m_listeners->webConsole(), m_listeners->data());
    m_listeners->addFileRoutes(log, configurationManager());
    step("incident graph edges");
    {
        StoredEventsSource events(log, connectionManager(), statementsHandler(), &configurationManager(),
                                  m_cloud->moduleInfoCache());
        const auto [settings, graph, objects, targets, processes] =
            create()
                .areas<da::IConfigurationData, da::IIncidentGraphData, da::IAlarmObjectsData, da::IAlarmDashboardsData,
                       da::IProcessesData>();
        updateIncidentEdgesWhenRequested(log, *settings, {*graph, *objects, *targets, *processes}, &events);
    }

    step("route dump");
    if (flags.dumpRest)
        m_listeners->webConsole().dumpRoutes("REST_dump.txt");

    step("agents remote configuration");
    m_agents->submitRemoteConfiguration();
    m_translationUpdater->updateIfNeeded();

    step("configuration synchronisation");
    configurationManager().setupSyncTask(m_scheduler.get(), utils::defaultTimeSource());
}

bool Application::start(std::function<void()> onStarted)
{
    if (!m_initialized)
        return false;
    bool expected = true;
    if (!m_stopped.compare_exchange_strong(expected, false))
        return false;
    try
    {
        if (!m_cloud->startCollector())
            return false;
        m_serverPool->start(utils::threadWorkersReportingTo(reporting()),
                            static_cast<std::size_t>(m_configuration.serverPoolThreadCount));
        // The console's long requests wait on the database as its listener's threads do: within the console's
        // time-out, and refused at once while the database is known to be away, never for the retry policy.
        if (m_asyncRequests)
        {
            const auto consoleSeconds = static_cast<std::uint32_t>(
                std::max<std::int64_t>(1, std::chrono::ceil<std::chrono::seconds>(
                                              configurationManager().getDurationAtPath(
                                                  "Database.ConsoleListenerTimeout", std::chrono::seconds(15)))
                                              .count()));
            m_asyncRequests->start(utils::threadWorkersReportingTo(
                reporting(), [consoleSeconds] { dbc::FailFast::markThread(consoleSeconds); }));
        }
        // The bundles stored before this start are read before any listener takes a new one: an upload that came
        // in first would be found in storage too and processed twice.
        m_ingestion->start();
        // Registered at each start, so that a start after a pause clears the sessions at the final stop too; it
        // runs before the listeners stop.
        onStop([shell = m_agents->shellCommander()] { shell->stop(); });
        if (impl::AsioServerBase* redirection = m_listeners->redirection(); redirection && !startServer(*redirection))
            return false;
        if (!startServer(m_listeners->webConsole()))
            return false;
        if (onStarted)
            onStarted();
        // A stop requested from the started callback leaves the agents' listener closed.
        if (m_stopped)
            return true;
        if (!startServer(m_listeners->data()))
            return false;
        reporting().info("Data server has started");
        // Last, once the listeners serve; its stop callback comes after theirs, so it stops right after them.
        if (m_connect)
        {
            m_connect->start();
            onStop([connect = m_connect.get()] { connect->stop(); });
        }
        if (!m_listeners->data().hasRequestGuard())
            reporting().info("Warning: the agents' listener (port {}) runs without client certificates, so any "
                             "client that reaches it can act as any computer; set "
                             "Server.AgentCertificateForServerConnectionCaStorePath and give the agents' listener a "
                             "port of its own to require them",
                             m_listeners->data().localPort());
        return true;
    }
    catch (const std::exception& e)
    {
        reporting().errorWithException(e, "VqServer start failed");
        return false;
    }
}

template <typename Action>
void Application::guarded(std::string_view what, Action&& action) noexcept
{
    // One failing step must not leave the pools and listeners of the later steps running.
    try
    {
        action();
    }
    catch (const std::exception& e)
    {
        reporting().error("VqServer stop failed. {}: {}", what, exceptionTextForLog(e.what()));
    }
    catch (...)
    {
        reporting().error("VqServer stop failed. {}: unknown error", what);
    }
}

void Application::runStopCallbacks()
{
    std::vector<std::function<void()>> callbacks;
    {
        std::lock_guard lock(m_stopCallbacksMutex);
        callbacks.swap(m_stopCallbacks);
    }
    for (auto& callback : callbacks)
        guarded("stop callback", callback);
}

void Application::stop(service::StopKind kind)
{
    if (!m_initialized)
        return;
    bool expected = false;
    if (!m_stopped.compare_exchange_strong(expected, true))
        return;

    // What the event store writers left in the shared writers reaches the database before anything stops.
    if (m_delayedWriters)
    {
        for (std::size_t slot = 0; slot < eventwriter::SqlDelayedWriters::kCount; ++slot)
        {
            if (eventwriter::ISqlDelayedWriter* writer =
                    m_delayedWriters->get(static_cast<eventwriter::SqlDelayedWriters::Slot>(slot)))
                guarded("delayed SQL writer", [writer] { writer->complete(); });
        }
    }
    // A pause leaves the stop event clear: the waits after the continue must not end at once.
    if (kind == service::StopKind::Final)
        guarded("stop event", [this] { stopEvent().set(); });
    guarded("events upload handler", [this] {
        if (m_ingestion)
            m_ingestion->stop();
    });
    runStopCallbacks();
    // After the listeners, which hand it the long console requests.
    guarded("asynchronous requests handler", [this] {
        if (m_asyncRequests)
            m_asyncRequests->stop();
    });
    guarded("server pool", [this] { m_serverPool->stop(); });
    guarded("cloud info collector", [this] { m_cloud->stopCollector(); });
    // Running tasks stop at their next step and keep their stored state, so that the next start resumes them.
    // A pause leaves them running: the manager lives on through the continue's initialisation.
    if (kind == service::StopKind::Final)
        guarded("background tasks manager", [this] {
            if (m_usersTasks)
                m_usersTasks->shutdown();
        });
}

void Application::onStop(std::function<void()> callback)
{
    std::lock_guard lock(m_stopCallbacksMutex);
    if (m_stopCallbacks.size() == m_stopCallbacks.max_size())
        throw std::length_error("list too long");
    m_stopCallbacks.push_back(std::move(callback));
}

CreatedApplication createApplication(std::shared_ptr<EssentialServerObjects> objects,
                                     const service::ApplicationFlags& flags, ApplicationSeams seams)
{
    CreatedApplication created;
    created.application = std::make_unique<Application>(std::move(objects), seams);
    created.status = created.application->initialize(flags);
    return created;
}

}  // namespace application
