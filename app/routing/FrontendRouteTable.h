#pragma once

#include <functional>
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
class FrontendRouteFamilies;
}  // namespace web

namespace application
{

// One route of the web console as the route table registers it: a family's member bound to its family
// (bindHandler). The kind of member decides the
// adapters: a plain member runs behind the login gate with the route's rights (on the asynchronous pool
// when there is one, answered 202 and fetched later when its path is one of the background routes); an
// audited member gets the audit context of the route's audit pair as well; a public member is bound
// without any check.
struct FrontendRoute
{
    using Plain = std::function<web::HttpReply(const web::HttpRequest&, web::HttpRequestBodyView, const jwt::Token&)>;
    using Audited = std::function<web::HttpReply(const web::HttpRequest&, web::HttpRequestBodyView, const jwt::Token&,
                                                 web::AuditHandler::AuditHelper&)>;
    using Public = std::function<web::HttpReply(const web::HttpRequest&, web::HttpRequestBodyView,
                                                std::shared_ptr<web::IConnection>)>;
    // Members that keep the connection to answer later: behind the login gate on the listener's thread, never
    // on the pool, which would answer 202 for them.
    using Connected = std::function<web::HttpReply(const web::HttpRequest&, web::HttpRequestBodyView, const jwt::Token&,
                                                   std::shared_ptr<web::IConnection>)>;
    using AuditedConnected =
        std::function<web::HttpReply(const web::HttpRequest&, web::HttpRequestBodyView, const jwt::Token&,
                                     std::shared_ptr<web::IConnection>, web::AuditHandler::AuditHelper&)>;

    // "GET", "GET|POST", ...
    const char* method;
    const char* path;
    std::vector<std::string> captures;
    std::variant<Plain, Audited, Public, Connected, AuditedConnected> handler;
    web::RequestAuthHandler::Rights rights;
};

// A family of the console's routes as the routes hold it: it keeps the families object, and with it every
// family and their shared context, alive.
template <typename Family>
std::shared_ptr<Family> shareFamily(const std::shared_ptr<web::FrontendRouteFamilies>& families, Family& family)
{
    return std::shared_ptr<Family>(families, &family);
}

// The route tables of the web console, each in its own file, in registration order.
std::vector<FrontendRoute> frontendComputerRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families);
std::vector<FrontendRoute> frontendModuleRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families);
std::vector<FrontendRoute> frontendHashRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families);
std::vector<FrontendRoute> frontendRemediationRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families);
std::vector<FrontendRoute> frontendProcessRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families);
std::vector<FrontendRoute> frontendAlarmRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families);
std::vector<FrontendRoute> frontendAlarmDetailRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families);
std::vector<FrontendRoute> frontendDashboardRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families);
std::vector<FrontendRoute> frontendUserSettingsRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families);
std::vector<FrontendRoute> frontendShellRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families);
// About, the action history, Probelog logs, the heartbeat and the server statistics.
std::vector<FrontendRoute> frontendServerRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families);
std::vector<FrontendRoute> frontendTagRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families);
std::vector<FrontendRoute> frontendScriptRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families);
// A process's AMSI script fragments.
std::vector<FrontendRoute> frontendAmsiRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families);
// The cloud sandbox.
std::vector<FrontendRoute> frontendSandboxRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families);
// Files fetched from the computers: starting, following, cancelling and retrying downloads.
std::vector<FrontendRoute> frontendDownloadRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families);
// The user, asynchronous results, diagnostic tasks, target lists and webhook receivers.
std::vector<FrontendRoute> frontendOwnRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families);
// The users' background tasks. Pausing and resuming every kind of task is offered only while the rule tasks
// still run on this server's data, that is before its data was migrated.
std::vector<FrontendRoute> frontendTaskRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families,
                                              bool edrDataMigrated);
// The computers learning mode watches, only while learning mode is active (not after the data's migration).
std::vector<FrontendRoute> frontendLearningModeRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families,
                                                      bool learningModeActive);

}  // namespace application
