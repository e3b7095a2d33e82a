#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/json/JsonValue.h"
#include "common/localization/Language.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/groups/INode.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/handlers/IncidentsHandlerServices.h"
#include "web/handlers/TimingSample.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace da
{
class IAlarmDashboardsData;
class IAlarmDetailsData;
class IAlarmLookupsData;
class IAlarmObjectsData;
class IAlarmRecordsData;
class IComputersData;
class IConfigurationData;
class IConsoleSyncData;
class IConsoleUsersData;
class IHashBlockingData;
class IIncidentContextData;
class IIncidentGraphData;
class IIncidentsData;
class IModuleInformationData;
class IObjectAccessGroupsData;
class IObjectTagsData;
class IProcessesData;
struct IncidentRelatedObject;
}  // namespace da

namespace groups
{
class IGroupsManager;
}  // namespace groups

namespace kelvo_incidents
{
class IIncidentManagementApi;
class IncidentFilterList;
struct IncidentDetail;
struct IncidentId;
struct IncidentSummary;
struct RelatedObjectSources;
}  // namespace kelvo_incidents

namespace microservice_api
{
class OperationContext;
}  // namespace microservice_api

namespace utils
{
class ITimeSource;
class JsonSerializer;
}  // namespace utils

namespace web
{

class IConsoleUserNameSource;
class IncidentsHandler;
struct IncidentRelation;
struct LoadedIncident;

// The web console's incident routes answered by the cloud incident service: the list, one incident with its
// objects and graph, the changes, and the dashboard tiles. One shared instance serves the routes on many threads;
// it keeps no state between requests. On the routes of one incident, one the service does not have answers 404;
// another failed service call reaches the route layer (500).
class KelvoIncidentsHandler
{
public:
    // The areas of its own reads and those of the local handler it keeps the linked incidents with.
    using Data =
        HandlerData<da::IAlarmDashboardsData, da::IAlarmDetailsData, da::IAlarmLookupsData, da::IAlarmObjectsData,
                    da::IAlarmRecordsData, da::IComputersData, da::IConfigurationData, da::IConsoleSyncData,
                    da::IConsoleUsersData, da::IHashBlockingData, da::IIncidentContextData, da::IIncidentGraphData,
                    da::IIncidentsData, da::IModuleInformationData, da::IObjectAccessGroupsData, da::IObjectTagsData,
                    da::IProcessesData>;

    // userNames may be null (no console to name users); languages gives the console language of a token's
    // user for the errors it reads (English when empty).
    KelvoIncidentsHandler(IncidentsHandlerServices services, Data data,
                          std::shared_ptr<const kelvo_incidents::IIncidentManagementApi> incidents,
                          IConsoleUserNameSource* userNames, const utils::ITimeSource& time,
                          std::function<std::int32_t(const jwt::Token&)> languages = {});

