#include "app/application/FrontendConsoleAssembly.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/application/DataAccessAuditStore.h"
#include "app/application/DataAccessSlowRequestStore.h"
#include "app/routing/ConsoleProbelogSource.h"
#include "app/routing/ConsoleUserNameSource.h"
#include "app/routing/DatabasePurgeProgress.h"
#include "app/routing/DiagnosticTasksChangeNotice.h"
#include "app/routing/DownloadRequests.h"
#include "app/routing/EventFilterRuleWriterFactory.h"
#include "app/routing/FrontendConsoleRoutes.h"
#include "app/routing/FrontendIncidentRoutes.h"
#include "app/routing/ModuleSafetyNotice.h"
#include "app/routing/PublicApiRights.h"
#include "app/routing/PublicApiRoutes.h"
#include "app/routing/RemediationRunner.h"
#include "app/routing/RuleBodyReader.h"
#include "app/routing/RulesAndExclusionsRoutes.h"
#include "app/routing/RulesReloadTarget.h"
#include "app/routing/StoredEventsSource.h"
#include "app/routing/TagsChangeNotice.h"
#include "app/routing/TelemetryDurationRecorder.h"
#include "cloud/incidents/IIncidentManagementApi.h"
#include "cloud/modinfo/CloudInfoCollector.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"
#include "db/EDbmsType.h"
#include "db/access/DataAccessRecords.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/IDatabaseServerData.h"
#include "rules/engine/IEngine.h"
#include "tasks/database/DiskSizeEstimate.h"
#include "web/access/ProviderGroupAccess.h"
#include "web/api/ServerPublicAddress.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/AuthenticationProvider.h"
#include "web/auth/SlowRequestReporter.h"
#include "web/auth/Token.h"
#include "web/connect/ConnectPublicApiBridge.h"
#include "web/grid/RunningRequestsRegistry.h"
#include "web/handlers/AuthenticationProfileSource.h"
#include "web/handlers/CommentsHandler.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityQol.h"
#include "web/handlers/HandlerCapabilityTelemetry.h"
#include "web/handlers/HandlerCapabilityTranslator.h"
#include "web/handlers/IncidentsHandler.h"
#include "web/handlers/IncidentsHandlerFactory.h"
#include "web/handlers/KelvoIncidentsHandler.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"
#include "web/publicapi/PublicApiHandler.h"
#include "web/rules/RulesAndExclusionsHandler.h"
#include "web/util/DiagnosticArchivePassword.h"

namespace application
{

namespace
{

void addHashAndStatisticsServices(web::FrontendConsoleServices& services,
                                  const FrontendConsoleAssembly::Collaborators& c)
{
    services.refreshModuleEventsStats = c.refreshModuleEventsStats;
    if (cloudutils::CloudInfoCollector* collector = c.cloudInfoCollector)
    {
        services.queueModuleReputation = [collector](const std::vector<utils::UniqueModuleIdentifier>& modules) {
            collector->queueModules(modules);
        };
        services.waitForModuleReputation = [collector] { return collector->waitForPendingUpdates(); };
    }
    const utils::ConfigurationManager& configuration = c.configuration;
    services.requiredDatabaseSizeGiB = [&configuration](da::IDatabaseServerData& server, da::IPurgeData& storage,
                                                        const da::StoredEventsStats& stats) {
        const std::uint32_t filters = tasks::DiskSizeEstimate::readEventFilters(configuration);
        tasks::DiskSizeEstimate estimate(server, storage, configuration, server.getDbmsType() != dbc::EDbmsType_MySQL,
                                         filters);
        return estimate.requiredSizeGiB(stats);
    };
    services.purgeProgress = &estimatePurgeProgress;
}

}  // namespace

struct FrontendConsoleAssembly::Parts
{
    web::AuthenticationProfileSource profiles;
    web::ProviderGroupAccess groupAccess;
    web::HandlerAccessContext access;
    web::HandlerCapabilityTranslator translator;
    std::optional<RulesReloadTarget> reloadTarget;
    std::optional<web::HandlerCapabilityRuleHelper> ruleHelper;
    std::optional<DiagnosticTasksChangeNotice> notice;
    ModuleSafetyNotice moduleSafety;
    TagsChangeNotice tagsChanged;
    std::optional<StoredEventsSource> storedEvents;
    EventFilterRuleWriterFactory eventFilterRules;
    std::string archivePassword;
    DataAccessAuditStore auditStore;
    std::shared_ptr<web::AuditHandler> audit;
    DataAccessSlowRequestStore slowRequestStore;
    std::shared_ptr<web::SlowRequestReporter> slowRequests;
    std::optional<TelemetryDurationRecorder> durations;
    std::optional<web::HandlerCapabilityTelemetry> telemetry;
    web::HandlerCapabilityQol staffTags;
    web::AsyncRequestsHandler* pool;
    bool edrDataMigrated;
    bool learningModeActive;
    RuleBodyReader ruleBodies;
    std::optional<ConsoleProbelogSource> probelogs;
    std::optional<RemediationRunner> remediations;
    std::optional<DownloadRequests> downloads;
    std::shared_ptr<web::FrontendRouteFamilies> consoleRoutes;
    std::shared_ptr<web::RulesAndExclusionsHandler> rulesHandler;
    std::shared_ptr<web::IncidentsHandler> incidents;
    std::optional<ConsoleUserNameSource> userNames;
    std::shared_ptr<web::CommentsHandler> comments;
    // The routes the cloud incident service answers; null while incidents are kept here.
    std::shared_ptr<web::KelvoIncidentsHandler> cloudIncidents;
    std::optional<web::PublicApiHandlerServices> publicApi;
    std::shared_ptr<web::PublicApiHandler> publicApiHandler;

