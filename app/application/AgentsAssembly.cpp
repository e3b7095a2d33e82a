#include "app/application/AgentsAssembly.h"

#include "agents/control/AgentCertificateGuard.h"
#include "agents/control/AgentDiffHandler.h"
#include "agents/control/ComputerInfoHandler.h"
#include "agents/control/ControlHandler.h"
#include "agents/control/DiagnosticHandler.h"
#include "agents/control/RemoteClientConfiguration.h"
#include "agents/control/RulesEvaluationDataChangeHandler.h"
#include "agents/downloads/DownloadModuleManager.h"
#include "agents/remediations/RemediationsManager.h"
#include "agents/remediations/RulesRemediationDispatcher.h"
#include "agents/shell/ShellCommanderHandler.h"
#include "agents/shell/WebSocketShellSocket.h"
#include "app/application/ConnectorOfflineClearing.h"
#include "app/application/ConsoleRemediationTasks.h"
#include "app/application/DataAccessAuditStore.h"
#include "app/application/EventsUploadRoutes.h"
#include "app/routing/BindHandler.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "db/access/DataAreaSupplier.h"
#include "tasks/groups/ComputerGroupsLookup.h"
#include "tasks/groups/DatabaseGroupsManager.h"
#include "tasks/groups/GroupsCache.h"
#include "tasks/groups/VolatileGroupsManager.h"
#include "tasks/remlink/RemlinkHandler.h"
#include "web/http/HttpReply.h"
#include "web/server/AsioServerBase.h"

