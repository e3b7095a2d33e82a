// The administration routes of the web console and what they need of the running server.
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <utility>

#include "agents/control/IControlHandler.h"
#include "agents/control/RulesEvaluationDataChangeHandler.h"
#include "app/application/AgentsAssembly.h"
#include "app/application/Application.h"
#include "app/application/CloudAssembly.h"
#include "app/application/ConsoleBaseAddress.h"
#include "app/application/ConsoleLoginAssembly.h"
#include "app/application/FrontendConsoleAssembly.h"
#include "app/application/GridAssembly.h"
#include "app/application/IngestionAssembly.h"
#include "app/application/ListenersAssembly.h"
#include "app/application/ServerSettingsAssembly.h"
#include "app/routing/ServerInfoJob.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/reporting/IReporting.h"
#include "common/scheduler/PeriodicScheduler.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "console/connector/IKorvanOrvelConnector.h"
#include "db/EDbmsType.h"
#include "db/access/DataAccessRecords.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IPurgeData.h"
#include "events/ingestion/EventsUploadHandler.h"
#include "events/statistics/EventsStatisticMultithreaded.h"
#include "tasks/database/DbPurgeTask.h"
#include "tasks/database/DiskSizeEstimate.h"
#include "tasks/groups/DatabaseGroupsManager.h"
#include "tasks/remlink/RemlinkHandler.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/auth/TokenProvider.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/HandlerCapabilityRuleHelper.h"
#include "web/handlers/IncidentRights.h"
#include "web/notifications/NotificationHandlerImpl.h"

