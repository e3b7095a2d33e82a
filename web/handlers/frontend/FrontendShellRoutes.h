#pragma once

#include <memory>

#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/ShellRequestKind.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/http/IConnection.h"

namespace utils
{
class ConfigurationManager;
}

namespace web
{

class FrontendRouteContext;
class AuthenticationProvider;
class IShellCommander;

// The console's remote shell on a computer: the routes hand the request and its connection to the shell
// commander, which answers later.
class FrontendShellRoutes
{
public:
    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // Settings that routes read at their point of use; without it every setting has its default.
        const utils::ConfigurationManager* configuration = nullptr;
        // The remote shell routes' broker; without it they answer 503.
        IShellCommander* shell = nullptr;
        // Checks tokens and names their users; without it the routes that need it answer 503.
        AuthenticationProvider* authentication = nullptr;
    };

    FrontendShellRoutes(const FrontendRouteContext& context, Collaborators collaborators);

    // POST "/FRONTEND/MACHINES/(\d+)/SHELL/CONNECT", ".../COMMAND", ".../DISCONNECT" (audited), ".../OUTPUT" and
    // ".../RESIZE" (argument "MACHINE"): hand the console's remote shell request, with its connection, to the
    // shell commander and answer 102; the shell commander sends the real reply later. 404 while the shell
    // feature is off, 400 for an empty body or an unreadable computer id, 401 for a login without the second
    // factor while Server.ShellRequires2FA holds, 403 without both shell rights on the computer, 503 without
    // a shell commander.
    HttpReply shellConnect(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                           std::shared_ptr<IConnection> connection, AuditHandler::AuditHelper& audit);
    HttpReply shellCommand(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                           std::shared_ptr<IConnection> connection, AuditHandler::AuditHelper& audit);
    HttpReply shellDisconnect(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                              std::shared_ptr<IConnection> connection, AuditHandler::AuditHelper& audit);
    HttpReply shellOutput(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                          std::shared_ptr<IConnection> connection);
    HttpReply shellResize(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                          std::shared_ptr<IConnection> connection);

private:
    // The shared body of the shell routes; no audit context for the unaudited ones.
    HttpReply shellRequest(const HttpRequest& request, ShellRequestKind kind, HttpRequestBodyView body,
                           const jwt::Token& token, const std::shared_ptr<IConnection>& connection,
                           AuditHandler::AuditHelper* audit);

    const FrontendRouteContext& m_context;
    const Collaborators m_collaborators;
};

}  // namespace web