namespace application
{

AgentsAssembly::AgentsAssembly(IReporting& reporting, utils::ConfigurationManager& configuration,
                               da::IDataAccessFactory& dataAccess)
    : m_reporting(reporting), m_configuration(configuration), m_dataAccess(dataAccess)
{
}

AgentsAssembly::~AgentsAssembly() = default;

void AgentsAssembly::createGroupsCache()
{
    m_groupsCache = groups::makeGroupsCache();
}

void AgentsAssembly::createGroups(bool mockGroups)
{
    m_groupsManager = groups::makeDatabaseGroupsManager(m_reporting, &m_dataAccess, m_groupsCache.get());
    if (mockGroups)
    {
        // The mock tree is read into a cache of its own and merged in, so the shared cache holds only the
        // merged result.
        std::unique_ptr<groups::IGroupsCache> mockCache = groups::makeGroupsCache();
        std::unique_ptr<groups::VolatileGroupsManager> mock =
            groups::makeVolatileGroupsManager(m_reporting, &m_configuration, mockCache.get());
        m_groupsManager->merge(*mock, true);
    }
    m_groupsLookup = std::make_unique<groups::ComputerGroupsLookup>(*m_groupsManager);
    m_computerInfoHandler = std::make_shared<control_channel::ComputerInfoHandler>(m_reporting, m_groupsLookup.get());
}

void AgentsAssembly::createDownloads()
{
    // The stored modules' locations come with the module tables; until then agents send requested scripts.
    m_downloadManager = std::make_shared<agents::DownloadModuleManager>(
        m_reporting, m_groupsManager.get(), m_configuration, *utils::getCredentialsStore(),
        da::supplyDataArea<da::IActionHistoryData>(m_dataAccess), nullptr, utils::defaultTimeSource());
}

void AgentsAssembly::createLiveTerminals()
{
    // The agents' shell routes reach it from the first request on, so it resolves their machine keys through
    // the groups manager as the status route does.
    m_shellAudit = std::make_unique<DataAccessAuditStore>(m_dataAccess);
    m_shellCommander = std::make_shared<shell_commander::ShellCommanderHandler>(
        m_reporting, m_shellAudit.get(), *m_groupsManager, utils::defaultTimeSource());
    m_remlink = std::make_unique<tasks::RemlinkHandler>(m_reporting, m_configuration, utils::defaultTimeSource());
}

void AgentsAssembly::createRemediations(std::shared_ptr<console::IKorvanOrvelConnector> connector)
{
    m_rulesRemediations.reset();
    m_remediations.reset();
    m_consoleTasks.reset();
    if (connector)
        m_consoleTasks = std::make_unique<ConsoleRemediationTasks>(std::move(connector));
    // The clients' status the ban job records the agents' lag in is not kept by the control channel either.
    m_remediations = std::make_unique<remediations::RemediationsManager>(remediations::RemediationsManager::Services{
        m_reporting,
        da::supplyDataAreas<da::IDatabaseServerData, da::IBlockedHashesData, da::IObjectTargetsData>(m_dataAccess),
        da::supplyDataAreas<da::IProcessesData, da::IModuleInformationData>(m_dataAccess),
        da::supplyDataArea<da::IActionHistoryData>(m_dataAccess), *m_groupsManager, utils::defaultTimeSource(),
        m_consoleTasks.get(), nullptr});
    m_rulesRemediations = std::make_unique<remediations::RulesRemediationDispatcher>(m_reporting, *m_remediations);
}

void AgentsAssembly::setupRoutes(impl::AsioServerBase& server,
                                 control_channel::RulesEvaluationDataChangeHandler* rulesChanges,
                                 std::shared_ptr<events::IEventsUploadHandler> uploads, bool clientCertificates,
                                 rules::ITargetsForRulesAndExclusionsHandler& ruleTargets)
{
    if (clientCertificates)
        server.setRequestGuard(std::make_shared<control_channel::AgentCertificateGuard>(m_reporting, *m_groupsManager,
                                                                                        utils::defaultTimeSource()));

    auto diagnostics = std::make_shared<control_channel::DiagnosticHandler>(
        m_reporting, da::supplyDataArea<da::IConsoleUsersData>(m_dataAccess), *m_groupsManager);
    auto control = std::make_shared<control_channel::ControlHandler>(server.ioContext(), m_reporting, &m_configuration,
                                                                     m_groupsManager.get(), nullptr, nullptr,
                                                                     utils::defaultTimeSource(), server.threadStart());
    m_downloadManager->setControlHandler(control.get());
    m_shellCommander->setControlHandler(control.get());
    if (rulesChanges)
        rulesChanges->setControlHandler(control.get());
    m_computerInfoHandler->setControlHandler(control);
    if (m_remediations)
        m_remediations->setControlHandler(control.get());
    auto diffs = std::make_shared<control_channel::AgentDiffHandler>(
        m_reporting, da::supplyDataArea<da::IRulesVersionsData>(m_dataAccess), ruleTargets, *m_groupsManager,
        m_configuration);

    if (uploads)
        addEventsUploadRoutes(server, uploads);
    else
        m_reporting.debug("Initialisation: no events upload handler; the agents' listener takes no uploads");
    server.addRoute("PUT", "/AUTOUPDATE/PINGS/(.+)", {"MACHINE"},
                    [](const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection>) {
                        return web::HttpReply::stockReply(200);
                    });
    server.addRoute(
        "PUT", "/DIAGNOSTIC/ERRORS/(.+)", {"MACHINE"},
        [diagnostics](const web::HttpRequest& request, web::HttpRequestBodyView body,
                      std::shared_ptr<web::IConnection>) { return diagnostics->uploadErrors(request, body); });
    server.addRoute("POST", "/CONTROL/STATUS/(.+)", {"MACHINE"},
                    bindHandler(&control_channel::ControlHandler::handleStatus, control));
    server.addRoute("POST", "/CONTROL/SHELL_OUTPUT/(.+)", {"MACHINE"},
                    bindHandler(&shell_commander::ShellCommanderHandler::onShellOutput, m_shellCommander));
    using control_channel::AgentDiffHandler;
    server.addRoute("GET", "/CONTROL/RULES_DIFF/(\\d+)", {"VERSION"},
                    bindHandler(&AgentDiffHandler::getRulesDiff, diffs));
    server.addRoute("GET", "/CONTROL/RULES_DIFF/(\\d+)/(.+)", {"VERSION", "MACHINE"},
                    bindHandler(&AgentDiffHandler::getRulesDiffForMachine, diffs));
    server.addRoute("GET", "/CONTROL/EXCLUSIONS/(\\d+)", {"VERSION"},
                    bindHandler(&AgentDiffHandler::getExclusionsDiff, diffs));
    server.addRoute("GET", "/CONTROL/EXCLUSIONS/(\\d+)/(.+)", {"VERSION", "MACHINE"},
                    bindHandler(&AgentDiffHandler::getExclusionsDiffForMachine, diffs));
    server.addRoute("GET", "/CONTROL/MODULE_SAFE_FLAGS/(\\d+)", {"VERSION"},
                    bindHandler(&AgentDiffHandler::getModuleSafeFlagsDiff, diffs));
    server.addRoute("GET", "/CONTROL/MODULE_SAFE_FLAGS/(\\d+)/(.+)", {"VERSION", "MACHINE"},
                    bindHandler(&AgentDiffHandler::getModuleSafeFlagsDiffForMachine, diffs));
    server.addRoute("GET", "/CONTROL/MODULES_TAGS/(\\d+)", {"VERSION"},
                    bindHandler(&AgentDiffHandler::getModulesTagsDiff, diffs));
    server.addRoute("POST", "/DOWNLOAD/FOUND/(.+)/(.+)/(.+)", {"MACHINE", "UUID", "FOUND"},
                    [downloads = m_downloadManager](const web::HttpRequest& request, web::HttpRequestBodyView,
                                                    std::shared_ptr<web::IConnection>) {
                        return downloads->handleFileFound(request);
                    });
    server.addRoute("PUT", "/DOWNLOAD/FILE/(.+)/(.+)", {"MACHINE", "UUID"},
                    bindHandler(&agents::DownloadModuleManager::handleFileUpload, m_downloadManager));
    server.addWebSocketRoute(
        "/AGENTSHELLWEBSOCKET/(.+)", {"MACHINE"},
        [shell = m_shellCommander](const web::HttpRequest& request, const std::shared_ptr<web::SslStream>& stream) {
            return shell_commander::attachAgentWebSocket(*shell, request, stream);
        });
    m_controlHandler = std::move(control);
}

void AgentsAssembly::addPlainRoutes(impl::AsioServerBase& plain)
{
    auto diagnostics = std::make_shared<control_channel::DiagnosticHandler>(
        m_reporting, da::supplyDataArea<da::IConsoleUsersData>(m_dataAccess), *m_groupsManager);
    plain.addRoute("PUT", "/AUTOUPDATE/PINGS/(.+)", {"MACHINE"},
                   [](const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection>) {
                       return web::HttpReply::stockReply(200);
                   });
    plain.addRoute(
        "PUT", "/DIAGNOSTIC/ERRORS/(.+)", {"MACHINE"},
        [diagnostics](const web::HttpRequest& request, web::HttpRequestBodyView body,
                      std::shared_ptr<web::IConnection>) { return diagnostics->uploadErrors(request, body); });
}

void AgentsAssembly::addConsoleShellRoute(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate)
{
    m_shellCommander->setAuthHandler(&gate);
    webConsole.addWebSocketRoute(
        "/FRONTEND/SHELLWEBSOCKET/(\\d+)", {"MACHINE"},
        [shell = m_shellCommander](const web::HttpRequest& request, const std::shared_ptr<web::SslStream>& stream) {
            return shell_commander::attachFrontendWebSocket(*shell, request, stream);
        });
}

void AgentsAssembly::submitRemoteConfiguration()
{
    control_channel::submitRemoteConfiguration(m_reporting, m_configuration, *m_controlHandler, *m_groupsManager,
                                               utils::defaultTimeSource());
    handleConnectorOfflineClearing(m_configuration, *m_controlHandler, m_reporting);
}

void AgentsAssembly::releaseControlHandler(control_channel::RulesEvaluationDataChangeHandler* rulesChanges)
{
    if (rulesChanges)
        rulesChanges->setControlHandler(nullptr);
    if (m_shellCommander)
    {
        m_shellCommander->setControlHandler(nullptr);
        m_shellCommander->setAuthHandler(nullptr);
    }
    if (m_remediations)
        m_remediations->setControlHandler(nullptr);
    m_controlHandler.reset();
}

}  // namespace application