namespace application
{

namespace
{

// 1024 * 1024 * 1024. The size estimate comes in GiB while the database size and the free space
// are compared in bytes.
constexpr std::uint64_t kBytesPerGiB = 1'073'741'824;

// Whether the database has room for the events of a storage period and filter mask, and how much it still
// has to grow. A file-system error while looking counts as room.
web::ServerInfoHandler::DiskCheck checkDiskSpaceForEvents(const utils::ConfigurationManager& configuration,
                                                          IReporting& reporting, da::IDatabaseServerData& server,
                                                          da::IPurgeData& storage, std::uint32_t mask,
                                                          std::int32_t eventDays)
{
    // The early returns below hand back this default result, with missingBytes added once it is
    // known. The enough flag is assigned just in the last step, after the disk has really been
    // measured.
    web::ServerInfoHandler::DiskCheck check;
    std::optional<da::StoredEventsStats> stats = storage.getEventsStoredStats(true);
    if (!stats)
        return check;
    // The measured statistics are kept except for the period, which is replaced by the one asked
    // about, so the estimate answers for that period.
    stats->storageDays = eventDays;
    tasks::DiskSizeEstimate estimate(server, storage, configuration, server.getDbmsType() != dbc::EDbmsType_MySQL,
                                     mask);
    // Kept signed so that it can be compared with the current size. An estimate of 3 GiB gives
    // 3221225472 bytes; with 1073741824 bytes in the database, 2147483648 are missing.
    const auto required = static_cast<std::int64_t>(estimate.requiredSizeGiB(*stats) * kBytesPerGiB);
    const std::int64_t current = server.getDatabaseTotalSize();
    // This test has to come before the cast below: a negative difference turned unsigned would
    // read as an enormous shortage.
    if (required <= current)
        return check;
    const auto missing = static_cast<std::uint64_t>(required - current);
    // Stored before the disk is looked at, so the caller learns the growth even when no local
    // directory is known or the query fails.
    check.missingBytes = missing;
    const std::optional<da::DbDirectoryPaths> localPaths = server.getLocalDbTempDirPath();
    if (!localPaths)
        return check;
    const da::DbDirectoryPaths& paths = *localPaths;
    std::error_code error;
    // The free space is asked of the root of the temporary directory's path, and the error_code
    // overload reports a failure without throwing.
    const std::filesystem::space_info space = std::filesystem::space(paths.tmpdir.root_path(), error);
    if (error)
    {
        reporting.error("Cannot obtain database size. {}", error.message());
        return check;
    }
    // An exact fit is enough: with 2147483648 bytes missing, the same number available passes and
    // one byte less does not.
    check.enough = space.available >= missing;
    return check;
}

}  // namespace

// Fills two sets of callbacks and pointers, builds the assembly from them, adds its routes and
// submits the first server information. The agents, console login, cloud, grid and listeners
// assemblies are dereferenced here, so they must exist before the call. The callbacks capture
// this, so the application has to outlive the routes.
void Application::createServerSettings(IReporting& log)
{
    utils::ConfigurationManager& configuration = configurationManager();
    // The storage periods are changed from the listeners' threads while other requests read them.
    auto storageLock = std::make_shared<std::mutex>();

    web::ServerInfoHandler::Services settings{
        log,
        web::ServerInfoHandler::Data{da::supplyDataAreas<da::IRuleActionsData, da::IConfigurationData>(*this),
                                     da::supplyDataAreas<da::IDatabaseServerData, da::IPurgeData>(*this),
                                     da::supplyDataArea<da::IRuleActionsData>(*this)},
        configuration};
    settings.credentials = utils::getCredentialsStore().get();
    // A bare pointer: the application keeps ownership, and the statistics must live as long as the
    // handler uses them.
    settings.statistics = m_eventsStatistic.get();
    // Both periods are copied under one lock, so a reader cannot get the new event period together
    // with the old alarm period. The getter and the setter share the mutex, which lives as long as
    // either of them.
    settings.storageDays = [this, storageLock] {
        std::lock_guard lock(*storageLock);
        return web::ServerInfoHandler::StorageDays{m_configuration.storageDaysEvents,
                                                   m_configuration.storageDaysAlarms};
    };
    // Changes the values held in memory; nothing is written to the configuration file here.
    settings.setStorageDays = [this, storageLock](web::ServerInfoHandler::StorageDays days) {
        std::lock_guard lock(*storageLock);
        m_configuration.storageDaysEvents = days.eventsAndProcesses;
        m_configuration.storageDaysAlarms = days.alarmsAndModules;
    };
    // The connector is looked up at each call, and an empty string stands for no console.
    settings.consoleUrl = [this] {
        console::IKorvanOrvelConnector* connector = consoleConnector();
        return connector ? connector->getConsoleUrl() : std::string();
    };
    settings.serverBaseUrl = [this] { return consoleBaseAddress(configurationManager(), m_configuration); };
    // Without a server pool the request does nothing.
    settings.restartServerPool = [this](std::size_t threads) {
        if (m_serverPool)
            m_serverPool->restart(threads);
    };
    // The cast gives null both when no task has this name and when it has another type; in either
    // case nothing is purged.
    settings.runFullPurge = [this] {
        if (auto* purge = dynamic_cast<tasks::DbPurgeTask*>(m_scheduler->findTask("DbPurgeTask")))
            purge->purge(true);
    };
    settings.rulesEvaluationChanged = [this] { m_rulesDataChangeHandler->rulesEvaluationDataChanged(); };
    // Asks for the next run one second from now, whatever the task's own period is.
    settings.bringWebhooksForward = [this] {
        m_scheduler->advanceTask("WebhooksSyncTask",
                                 utils::defaultTimeSource().now() + utils::Ticks(utils::kTicksPerSecond));
    };
    // Both captures are references to objects that outlive this function, not to its locals, so
    // the callback stays valid after the return.
    settings.checkDiskSpace = [&configuration, &log](da::IDatabaseServerData& server, da::IPurgeData& storage,
                                                     std::uint32_t mask, std::int32_t eventDays) {
        return checkDiskSpaceForEvents(configuration, log, server, storage, mask, eventDays);
    };
    // Without a control handler the callback stays unset. Otherwise it keeps the bare pointer, so
    // the handler must outlive it.
    if (control_channel::IControlHandler* control = m_agents->controlHandler())
        settings.submitAgentsJob = [control](std::uint32_t mask) {
            control->submitJob(control_channel::IControlHandler::allComputers, "serverInfo", makeServerInfoJob(mask));
        };

    // The telemetry client is read once, here: it is null unless CloudAssembly::createTelemetry
    // has already run.
    ServerSettingsAssembly::Collaborators parts{log, configuration, *this, m_consoleLogin->authentication(),
                                                m_cloud->telemetryClient()};
    parts.consoleAvailable = [this] {
        console::IKorvanOrvelConnector* connector = consoleConnector();
        return connector && connector->ping();
    };
    // The address is taken now, so the token provider must stay in place while the callback is in
    // use.
    parts.identityServerAvailable = [tokens = &m_consoleLogin->tokens()] { return tokens->isAvailable(); };
    // The upload road is built after these routes: it is looked up at each request.
    parts.lastUploadTime = [this] {
        return m_ingestion && m_ingestion->handler() ? m_ingestion->handler()->getLastUploadTime() : utils::TimePoint{};
    };
    parts.lastAuthorizedRequestTime = [gate = &m_consoleLogin->gate()] { return gate->lastActivity(); };
    parts.remoteConnector = m_agents->remlink();
    parts.grid = &m_grid->capability();
    parts.notifications = m_notificationHandler.get();
    // The grid's cached lists are dropped and the rules reloaded before the evaluation change is
    // announced, so what the announcement sets off finds fresh data.
    parts.rulesAndExclusionsChanged = [this] {
        m_grid->capability().invalidateCachedLists();
        if (const web::HandlerCapabilityRuleHelper* rules =
                m_frontendConsole ? m_frontendConsole->ruleHelper() : nullptr)
            rules->reloadRulesAndExclusions(true, true);
        m_rulesDataChangeHandler->rulesEvaluationDataChanged();
    };
    parts.cloudServer = [this] { return m_configuration.cloud; };
    // Unlike the callback above, which looks the helper up at each call, this pointer is fixed
    // here: the console front end must already exist for it to be set.
    parts.ruleHelper = m_frontendConsole ? m_frontendConsole->ruleHelper() : nullptr;
    parts.usersTasks = m_usersTasksControl.get();
    // Without a grid or a groups manager the user gets an empty list, hence no groups.
    parts.accessibleGroups = [this](const jwt::Token& token) {
        const auto& groups = m_agents->groupsManager();
        return m_grid && groups ? m_grid->capability().getUserAccessibleGroupIds(token, groups->getRoot())
                                : std::vector<std::int32_t>();
    };
    // Without a grid the answer is no. The span points at the local variable, so it is valid just
    // for the duration of this call.
    parts.incidentVisibility = [this](const jwt::Token& token, std::int32_t accessGroup) {
        const taliso::AccessRight see = web::incident_rights::seeIncidents();
        return m_grid &&
               m_grid->capability().isAccessToObjectsAllowed(accessGroup, token.getUserUuid(), std::span(&see, 1));
    };

    m_serverSettings = std::make_unique<ServerSettingsAssembly>(parts, std::move(settings));
    m_serverSettings->addRoutes(m_listeners->webConsole(), m_consoleLogin->gate(), m_asyncRequests.get());
    // Comes last, when the callbacks it may need are in place and the routes are added.
    m_serverSettings->serverInfo().submitServerInfo();
}

}  // namespace application
