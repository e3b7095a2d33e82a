#pragma once

#include <functional>
#include <memory>

#include "web/api/ServerPublicAddress.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerData.h"

class IReporting;
namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils
namespace rules
{
class ITargetsForRulesAndExclusionsHandler;
}
namespace control_channel
{
class IRulesEvaluationDataChangeHandler;
}
namespace telemetry
{
class ITelemetryClient;
}

namespace kelvo_incidents
{
class IIncidentManagementApi;
}  // namespace kelvo_incidents

namespace events
{
class IStoredEventsSource;
}  // namespace events

namespace da
{
class IAlarmDashboardsData;
class IAlarmDetailsData;
class IAlarmFloodData;
class IAlarmLookupsData;
class IAlarmObjectsData;
class IAlarmRecordsData;
class IComputersData;
class IConsoleExclusionsData;
class IConsoleRulesData;
class IConsoleSyncData;
class IGroupsData;
class IHashBlockingData;
class IIncidentContextData;
class IIncidentGraphData;
class IIncidentsData;
class IModuleInformationData;
class IObjectAccessGroupsData;
class IProcessTreesData;
class IProcessesData;
class IRulesEditingData;
class IStoredRulesData;
}  // namespace da

namespace web
{

class CommentsHandler;
class FrontendRouteFamilies;
class IncidentsHandler;
class KelvoIncidentsHandler;
class LoginHandler;
class RequestAuthHandler;
class RulesAndExclusionsHandler;

// What the public API's handler works with. It reshapes the console's own handlers' replies, so most of
// its work is done by them; the rest is the data access of its own look-ups and the groups for targets.
// Everything is borrowed from the application and outlives the handler.
struct PublicApiHandlerServices
{
    // The areas of the public routes' own look-ups and changes, route family by route family.
    using Data = HandlerData<da::IAlarmDashboardsData, da::IAlarmDetailsData, da::IAlarmFloodData,
                             da::IAlarmLookupsData, da::IAlarmObjectsData, da::IAlarmRecordsData, da::IComputersData,
                             da::IConsoleExclusionsData, da::IConsoleRulesData, da::IConsoleSyncData, da::IGroupsData,
                             da::IHashBlockingData, da::IIncidentContextData, da::IIncidentGraphData,
                             da::IIncidentsData, da::IModuleInformationData, da::IObjectAccessGroupsData,
                             da::IProcessTreesData, da::IProcessesData, da::IRulesEditingData, da::IStoredRulesData>;

    IReporting& reporting;
    const utils::ConfigurationManager& configuration;
    // The wall clock of the incidents' automatic closing and of the objects and graph changes added to them.
    utils::ITimeSource& time;
    // One data-access object per step, on the calling thread's connection.
    Data data;
    // The groups tree, the users' rights on its groups and their home groups.
    HandlerAccessContext access;
    // Detections, executables, modules, processes, computers and response actions.
    std::shared_ptr<FrontendRouteFamilies> frontend;
    // Rules and exclusions.
    std::shared_ptr<RulesAndExclusionsHandler> rules;
    // Incidents and their objects.
    std::shared_ptr<IncidentsHandler> incidents;
    // The console's login, which the public login route reuses; null leaves that route answering 503.
    LoginHandler* login = nullptr;
    // The login gate, which refreshes the session token of a bearer login; may be null.
    RequestAuthHandler* gate = nullptr;
    // Where created objects are found again ("Location").
    api_helper::ServerPublicAddress publicAddress{};
    // The usage counters of the routes; may be null.
    telemetry::ITelemetryClient* telemetry = nullptr;
    // The incidents' comments.
    std::shared_ptr<CommentsHandler> comments{};
    // The targets of rule families as the engine applies them; none where the server evaluates no events.
    rules::ITargetsForRulesAndExclusionsHandler* ruleTargets = nullptr;
    // Told when rules change, so that each agent fetches them at its next poll; may be null.
    control_channel::IRulesEvaluationDataChangeHandler* agents = nullptr;
    // The stored events, which tell the objects of a rule's detection when one joins an incident; may be null
    // (such a detection then cannot be added).
    events::IStoredEventsSource* storedEvents = nullptr;
    // Whether the token is a staff account of the maker (the incidents it creates are marked); may be empty.
    std::function<bool(const jwt::Token&)> isStaffAccount{};
    // Brings the next incident synchronisation forward after incidents changed; may be empty.
    std::function<void()> requestIncidentSync{};
    // With it enabled, a new incident is made in the cloud incident service too and linked here, one incident
    // carries the tags the service assigned to it, and the comments of an incident are those of the cloud
    // incident linked to it; may be null.
    std::shared_ptr<const kelvo_incidents::IIncidentManagementApi> incidentApi{};
    // Set while the cloud incident service keeps the incidents: one incident, the list and the edit are the
    // service's, read and changed through the console's cloud handler; null otherwise.
    std::shared_ptr<KelvoIncidentsHandler> cloudIncidents{};
};

}  // namespace web
