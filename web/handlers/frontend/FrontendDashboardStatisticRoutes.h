#pragma once

#include <functional>

#include "common/json/JsonValue.h"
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
class IDatabaseServerData;
class IPurgeData;
struct StoredEventsStats;
}  // namespace da

namespace da
{
class IAlarmDashboardsData;
class IComputersData;
class IDatabaseServerData;
class IHashBlockingData;
class IPurgeData;
}  // namespace da

namespace web
{

class FrontendRouteContext;

// The dashboards whose figures the routes read and write themselves rather than through a grid query, and
// the wait for the cloud reputation of modules the console asked about.
class FrontendDashboardStatisticRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IAlarmDashboardsData, da::IComputersData, da::IDatabaseServerData,
                             da::IHashBlockingData, da::IPurgeData>;

    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // Recomputes the module events statistics now; waits for a run under way instead of starting another. None: the
        // statistics are not recomputed on request.
        std::function<void()> refreshModuleEventsStats{};
        // Settings that routes read at their point of use; without it every setting has its default.
        const utils::ConfigurationManager* configuration = nullptr;
        // The size in GiB the database needs to keep the events of the whole storage period, from the stored events'
        // figures; std::runtime_error for settings it cannot work with.
        std::function<double(da::IDatabaseServerData& server, da::IPurgeData& storage,
                             const da::StoredEventsStats& stats)>
            requiredDatabaseSizeGiB{};
        // Wakes the reputation collector and waits, at most 60 s, until nothing is pending: false when something still
        // is. None: the wait ends at once.
        std::function<bool()> waitForModuleReputation{};
    };

    FrontendDashboardStatisticRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators);

    // Recomputes the module events statistics when the request asks for it with "refresh": true (waiting
    // for a run under way instead of starting another); JsonParserError for a "refresh" that is no boolean.
    void refreshModuleEventsStatsIfRequested(const utils::JsonValuePtr& request) const;

    // GET|POST "/FRONTEND/DASHBOARD/ALARMS/TIMELINE", body {"timeFrame": [{"localTimestamp", "UTCtimestamp"}],
    // "detectionType"}: the detections per interval between consecutive boundaries; 500 without boundaries.
    HttpReply dashboardAlarmsTimeline(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET "/FRONTEND/DASHBOARD/PURGE/TIMELINE": {"purges", "events"} of the purge timeline's period.
    HttpReply dashboardPurgeTimeline(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET "/FRONTEND/DASHBOARD/ESTIMATED_DB_SIZE": {"estimate", "current"} in bytes; 404 without the dashboard
    // feature, 500 when the database cannot be read.
    HttpReply dashboardEstimatedDbSize(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET|POST "/FRONTEND/DASHBOARD/EVENTS_PER_EXECUTABLE" and ".../EVENTS_PER_EXECUTABLE_PER_INSTANCE", body
    // {"refresh"}: {"data": [{"min", "max", "value"}]}; 404 without the dashboard feature.
    HttpReply dashboardEventsPerExecutable(const HttpRequest& request, HttpRequestBodyView body,
                                           const jwt::Token& token);
    HttpReply dashboardEventsPerExecutablePerInstance(const HttpRequest& request, HttpRequestBodyView body,
                                                      const jwt::Token& token);

    // GET|POST "/FRONTEND/DASHBOARD/COMPUTERS/RECEIVEDEVENTS", the group selection: {"entities"}; 403 for a
    // group the user may not see.
    HttpReply dashboardComputersPercentageByReceivedEvents(const HttpRequest& request, HttpRequestBodyView body,
                                                           const jwt::Token& token);

    // GET|POST "/FRONTEND/DASHBOARD/ALARMS2", the group selection and "resolved_bytime_timerange": {"results"}
    // over the computers below the group that the user may see; 400 without a body.
    HttpReply dashboardResolvedUnresolvedAlarms(const HttpRequest& request, HttpRequestBodyView body,
                                                const jwt::Token& token);

    // GET|POST "/FRONTEND/DASHBOARD/EXECUTABLES/POPULARITY", the group selection: {"results": [{"networkPopularity",
    // "repunetPopularity", "count"}]}; 400 without a body, 403 for a group the user may not see.
    HttpReply dashboardModulesPopularity(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET "/FRONTEND/WAIT_FOR_REPUNET": 200 once no module awaits its cloud reputation, 500 after 60 s.
    HttpReply waitForRepunet(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
    const Collaborators m_collaborators;
};

}  // namespace web