    explicit Parts(const Collaborators& c)
        : profiles(c.authentication),
          groupAccess(c.authorization),
          access{c.groups, groupAccess, groupAccess},
          translator(c.languages),
          moduleSafety(c.agents, c.moduleInfo),
          tagsChanged(c.agents, c.computerInfo),
          auditStore(c.dataAccess),
          audit(std::make_shared<web::AuditHandler>(&auditStore)),
          slowRequestStore(c.dataAccess),
          slowRequests(std::make_shared<web::SlowRequestReporter>(
              c.reporting, &slowRequestStore, web::SlowRequestReporter::defaultTimeout, utils::defaultTimeSource())),
          staffTags(c.reporting, c.configuration.getStringAtPath("Qol.Tag", "Korvan ZOZ")),
          pool(c.asyncRequests),
          edrDataMigrated(c.configuration.getBoolAtPath("Server.EdrDataMigrated", false)),
          learningModeActive(c.learningModeActive)
    {
        if (c.telemetry)
        {
            durations.emplace(*c.telemetry);
            telemetry.emplace(*durations, utils::defaultTimeSource());
        }
        if (c.ruleTargets && c.ruleEngine && c.floodPrevention)
        {
            reloadTarget.emplace(*c.ruleTargets, *c.ruleEngine, *c.floodPrevention);
            web::HandlerCapabilityRuleHelper::Settings settings;
            settings.asyncReload = c.configuration.getBoolAtPath("Server.AsyncRulesReload", false);
            ruleHelper.emplace(web::HandlerCapabilityRuleHelper::Data(da::supplyDataInLanguage(c.dataAccess), profiles),
                               translator, c.reporting, *reloadTarget, c.serverPool, utils::defaultTimeSource(),
                               settings);
        }
        notice.emplace(c.agents, ruleHelper ? &*ruleHelper : nullptr);
        if (c.statements)
            storedEvents.emplace(c.reporting, c.connections, *c.statements, &c.configuration, c.moduleInfo);
        // Read once: the store keeps this install's password, and the setting that overrides it is read at
        // start like the other listener settings.
        if (c.credentials)
            archivePassword = web::loadDiagnosticArchivePassword(c.configuration, *c.credentials, c.reporting);
        else
            c.reporting.error("No credential store: diagnostic report archives cannot be made");
        // Report folders live in the server's own data folder, where no other account can reach them.
        web::FrontendConsoleServices services{access,
                                              *notice,
                                              [this] { return archivePassword; },
                                              c.configuration.appDataDirectory(true) / "temp",
                                              c.asyncRequests,
                                              &c.grid,
                                              &c.configuration,
                                              telemetry ? &*telemetry : nullptr};
        services.authentication = &c.authentication;
        services.ruleBodies = &ruleBodies;
        services.moduleSafety = &moduleSafety;
        services.tagsChanged = &tagsChanged;
        services.oneTimeToken = [&authentication = c.authentication](const jwt::Token& token) {
            return authentication.getSsoToken(token);
        };
        services.storedEvents = storedEvents ? &*storedEvents : nullptr;
        services.eventFilterRules = &eventFilterRules;
        addHashAndStatisticsServices(services, c);
        services.isStaffAccount = [&authentication = c.authentication](const jwt::Token& token) {
            return authentication.isQolUser(token);
        };
        services.staffTags = &staffTags;
        services.shell = c.shell;
        services.modules = c.modules;
        if (c.consoleConnector)
            services.probelogs = &probelogs.emplace(*c.consoleConnector);
        if (c.remediations)
        {
            remediations.emplace(*c.remediations);
            services.dispatchBlockHash = [this] { return remediations->dispatchBlockHash(); };
            services.remediations = &*remediations;
        }
        services.usersTasks = c.usersTasks;
        services.downloadArchivePassword = c.downloadArchivePassword;
        services.eventsStorageDays = c.eventsStorageDays;
        if (c.downloads)
            services.downloads = &downloads.emplace(*c.downloads);
        consoleRoutes = std::make_shared<web::FrontendRouteFamilies>(
            c.reporting, web::FrontendRouteFamilies::Data(da::supplyDataInLanguage(c.dataAccess), profiles),
            c.runningRequests, c.connections, utils::defaultTimeSource(), services);
        web::AuthenticationProvider& authentication = c.authentication;
        rulesHandler = std::make_shared<web::RulesAndExclusionsHandler>(web::RulesAndExclusionsHandler::Collaborators{
            c.reporting, c.configuration,
            web::RulesAndExclusionsHandler::Data(da::supplyDataInLanguage(c.dataAccess), profiles), c.grid, access,
            ruleHelper ? &*ruleHelper : nullptr, c.agents, translator, staffTags,
            [&authentication](const jwt::Token& token) { return authentication.isQolUser(token); },
            [&authentication](const jwt::Token& token) { return authentication.getUserName(token); },
            c.makeRuleValidationEngine, telemetry ? &*telemetry : nullptr, c.ruleTargets, c.usersTasks,
            c.settingsWriter});
        web::IncidentsHandlerServices incidentServices{c.reporting,
                                                       c.configuration,
                                                       access,
                                                       c.grid,
                                                       staffTags,
                                                       utils::defaultTimeSource(),
                                                       services.isStaffAccount,
                                                       c.requestIncidentSync,
                                                       telemetry ? &*telemetry : nullptr};
        incidentServices.serviceUserUuid =
            utils::tryParseUuid(c.configuration.getStringAtPath("KelvoIncidentManagement.ServiceUserUuid", ""), true)
                .value_or(boost::uuids::uuid{});
        incidentServices.excludeRemovedMachinesObjects =
            c.configuration.getBoolAtPath("Server.ExcludeRemovedMachinesObjects", true);
        incidentServices.storedEvents = services.storedEvents;
        incidentServices.virtualUsers = c.virtualUsers;
        incidents = web::createIncidentsHandler(
            incidentServices, web::DatabaseIncidentsHandler::Data(da::supplyDataInLanguage(c.dataAccess), profiles),
            c.incidentApi.get());
        if (c.consoleConnector)
            userNames.emplace(*c.consoleConnector);
        comments = std::make_shared<web::CommentsHandler>(
            incidentServices, web::CommentsHandler::Data(da::supplyDataInLanguage(c.dataAccess), profiles),
            c.incidentApi, userNames ? &*userNames : nullptr);
        if (c.incidentApi && c.incidentApi->isEnabled())
            cloudIncidents = std::make_shared<web::KelvoIncidentsHandler>(
                incidentServices, web::KelvoIncidentsHandler::Data(da::supplyDataInLanguage(c.dataAccess), profiles),
                c.incidentApi, userNames ? &*userNames : nullptr, utils::defaultTimeSource(),
                [this](const jwt::Token& token) { return translator.lookupTokenUserValue(token); });
        publicApi.emplace(web::PublicApiHandlerServices{
            c.reporting, c.configuration, utils::defaultTimeSource(),
            web::PublicApiHandlerServices::Data(da::supplyDataInLanguage(c.dataAccess), profiles), access,
            consoleRoutes, rulesHandler, incidents, c.login});
        // Read once: the links of created objects name the address configured at start.
        publicApi->publicAddress = api_helper::readServerPublicAddress(c.configuration, c.webConsolePort);
        publicApi->telemetry = c.telemetry;
        publicApi->comments = comments;
        publicApi->incidentApi = c.incidentApi;
        publicApi->cloudIncidents = cloudIncidents;
        publicApi->ruleTargets = c.ruleTargets;
        publicApi->agents = &c.agents;
        publicApi->storedEvents = storedEvents ? &*storedEvents : nullptr;
        publicApi->isStaffAccount = incidentServices.isStaffAccount;
        publicApi->requestIncidentSync = incidentServices.requestIncidentSync;
    }
};

FrontendConsoleAssembly::FrontendConsoleAssembly(const Collaborators& collaborators)
    : m_parts(std::make_unique<Parts>(collaborators))
{
}

FrontendConsoleAssembly::~FrontendConsoleAssembly() = default;

const std::shared_ptr<web::SlowRequestReporter>& FrontendConsoleAssembly::slowRequests() const noexcept
{
    return m_parts->slowRequests;
}

const web::HandlerCapabilityRuleHelper* FrontendConsoleAssembly::ruleHelper() const noexcept
{
    return m_parts->ruleHelper ? &*m_parts->ruleHelper : nullptr;
}

void FrontendConsoleAssembly::addRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate)
{
    const FrontendRouteBindings bindings{m_parts->audit, m_parts->pool, m_parts->edrDataMigrated,
                                         m_parts->learningModeActive};
    addFrontendConsoleRoutes(webConsole, gate, m_parts->consoleRoutes, bindings);
    addRulesAndExclusionsRoutes(webConsole, gate, m_parts->rulesHandler, m_parts->audit, m_parts->pool,
                                m_parts->edrDataMigrated);
    addFrontendIncidentRoutes(webConsole, gate, m_parts->incidents, m_parts->comments, bindings,
                              m_parts->cloudIncidents);
    web::PublicApiHandlerServices publicApi = *m_parts->publicApi;
    publicApi.gate = &gate;
    m_parts->publicApiHandler = std::make_shared<web::PublicApiHandler>(std::move(publicApi));
    addPublicApiRoutes(
        webConsole, gate, m_parts->publicApiHandler,
        PublicApiRouteBindings{m_parts->audit, m_parts->pool, m_parts->edrDataMigrated, m_parts->slowRequests});
}

