#pragma once

#include <cstdint>
#include <functional>

#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace utils
{
class ConfigurationManager;
}

namespace da
{
class IAlarmLookupsData;
class IObjectTagsData;
}  // namespace da

namespace web
{

class FrontendRouteContext;

// Marking the alarms of a grid selection: resolved or unresolved, a priority, or global.
class FrontendAlarmMarkingRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IAlarmLookupsData, da::IObjectTagsData>;

    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // Whether the token's user is a staff account, whose changes get the tag of the setting Qol.Tag; none treats
        // every caller as a customer.
        std::function<bool(const jwt::Token& token)> isStaffAccount{};
        // Settings that routes read at their point of use; without it every setting has its default.
        const utils::ConfigurationManager* configuration = nullptr;
    };

    FrontendAlarmMarkingRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators);

    // Marking the alarms a grid selection picks (body: the selection; "alarmsByGroup" or
    // "alarmsGroupedByOccurrences" name the grid the selection was made in): {"affectedRows"}, else the
    // selection's status (400 no selection, 403 group not visible, 404 nothing selected), 500 when the
    // change failed. "POST /FRONTEND/ALARMS/RESOLVED", ".../UNRESOLVED", ".../PRIORITY_0" to ".../PRIORITY_3".
    HttpReply markAlarmsAsResolved(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                   AuditHandler::AuditHelper& audit);
    HttpReply markAlarmsAsUnresolved(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                     AuditHandler::AuditHelper& audit);
    // ".../PRIORITY_<Priority>", 0 to 3.
    template <std::int32_t Priority>
    HttpReply markAlarmsAsPriority(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                   AuditHandler::AuditHelper& audit)
    {
        static_assert(Priority >= 0 && Priority <= 3, "the console has four priorities");
        return markAlarmsAsPriorityOf(request, body, Priority, token, audit);
    }

    // "POST /FRONTEND/ALARMS/GLOBAL": always selects from the plain alarm list.
    HttpReply markAlarmsAsGlobal(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // The bodies of the marking routes, for every caller that builds a selection body (the request is not
    // read). The resolve member records RESOLVED or UNRESOLVED whatever operation the helper was bound to.
    HttpReply markAlarmsWithResolved(const HttpRequest& request, HttpRequestBodyView body, bool resolved,
                                     const jwt::Token& token, AuditHandler::AuditHelper& audit);
    HttpReply markAlarmsWithPriority(const HttpRequest& request, HttpRequestBodyView body, std::int32_t priority,
                                     const jwt::Token& token, AuditHandler::AuditHelper& audit);

private:
    // The route of one priority, timed under its own name.
    HttpReply markAlarmsAsPriorityOf(const HttpRequest& request, HttpRequestBodyView body, std::int32_t priority,
                                     const jwt::Token& token, AuditHandler::AuditHelper& audit);

    const FrontendRouteContext& m_context;
    Data m_data;
    const Collaborators m_collaborators;
};

}  // namespace web
