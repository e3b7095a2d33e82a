#pragma once

#include <functional>

#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

class IReporting;
class NotificationHandler;

namespace web
{

class HandlerCapabilityDataAccess;
class HandlerCapabilityJsonGenerator;
class HandlerCapabilityTelemetry;

// The console's notification panel: the paged list and the resolution of selected notifications. A
// resolution that changes exclusions or rules (accepting or rejecting an automatic exclusion, an exclusion
// suggestion or an automatic event filter) needs the right to manage them in their groups; without it
// nothing of the selection is resolved.
class NotificationsRestHandler
{
public:
    // Everything borrowed outlives the handler.
    struct Services
    {
        IReporting& reporting;
        HandlerCapabilityDataAccess& data;
        const HandlerCapabilityJsonGenerator& grid;
        NotificationHandler& notifications;
        // May be null.
        const HandlerCapabilityTelemetry* timing = nullptr;
        // After a resolution changed exclusions or rules: cached lists, rule engine and agents follow.
        std::function<void()> rulesAndExclusionsChanged{};
    };

    explicit NotificationsRestHandler(Services services);

    // GET|POST "/FRONTEND/NOTIFICATIONS/(\d+)"
    HttpReply notifications(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/NOTIFICATIONS/RESOLVE": {"state"?, "selection", ...}; {"affectedRows": n}.
    HttpReply resolveNotifications(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                   AuditHandler::AuditHelper& audit);

private:
    Services m_services;
};

}  // namespace web