    // GET|POST "/FRONTEND/INCIDENTS/(\d+)" (capture PAGE, not read), body {"pageSize"|"top", "pageToken",
    // "sortOrders", "localFilters", group selection, "requiredFields"}: one page of the service's list,
    // {"nextPageToken", "totalCount", "isTotalCountReal", "totalTime", "entities"}. 404 when the details an
    // asked-for column needs are missing; 500 for a filter time that cannot be read.
    HttpReply incidents(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // POST "/FRONTEND/INCIDENT/NEW": the incident is made in the service with its objects' context, then here
    // linked to it as the caller's current one; {"id"} names the cloud incident. 400 {"message"} when it
    // cannot be made (objects of two tenants among them).
    HttpReply newIncident(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                          AuditHandler::AuditHelper& audit);
    // PUT "/FRONTEND/INCIDENT/([\da-f\-]+)" (capture INCIDENT_ID), body {"name", "description", "severity",
    // "author", "status", "statusReason", "assigneeUuid", "tags": {"added", "removed"}}, each optional. Everything
    // is checked before anything is sent; 400 (localised) for a closed incident.
    HttpReply editIncident(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                           AuditHandler::AuditHelper& audit);

    // POST "/FRONTEND/INCIDENTS/STATUS/(\d+)(?:/REASON/(\d+))?" (captures STATUS, STATUSREASON), body {"selection":
    // [{"uniqueIds", "selectAll"}], list keys, "assignee", "comment"}: with "selectAll" the listed page but the
    // named ones. 400 for a bad status or reason, an empty selection or a closed incident (localised).
    HttpReply incidentsStatus(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                              AuditHandler::AuditHelper& audit);
    // POST "/FRONTEND/INCIDENTS/ASSIGNEE/([\w-]+)" (capture UUID): the named incidents, and with "selectAll" the
    // listed page too, go to that user one by one; 500 when any of them could not, 400 (localised) at the first
    // closed one.
    HttpReply incidentsAssignee(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                AuditHandler::AuditHelper& audit);
    // POST "/FRONTEND/INCIDENTS/ACCESS_GROUP": the service keeps an incident in its tenant; 501.
    HttpReply updateIncidentsAccessGroup(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                         AuditHandler::AuditHelper& audit);

    // The routes of one incident, named by INCIDENT_ID: a local incident's id, the incident's text as the list
    // writes it, or, when the capture names neither, the caller's current incident. 404 when the local id has no
    // cloud incident or there is no current one.
    // POST "/FRONTEND/INCIDENTS/([\da-f\-]+)/OBJECTS", body {"relations", "withoutOccurrences"}: the objects go to
    // the service with their context, and to the local incident's graph when the incident has one. 400 for no
    // relations, objects of another tenant or a closed incident.
    HttpReply incidentObjects(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                              AuditHandler::AuditHelper& audit);
    // DELETE "/FRONTEND/INCIDENTS/([\da-f\-]+)/OBJECTS", body {"objectType", "selection"}: {"affectedRows"}.
    HttpReply removeIncidentObjects(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                    AuditHandler::AuditHelper& audit);
    // The incident INCIDENT_ID names as the service holds it, in the form of an incident kept here: the local id
    // (-1 when this database has none), the names of its author and assignee, its object counts and tags, and its
    // tenant's group. HttpError 404 when neither the capture nor the service names an incident. Reads in the
    // token user's language.
    LoadedIncident loadIncident(const HttpRequest& request, const jwt::Token& token) const;
    // POST "/FRONTEND/INCIDENT/([\da-f\-]+)" and POST "/FRONTEND/INCIDENT/CURRENT": the incident object of
    // loadIncident, "id" its UUID text when this database does not link it; with "returnRelatedObjects" its
    // objects this database holds, each kind at most "limit" (default 2) long.
    HttpReply getIncident(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/INCIDENT/([\da-f\-]+)/COMPUTERS", ".../MODULES" and ".../PROCESSES": every object of that
    // kind the cloud incident holds and this database knows.
    HttpReply getIncidentComputers(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply getIncidentModules(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply getIncidentProcesses(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/INCIDENT/CURRENT/([\da-f\-]+)": the linked local incident becomes the caller's current
    // one; 204 for an incident only the service has, 404 for one nobody has, 403 without the right to change
    // its status.
    HttpReply markCurrentIncident(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // The incident with its tenant, asked of the service when the identifier names none or the nil one; nothing
    // when the service has no such incident.
    std::optional<kelvo_incidents::IncidentId>
    tenantOfIncident(const kelvo_incidents::IncidentId& id, const microservice_api::OperationContext& context) const;
    // The group of the node or of its nearest ancestor that a tenant holds; null when there is none.
    static groups::INodePtr tenantGroupOf(groups::INodePtr node);
    // The group of the tree that the tenant holds; null when there is none.
    static groups::INodePtr groupOfTenant(groups::IGroupsManager& tree, const boost::uuids::uuid& tenant);
    // GET "/FRONTEND/INCIDENTS/([\da-f\-]+)/OBJECTS": the objects of the incident this database holds.
    HttpReply getIncidentObjects(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/INCIDENTS/([\da-f\-]+)/GRAPH": {"graph", "graphHash"} of those objects, stored nowhere.
    HttpReply getIncidentGraph(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // PUT and GET "/FRONTEND/INCIDENTS/([\da-f\-]+)/GRAPHBLOB/([\w-]+)" (captures INCIDENT_ID, GRAPH_HASH): the
    // console's layout, kept with the local incident; 204 for an incident the service has and this database not.
    HttpReply putIncidentGraphBlob(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply getIncidentGraphBlob(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET|POST "/FRONTEND/DASHBOARD/INCIDENTS/COUNTBY", body {"localFilters", "grouping": {"groupField"}}:
    // {"totalCount", "isTotalCountReal", "totalTime", "entities": [{"severity"|"status", "count"}]}.
    // std::invalid_argument for a grouping other than "severity" and "status".
    HttpReply dashboardIncidentsCountBy(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/DASHBOARD/INCIDENTS/BYAUTHOR", body {"localFilters"}: [{"name", "count", "uuid"}], the
    // authors that are no user folded into one last entry.
    HttpReply dashboardIncidentCountByAuthor(const HttpRequest& request, HttpRequestBodyView body,
                                             const jwt::Token& token);
    // POST "/FRONTEND/DASHBOARD/INCIDENTS/TIMELINE": [{"count", "day"}], the 30 UTC days up to today.
    HttpReply dashboardIncidentsTimeline(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

private:
    std::optional<TimingSample> startTiming(const std::string& name) const;
    // The console's filters of a list body with its group scope as the tenant filter.
    kelvo_incidents::IncidentFilterList listFilters(const utils::JsonValuePtr& document) const;
    // The incidents of "selection.0": the named ones, and with "selectAll" those of the listed page (but the
    // named ones when selectAllExcludes). Nothing, and failure set, when the body or the service fails.
    std::optional<std::vector<kelvo_incidents::IncidentId>> selectIncidents(const utils::JsonValuePtr& document,
                                                                            const jwt::Token& token,
                                                                            bool selectAllExcludes,
                                                                            HttpReply& failure) const;
    // The cloud incident INCIDENT_ID names (HttpError 404 when there is none).
    kelvo_incidents::IncidentId resolveIncidentId(const HttpRequest& request, da::IIncidentsData& data,
                                                  const jwt::Token& token) const;
    HttpReply relatedObjectsOfIncident(const HttpRequest& request, const jwt::Token& token,
                                       ah::DatabaseObjectType type) const;
    // The local incident of INCIDENT_ID: HttpError 400 for a text that names none, 204 when only the service
    // has it, 404 when nobody has it.
    std::int32_t findIncidentDbId(const HttpRequest& request, da::IIncidentsData& data, const jwt::Token& token) const;
    // The local incident of the blob routes, once the caller may see it (with the rights, when any).
    std::int32_t blobIncident(const HttpRequest& request, da::IIncidentsData& data, da::IObjectAccessGroupsData& groups,
                              const jwt::Token& token, bool write) const;
    // The areas one incident is read with: its local link, its users' names and its objects here.
    struct IncidentReadData
    {
        da::IIncidentsData& incidents;
        std::shared_ptr<da::IConsoleSyncData> users;
        const kelvo_incidents::RelatedObjectSources& objects;
    };
    LoadedIncident readIncident(const HttpRequest& request, const jwt::Token& token,
                                const IncidentReadData& data) const;
    // The objects the service holds for the incident, as this database knows them; HttpError 404 when the
    // service has no such incident.
    std::vector<da::IncidentRelatedObject> cloudObjects(const kelvo_incidents::IncidentId& id,
                                                        const kelvo_incidents::RelatedObjectSources& data,
                                                        const jwt::Token& token) const;
    // The incident with its tenant, asked of the service when the identifier names none or the nil one; nothing
    // when the service has no such incident.
    // The tenant the objects' groups belong to, nothing when none of them is in a tenant;
    // HttpErrorTenantMissMatch when they belong to two, or when an executable was not seen in the group of that
    // tenant (of tenantGroupId when none); HttpError 400 when an object's group cannot be read.
    std::optional<boost::uuids::uuid> checkObjectsTenant(const std::vector<IncidentRelation>& objects,
                                                         std::int32_t tenantGroupId,
                                                         da::IObjectAccessGroupsData& groups,
                                                         da::IIncidentContextData& modules,
                                                         Localization::Language language) const;
    Localization::Language languageOf(const jwt::Token& token) const;
    bool isStaff(const jwt::Token& token) const;
    void requestSync() const;
    // The optional columns of one listed incident that the request asked for.
    void writeRequiredColumns(utils::JsonSerializer& json, const std::set<std::string>& required,
                              const kelvo_incidents::IncidentSummary& item,
                              const kelvo_incidents::IncidentDetail& details, da::IIncidentContextData& context,
                              da::IAlarmLookupsData& alarms) const;

    IncidentsHandlerServices m_services;
    Data m_data;
    // The new-incident request and the local incident that links to the cloud one are read and stored as for an
    // incident kept here.
    std::shared_ptr<IncidentsHandler> m_local;
    std::shared_ptr<const kelvo_incidents::IIncidentManagementApi> m_incidents;
    IConsoleUserNameSource* m_userNames;
    const utils::ITimeSource& m_time;
    std::function<std::int32_t(const jwt::Token&)> m_languages;
    // Server.SkipIncidentsBeforeDbCreate: the list leaves out incidents older than this database.
    bool m_skipIncidentsBeforeDbCreate;
};

}  // namespace web
