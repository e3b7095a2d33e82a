#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/json/JsonValue.h"
#include "common/vocabulary/incidents/IncidentVocabulary.h"
#include "db/access/Incident.h"
#include "db/access/IncidentRelatedObject.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/handlers/IncidentsHandlerServices.h"
#include "web/handlers/TimingSample.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace utils
{
class ISerializer;
}

namespace da
{
class IAlarmDetailsData;
class IComputersData;
class IConsoleUsersData;
class IHashBlockingData;
class IIncidentGraphData;
class IIncidentsData;
class IObjectAccessGroupsData;
class IProcessesData;
}  // namespace da

namespace events
{
struct IncidentGraphAreas;
}  // namespace events
namespace web
{

// An incident as a route read it, with its database id (-1 for a cloud incident this database does not link).
struct LoadedIncident
{
    std::int32_t id = -1;
    da::Incident incident;
    // Set for an incident the cloud service keeps: its UUID and tenant, and the version of its objects.
    std::optional<boost::uuids::uuid> cloudUuid;
    std::optional<boost::uuids::uuid> tenantUuid;
    std::int32_t objectsVersion = 0;
    // The cloud incident's objects that this database holds, in the service's order. Absent for an incident
    // kept here, whose objects its local graph lists.
    std::optional<std::vector<da::IncidentRelatedObject>> objects;
};

// Which incident a route works on: its database id, and its cloud UUID (nil for an incident kept here).
struct IncidentIdentity
{
    std::int32_t id = -1;
    boost::uuids::uuid cloudUuid{};
};

// One object a new incident, or an incident being extended, refers to.
struct IncidentRelation
{
    std::int64_t objectId = 0;
    ah::DatabaseObjectType objectType = ah::DatabaseObjectType::Unknown;
    bool isDetection = false;
    bool withOccurrences = true;
};

// The data-access areas the lists of an incident's computers, modules, processes and detections read.
struct IncidentRelatedData
{
    da::IIncidentsData& incidents;
    da::IComputersData& computers;
    da::IHashBlockingData& modules;
    da::IProcessesData& processes;
    da::IAlarmDetailsData& alarms;
};

// What parseNewIncidentRequest reads from the console's new-incident body.
struct NewIncidentRequest
{
    std::string name;
    std::string description;
    incidents::IncidentSeverity severity = incidents::IncidentSeverity::Low;
    boost::uuids::uuid assignee{};
    boost::uuids::uuid author{};
    std::vector<IncidentRelation> relations;
    std::vector<std::string> tags;
    bool staffFlag = false;
    std::int32_t accessGroupId = 0;
};

// The REST handler behind every web-console route on incidents. One implementation keeps incidents in this
// database; the routes whose logic does not depend on where incidents live are served here, through the
// virtual operations. One shared instance serves every route on many threads; it keeps no state between
// requests.
class IncidentsHandler
{
public:
    // The areas of the routes served here and of the related-object lists.
    using Data = HandlerData<da::IAlarmDetailsData, da::IComputersData, da::IConsoleUsersData, da::IHashBlockingData,
                             da::IIncidentsData, da::IObjectAccessGroupsData, da::IProcessesData>;

    IncidentsHandler(IncidentsHandlerServices services, Data data);
    virtual ~IncidentsHandler();
    IncidentsHandler(const IncidentsHandler&) = delete;
    IncidentsHandler& operator=(const IncidentsHandler&) = delete;

