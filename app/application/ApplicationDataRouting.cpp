#include "app/application/Application.h"

#include "agents/control/AgentCertificateGuard.h"
#include "agents/control/ComputerInfoHandler.h"
#include "agents/control/ControlHandler.h"
#include "agents/downloads/DownloadModuleManager.h"
#include "agents/shell/ShellCommanderHandler.h"
#include "agents/control/RulesEvaluationDataChangeHandler.h"
#include "agents/shell/WebSocketShellSocket.h"
#include "tasks/groups/DatabaseGroupsManager.h"
#include "app/routing/BindHandler.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "web/http/HttpReply.h"
#include "web/server/AsioServerBase.h"

namespace application
{

std::shared_ptr<IControlHandler> Application::setupDataRouting()
{
    impl::AsioServerBase& server = *m_dataServer;
    IReporting* log = &reporting();

    // Client certificates are asked for on the agents' own listener only; there every route, whatever its
    // handler, is checked against the computer the certificate names.
    const bool clientCertificates = m_dataServer != m_webConsoleServer
                                    && !m_configuration.agentsListener.clientCaStorePath.value_or("").empty();
    if (clientCertificates)
        server.setRequestGuard(std::make_shared<AgentCertificateGuard>(reporting(), *m_groupsManager));

    notBuiltYet("events upload handler and its routes");
    notBuiltYet("agents' diagnostic error reports");

    auto control = std::make_shared<ControlHandler>(server.ioContext(), log, &configurationManager(),
                                                    m_groupsManager.get(), nullptr, nullptr);
    m_downloadManager->setControlHandler(control.get());
    m_shellCommander->setControlHandler(control.get());
    if (m_rulesDataChangeHandler)
        m_rulesDataChangeHandler->setControlHandler(control.get());
    m_computerInfoHandler->setControlHandler(control);
    notBuiltYet("remediation handlers and server information jobs");
    notBuiltYet("agents' rules, exclusions, safe flags and module tags differences");

    server.addRoute("PUT", "/AUTOUPDATE/PINGS/(.+)", {"MACHINE"},
                    [](const HttpRequest&, HttpRequestBodyView, std::shared_ptr<IConnection>) {
                        return HttpReply::stockReply(200);
                    });
    server.addRoute("POST", "/CONTROL/STATUS/(.+)", {"MACHINE"}, bindHandler(&ControlHandler::handleStatus, control));
    server.addRoute("POST", "/CONTROL/SHELL_OUTPUT/(.+)", {"MACHINE"},
                    bindHandler(&shell_commander::ShellCommanderHandler::onShellOutput, m_shellCommander));
    server.addRoute("POST", "/DOWNLOAD/FOUND/(.+)/(.+)/(.+)", {"MACHINE", "UUID", "FOUND"},
                    [downloads = m_downloadManager](const HttpRequest& request, HttpRequestBodyView,
                                                    std::shared_ptr<IConnection>) {
                        return downloads->handleFileFound(request);
                    });
    server.addRoute("PUT", "/DOWNLOAD/FILE/(.+)/(.+)", {"MACHINE", "UUID"},
                    bindHandler(&DownloadModuleManager::handleFileUpload, m_downloadManager));
    server.addWebSocketRoute("/AGENTSHELLWEBSOCKET/(.+)", {"MACHINE"},
                             [shell = m_shellCommander](const HttpRequest& request,
                                                        const std::shared_ptr<SslStream>& stream) {
                                 return shell_commander::attachAgentWebSocket(*shell, request, stream);
                             });
    return control;
}

}  // namespace application