std::shared_ptr<vq::server::connect_integration::IPublicApiBridge> FrontendConsoleAssembly::connectBridge() const
{
    if (!m_parts->publicApiHandler)
        return nullptr;
    using Operation = vq::server::connect_integration::PublicApiOperation;
    // The rights of the REST routes of the same handler methods.
    web::ConnectPublicApiBridge::RightsTable rights{
        {Operation::NewRuleTargets, public_api_rights::ruleWrite()},
        {Operation::EditRuleTargets, public_api_rights::ruleWrite()},
        {Operation::DeleteRule, public_api_rights::ruleWrite()},
        {Operation::EnableOrDisableRule, public_api_rights::ruleState()},
        {Operation::NewExclusionTargets, public_api_rights::exclusionWrite()},
        {Operation::EditExclusion, public_api_rights::exclusionWrite()},
        {Operation::DeleteExclusion, public_api_rights::exclusionWrite()},
        {Operation::UpdateDetection, public_api_rights::detectionResolve()},
        {Operation::BlockExecutable, public_api_rights::executableBlock()},
        {Operation::UnblockExecutable, public_api_rights::executableBlock()},
    };
    return std::make_shared<web::ConnectPublicApiBridge>(m_parts->publicApiHandler, &m_parts->auditStore,
                                                         std::move(rights));
}

}  // namespace application
