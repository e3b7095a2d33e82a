#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "web/auth/AuditHandler.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/auth/Token.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/http/IConnection.h"

namespace web
{
class FrontendHandler;
}

namespace application
{

// One route of the web console handler as the route table registers it. The kind of member decides the
// adapters: a plain member runs behind the login gate with the route's rights (on the asynchronous pool
// when there is one, answered 202 and fetched later when its path is one of the background routes); an
// audited member gets the audit context of the route's audit pair as well; a public member is bound
// without any check.
struct FrontendRoute
{
    using Plain = web::HttpReply (web::FrontendHandler::*)(const web::HttpRequest&, web::HttpRequestBodyView,
                                                           const jwt::Token&);
    using Audited = web::HttpReply (web::FrontendHandler::*)(const web::HttpRequest&, web::HttpRequestBodyView,
                                                             const jwt::Token&, web::AuditHandler::AuditHelper&);
    using Public = web::HttpReply (web::FrontendHandler::*)(const web::HttpRequest&, web::HttpRequestBodyView);
    // Members that keep the connection to answer later: behind the login gate on the listener's thread, never
    // on the pool, which would answer 202 for them.
    using Connected = web::HttpReply (web::FrontendHandler::*)(const web::HttpRequest&, web::HttpRequestBodyView,
                                                               const jwt::Token&, std::shared_ptr<web::IConnection>);
    using AuditedConnected = web::HttpReply (web::FrontendHandler::*)(const web::HttpRequest&, web::HttpRequestBodyView,
                                                                      const jwt::Token&,
                                                                      std::shared_ptr<web::IConnection>,
                                                                      web::AuditHandler::AuditHelper&);

    // "GET", "GET|POST", ...
    const char* method;
    const char* path;
    std::vector<std::string> captures;
    std::variant<Plain, Audited, Public, Connected, AuditedConnected> handler;
    web::RequestAuthHandler::Rights rights;
};

// The route families of the web console handler, each in its own file, in registration order.
std::vector<FrontendRoute> frontendComputerRoutes();
std::vector<FrontendRoute> frontendModuleRoutes();
std::vector<FrontendRoute> frontendHashRoutes();
std::vector<FrontendRoute> frontendRemediationRoutes();
std::vector<FrontendRoute> frontendProcessRoutes();
std::vector<FrontendRoute> frontendAlarmRoutes();
std::vector<FrontendRoute> frontendAlarmDetailRoutes();
std::vector<FrontendRoute> frontendDashboardRoutes();
std::vector<FrontendRoute> frontendUserSettingsRoutes();
std::vector<FrontendRoute> frontendShellRoutes();
// About, the action history, Probelog logs, the heartbeat and the server statistics.
std::vector<FrontendRoute> frontendServerRoutes();
std::vector<FrontendRoute> frontendTagRoutes();
std::vector<FrontendRoute> frontendScriptRoutes();
// A process's AMSI script fragments.
std::vector<FrontendRoute> frontendAmsiRoutes();
// The cloud sandbox.
std::vector<FrontendRoute> frontendSandboxRoutes();
// Files fetched from the computers: starting, following, cancelling and retrying downloads.
std::vector<FrontendRoute> frontendDownloadRoutes();
// The user, asynchronous results, diagnostic tasks, target lists and webhook receivers.
std::vector<FrontendRoute> frontendOwnRoutes();
// The users' background tasks. Pausing and resuming every kind of task is offered only while the rule tasks
// still run on this server's data, that is before its data was migrated.
std::vector<FrontendRoute> frontendTaskRoutes(bool edrDataMigrated);
// The computers learning mode watches, only while learning mode is active (not after the data's migration).
std::vector<FrontendRoute> frontendLearningModeRoutes(bool learningModeActive);

}  // namespace application
