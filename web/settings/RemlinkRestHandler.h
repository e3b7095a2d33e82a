#pragma once

#include <memory>

#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{

class HandlerCapabilityTelemetry;
class IConnection;
class IRemoteConnectorSwitch;

// The console's switch of the remote connector: "/FRONTEND/REMLINK/ENABLE" and "/FRONTEND/REMLINK/DISABLE".
// The work is the connector's; this only hands it the request.
class RemlinkRestHandler
{
public:
    // Both borrowed; timing may be null.
    RemlinkRestHandler(const HandlerCapabilityTelemetry* timing, IRemoteConnectorSwitch& connector);

    // Answers nothing now (102): the registration replies on the connection when it ends. 500 when no
    // registration could start.
    HttpReply remlinkEnable(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                            std::shared_ptr<IConnection> connection, AuditHandler::AuditHelper& audit);
    // Stops the connector and switches it off; 200. A connector that cannot be stopped throws.
    HttpReply remlinkDisable(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                             std::shared_ptr<IConnection> connection, AuditHandler::AuditHelper& audit);

private:
    const HandlerCapabilityTelemetry* m_timing;
    IRemoteConnectorSwitch& m_connector;
};

}  // namespace web