    // Routes that the storage decides.
    // GET|POST "/FRONTEND/INCIDENTS/(\d+)" (capture PAGE): a page of the incident list.
    virtual HttpReply incidents(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) = 0;
    // POST "/FRONTEND/INCIDENT/NEW": {"id"} of the new incident, which becomes the caller's current one.
    virtual HttpReply newIncident(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                  AuditHandler::AuditHelper& audit) = 0;
    // PUT "/FRONTEND/INCIDENT/([\da-f\-]+)" (capture INCIDENT_ID).
    virtual HttpReply editIncident(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                   AuditHandler::AuditHelper& audit) = 0;
    // POST "/FRONTEND/INCIDENTS/ASSIGNEE/([\w-]+)" (capture UUID).
    virtual HttpReply incidentsAssignee(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                        AuditHandler::AuditHelper& audit) = 0;
    // POST "/FRONTEND/INCIDENTS/([\da-f\-]+)/OBJECTS" (capture INCIDENT_ID), body {"relations",
    // "withoutOccurrences"}: links the objects and the edges they take part in.
    virtual HttpReply incidentObjects(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                      AuditHandler::AuditHelper& audit) = 0;
    // GET "/FRONTEND/INCIDENTS/([\da-f\-]+)/OBJECTS" (capture INCIDENT_ID).
    virtual HttpReply getIncidentObjects(const HttpRequest& request, HttpRequestBodyView body,
                                         const jwt::Token& token) = 0;
    // DELETE "/FRONTEND/INCIDENTS/([\da-f\-]+)/OBJECTS" (capture INCIDENT_ID), body {"objectType", grid
    // selection}: {"affectedRows"}.
    virtual HttpReply removeIncidentObjects(const HttpRequest& request, HttpRequestBodyView body,
                                            const jwt::Token& token, AuditHandler::AuditHelper& audit) = 0;
    // GET "/FRONTEND/INCIDENTS/([\da-f\-]+)/GRAPH": {"graph", "graphHash"}.
    virtual HttpReply getIncidentGraph(const HttpRequest& request, HttpRequestBodyView body,
                                       const jwt::Token& token) = 0;
    // PUT and GET "/FRONTEND/INCIDENTS/([\da-f\-]+)/GRAPHBLOB/([\w-]+)" (captures INCIDENT_ID, GRAPH_HASH).
    virtual HttpReply putIncidentGraphBlob(const HttpRequest& request, HttpRequestBodyView body,
                                           const jwt::Token& token) = 0;
    virtual HttpReply getIncidentGraphBlob(const HttpRequest& request, HttpRequestBodyView body,
                                           const jwt::Token& token) = 0;
    // POST "/FRONTEND/INCIDENTS/ACCESS_GROUP".
    virtual HttpReply updateIncidentsAccessGroup(const HttpRequest& request, HttpRequestBodyView body,
                                                 const jwt::Token& token, AuditHandler::AuditHelper& audit) = 0;
    // GET|POST "/FRONTEND/DASHBOARD/INCIDENTS/COUNTBY": the count-by tile of the dashboard.
    virtual HttpReply dashboardIncidentsCountBy(const HttpRequest& request, HttpRequestBodyView body,
                                                const jwt::Token& token) = 0;
    // POST "/FRONTEND/DASHBOARD/INCIDENTS/BYAUTHOR", body {"resultsLimit", group selection}:
    // [{"name", "count", "uuid"}] over the groups of the selection the caller sees computers in.
    virtual HttpReply dashboardIncidentCountByAuthor(const HttpRequest& request, HttpRequestBodyView body,
                                                     const jwt::Token& token) = 0;
    // POST "/FRONTEND/DASHBOARD/INCIDENTS/TIMELINE", body {group selection}: [{"count", "day"}], 30 days.
    virtual HttpReply dashboardIncidentsTimeline(const HttpRequest& request, HttpRequestBodyView body,
                                                 const jwt::Token& token) = 0;

    // The incident the route names, or the caller's current one where it names none. HttpError 404 when it
    // does not exist, 403 when the caller may not see its access group.
    virtual LoadedIncident loadIncident(const HttpRequest& request, const jwt::Token& token,
                                        da::IIncidentsData& data) = 0;
    // The INCIDENT_ID capture; HttpError 400 when it is missing or no number.
    virtual std::int32_t getIncidentDbId(const HttpRequest& request, da::IIncidentsData& data,
                                         const jwt::Token& token) = 0;
    virtual IncidentIdentity getIncidentIdentity(const HttpRequest& request, da::IIncidentsData& data,
                                                 const jwt::Token& token) = 0;

