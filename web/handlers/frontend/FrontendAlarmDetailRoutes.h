#pragma once

#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace utils
{
class ConfigurationManager;
}

namespace events
{
class IStoredEventsSource;
}  // namespace events
namespace da
{
class IAlarmDashboardsData;
class IAlarmDetailsData;
class IAlarmLookupsData;
class IAlarmObjectsData;
class IIncidentGraphData;
class IProcessesData;
class IStoredRulesData;
}  // namespace da

namespace web
{

class FrontendRouteContext;
class AuthenticationProvider;
class IRuleBodyReader;

// The alarm's detail page of the web console and the links that lead to it.
class FrontendAlarmDetailRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IAlarmDashboardsData, da::IAlarmDetailsData, da::IAlarmLookupsData,
                             da::IAlarmObjectsData, da::IIncidentGraphData, da::IProcessesData, da::IStoredRulesData>;

    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // The texts of rule bodies; without it the alarm pages of rule alarms answer 503.
        const IRuleBodyReader* ruleBodies = nullptr;
        // The stored events the routes read; without it those routes answer 503.
        events::IStoredEventsSource* storedEvents = nullptr;
        // Checks tokens and names their users; without it the routes that need it answer 503.
        AuthenticationProvider* authentication = nullptr;
        // Settings that routes read at their point of use; without it every setting has its default.
        const utils::ConfigurationManager* configuration = nullptr;
    };

    FrontendAlarmDetailRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators);

    // GET "/FRONTEND/ALARM/(\d+)" (argument "ALARM"): the alarm with its rule's texts in the caller's
    // language and its MITRE techniques; 400 for a malformed id, 403 when the caller may not see its
    // computer, 500 when the alarm or its rule body cannot be read.
    HttpReply getAlarm(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET "/FRONTEND/ALARM/(\d+)/OBJECTS" (argument "ALARM"): the objects the alarm relates to, as
    // [{"id", "type", "name"}...]: for a rule's alarm those its rule's malicious target or its stored event
    // names, for another alarm those of its kind. 400 for a malformed id, 403 when the caller may not see
    // its computer, 500 for an unknown alarm or when the objects cannot be read, 503 when a rule's alarm
    // needs its event and the routes have no stored events.
    HttpReply getAlarmObjects(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET "/FRONTEND/ALARM/(\d+)/REMEDIATION" (argument "ALARM"): the computer, the processes and the
    // process the rule marks as malicious; 400 for a malformed id, 404 for an unknown alarm, 403 when the
    // caller may not see its computer.
    HttpReply getAlarmRemediationData(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET "/FRONTEND/ALARMBYUUID/([\w-]+)(\?.+)?" (arguments "UUID", "QUERY"), bound without the login
    // gate: a link that the server hands out. The link's one-time token "ott" identifies the user: 401
    // without a valid one, 404 for an unknown alarm, 403 when the user may not see its computer. Otherwise
    // 302 to the alarm's console page with a fresh one-time token and the "locale"; 400 for an unknown
    // query member or a value holding a line break.
    HttpReply getAlarmByUuid(const HttpRequest& request, HttpRequestBodyView body);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
    const Collaborators m_collaborators;
};

}  // namespace web
