#pragma once

#include "web/auth/Token.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{

class FrontendRouteContext;

// The alarm grids: the plain list, the list grouped by occurrences and the alarms of one such group, each as
// pages, counts and groups, and the expected count of the console's count-ahead requests.
class FrontendAlarmListRoutes
{
public:
    explicit FrontendAlarmListRoutes(const FrontendRouteContext& context);

    // Alarm grids over the groups the caller may see (body: the grid request with its group selection;
    // none lists the whole tree). Pages "GET|POST /FRONTEND/ALARMS/(\d+)" (PAGE), ".../ALARMS/GROUPS/(\d+)",
    // "/FRONTEND/ALARMSGROUPEDBYOCCURRENCES/(\d+)" and ".../GROUPS/(\d+)"; counts "POST
    // /FRONTEND/ALARMS/COUNT" and "/FRONTEND/ALARMSGROUPEDBYOCCURRENCES/COUNT", one JSON row each.
    HttpReply alarms(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply alarmsCount(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply alarmsGroups(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply alarmsGroupedByOccurrences(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply alarmsGroupedByOccurrencesCount(const HttpRequest& request, HttpRequestBodyView body,
                                              const jwt::Token& token);
    HttpReply alarmsGroupedByOccurrencesGroups(const HttpRequest& request, HttpRequestBodyView body,
                                               const jwt::Token& token);

    // The alarms like the alarm of the capture ALARM: "/FRONTEND/ALARMSBYGROUP/(\d+)/(\d+)" (ALARM, PAGE),
    // ".../(\d+)/COUNT" and ".../(\d+)/GROUPS/(\d+)"; 400 for an ALARM that is no 32-bit number.
    HttpReply alarmsByGroup(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply alarmsByGroupCount(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply alarmsByGroupGroups(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // "POST /FRONTEND/EXPECTEDCOUNT", body {"query", "objectId"} and the group selection: the count of one of
    // the alarm counts or whereSeenCount ("objectId" required for alarmsByGroupCount and whereSeenCount),
    // over the groups the caller may see. 400 for another query or a malformed body, 403 for a group the
    // caller may not see.
    HttpReply expectedCount(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

private:
    const FrontendRouteContext& m_context;
};

}  // namespace web