    // Routes served the same way wherever incidents live.
    // POST "/FRONTEND/INCIDENTS/STATUS/(\d+)(?:/REASON/(\d+))?" (captures STATUS, STATUSREASON).
    HttpReply incidentsStatus(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                              AuditHandler::AuditHelper& audit);
    // POST "/FRONTEND/INCIDENT/CURRENT/([\da-f\-]+)" (capture INCIDENT_ID).
    HttpReply markCurrentIncident(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/INCIDENT/([\da-f\-]+)" and POST "/FRONTEND/INCIDENT/CURRENT": the incident object; with
    // "returnRelatedObjects" {"incident", "relatedObjects": {"computers", "modules", "processes", "detections"}},
    // each list at most "limit" (default 2) long.
    HttpReply getIncident(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // The reply of getIncident for an incident already read.
    HttpReply incidentReply(const LoadedIncident& loaded, const IncidentRelatedData& data,
                            HttpRequestBodyView body) const;
    // The reply of the computers, modules or processes route (type Computer, Executable or Process) for an
    // incident already read.
    HttpReply relatedObjectsReply(const LoadedIncident& loaded, const IncidentRelatedData& data,
                                  ah::DatabaseObjectType type) const;
    // GET "/FRONTEND/INCIDENT/([\da-f\-]+)/COMPUTERS", ".../MODULES" and ".../PROCESSES": {"computers": [...]},
    // {"modules": [...]} or {"processes": [...]}, every object of that kind; 500 when one cannot be read.
    HttpReply getIncidentComputers(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply getIncidentModules(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply getIncidentProcesses(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/WEB-CONSOLE-USERS": [{"uuid", "name", "userSystemClass"}], the system users of one
    // virtual user listed once as that user, where the first of them stood.
    HttpReply webConsoleUsers(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // Shared by the implementations.
    // The relations of a body: nothing when an object type is outside 0 to 26. utils::JsonParserError for
    // a missing "relations", "objectType" or "objectIds".
    static std::optional<std::vector<IncidentRelation>> parseIncidentRelations(const utils::JsonValuePtr& body);
    // Nothing when absent or no integer; HttpError 400 for an integer that is no status (reason).
    static std::optional<incidents::IncidentStatus> parseIncidentStatus(const utils::JsonValuePtr& body);
    static std::optional<incidents::IncidentStatusReason> parseIncidentStatusReason(const utils::JsonValuePtr& body);
    // False for a severity outside 0 to 2; the other members are filled when present.
    static bool parseIncidentEdit(const utils::JsonValuePtr& body, std::optional<std::string>* name,
                                  std::optional<std::string>* description, std::optional<boost::uuids::uuid>* author,
                                  std::optional<incidents::IncidentSeverity>* severity);
    // HttpError 400 for a bad severity or relations, a tag with a comma; 403 without the rights;
    // utils::JsonParserError for missing members.
    NewIncidentRequest parseNewIncidentRequest(HttpRequestBodyView body, const jwt::Token& token) const;
    // Stores the incident with its tags and objects as one unit; its id. HttpError 500 when it fails.
    std::int32_t createIncident(const NewIncidentRequest& request, da::IIncidentsData& data,
                                const events::IncidentGraphAreas& graph, audit_log::IAuditContext* audit) const;
    // The severity the related detections that can be read call for (the highest score decides); nothing
    // when there is none.
    static std::optional<incidents::IncidentSeverity>
    severityFromDetections(const std::vector<IncidentRelation>& relations, da::IIncidentGraphData& data);
    // Whether the chat assistant is offered: eligible and created within Server.MaxIncidentAgeForChatbot.
    bool isChatbotSupported(const std::tm& creationTime, bool eligible) const;

protected:
    // The status change of the incidents the body selects, status and reason already checked.
    virtual HttpReply incidentsStatusImpl(const utils::JsonValuePtr& body, incidents::IncidentStatus status,
                                          std::optional<incidents::IncidentStatusReason> reason,
                                          const boost::uuids::uuid& assignee, const std::optional<std::string>& comment,
                                          const jwt::Token& token, AuditHandler::AuditHelper& audit) = 0;

    std::optional<TimingSample> startTiming(std::string name) const;
    // The incident's access group: 500 when it cannot be read, 400 when it has none, 403 when the caller
    // lacks the rights there (may not see it without rights); 0 when the caller may go on.
    int checkIncidentGroup(da::IObjectAccessGroupsData& data, std::int32_t incidentId, const jwt::Token& token,
                           std::span<const taliso::AccessRight> rights) const;
    void requestSync() const;
    // The groups of the body's group selection in which the caller sees computers.
    std::vector<std::int32_t> accessibleGroupsOfSelection(const utils::JsonValuePtr& body,
                                                          const jwt::Token& token) const;

    // The related objects of one kind as the member "computers", "modules", "processes" or "detections" of the
    // object the caller opened, at most limit of them when one is given. False as soon as one cannot be read.
    bool writeRelatedComputers(const LoadedIncident& incident, const IncidentRelatedData& data,
                               utils::ISerializer& json, std::optional<std::int32_t> limit) const;
    bool writeRelatedModules(const LoadedIncident& incident, const IncidentRelatedData& data, utils::ISerializer& json,
                             std::optional<std::int32_t> limit) const;
    bool writeRelatedProcesses(const LoadedIncident& incident, const IncidentRelatedData& data,
                               utils::ISerializer& json, std::optional<std::int32_t> limit) const;
    bool writeRelatedDetections(const LoadedIncident& incident, const IncidentRelatedData& data,
                                utils::ISerializer& json, std::optional<std::int32_t> limit) const;

    const IncidentsHandlerServices& services() const noexcept { return m_services; }

private:
    IncidentsHandlerServices m_services;
    Data m_data;
};

}  // namespace web
