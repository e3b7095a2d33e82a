// The public incident routes: one incident, the incident list and the edit of an incident, served by the
// console's incidents handler; and what the incident object, comment and graph routes share: the incident
// the path names and the caller's access to it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/filters/FilterParsers.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/serialization/JsonSerializer.h"
#include "db/access/IDataAccess.h"
#include "db/access/Incident.h"
#include "db/groups/IGroupsManager.h"
#include "web/access/AccessChecker.h"
#include "web/api/QueryParameters.h"
#include "web/api/RequestTemplates.h"
#include "web/handlers/HandlerCapabilityDataAccess.h"
#include "web/handlers/IncidentsHandler.h"
#include "web/http/HttpError.h"
#include "web/publicapi/MemberShaping.h"
#include "web/publicapi/PublicApiHandler.h"
#include "web/publicapi/PublicBody.h"
#include "web/publicapi/PublicGridRequest.h"
#include "web/serialization/IncidentWriters.h"

namespace web
{

namespace public_incidents_detail
{

// The separator the incident's tag names are joined with in "tags".
constexpr std::string_view kTagSeparator = "&#1;";

constexpr api_helper::NamePair kListNames[] = {{"entities", "incidents"}, {"totalCount", "count"}};

// The incident list's fields that this server stores; the triage and closure times, devices, MITRE
// techniques, time to create and type are not kept here and cannot be asked for.
const std::string kListFields[] = {"id",     "name",       "description", "severity",
                                   "status", "createTime", "authorName",  "assigneeName"};
const std::string kListExtraFields[] = {"detectionsCount", "recommendedActions", "statusReason"};

// The grid request of the incident list: open incidents (status other than deleted) matching "$filter".
std::string incidentsGridRequest(const HttpRequest& request)
{
    std::string query;
    request.getParameter(query, "QUERY");
    const api_helper::QueryParameters parameters = api_helper::parseQueryParameters(query);
    const std::string text =
        parameters.filter ? fmt::format("status NE {} AND {}", 5, *parameters.filter) : fmt::format("status NE {}", 5);
    const std::string tree = api_helper::translateFilter(
        text, [](std::string_view upper) { return filter_parsers::parseIncidentsFilter(upper); });
    return api_helper::buildGridRequestJson(parameters, tree, kListFields, kListExtraFields);
}

}  // namespace public_incidents_detail

std::int32_t PublicApiHandler::resolveIncidentReference(const HttpRequest& request) const
{
    // Incidents are kept in this server's database and named by their database id.
    std::int32_t id = 0;
    if (!request.getUriArgument(id, "INCIDENT_ID"))
        throw HttpError(400);
    return id;
}

int PublicApiHandler::checkIncidentAccess(da::IDataAccess& data, std::int32_t incidentId, const jwt::Token& token,
                                          std::span<const taliso::AccessRight> rights) const
{
    da::Incident incident;
    if (!data.getIncident(incidentId, &incident))
        return 404;
    int group = -1;
    if (!data.getObjectAccessGroup(incidentId, DatabaseObjectType::Incident, group))
        return 500;
    const AccessChecker checker = m_services.access.checkerFor(token.getUserUuid());
    // Seeing the incident's group comes first; the rights a change needs come on top of it.
    if (!checker.canAccessObject(m_services.access.groups.findById(group)))
        return 403;
    if (!rights.empty() && !checker.hasAllRightsOnGroup(group, rights))
        return 403;
    return 200;
}

HttpReply PublicApiHandler::getIncident(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token) const
{
    countCall("getIncident");
    const auto data = m_services.data.createDataAccess(token);
    // 404 for an unknown incident, 403 for one outside the caller's groups.
    const LoadedIncident loaded = m_services.incidents->loadIncident(request, token, *data);
    utils::JsonSerializer json(true, "");
    json.beginObject();
    json.writeName("id");
    json.writeNumber(loaded.id);
    serializeIncident(json, loaded.incident, false, public_incidents_detail::kTagSeparator);
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply PublicApiHandler::getIncidents(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token) const
{
    countCall("getIncidents");
    const std::string grid = public_incidents_detail::incidentsGridRequest(request);
    HttpReply reply = m_services.incidents->incidents(request, HttpRequestBodyView{grid.data(), grid.size()}, token);
    if (reply.status != 200)
        return HttpReply::stockReply(reply.status);
    utils::JsonValuePtr document = api_helper::parseBodyJson(reply.joinedContent());
    if (!document || !document->isObject())
        return HttpReply::stockReply(500);
    api_helper::renameMembers(document, public_incidents_detail::kListNames, {});
    reply.content = {utils::JsonValue::writeShared(document)};
    reply.setContentLength();
    return reply;
}

HttpReply PublicApiHandler::editIncident(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                         AuditHandler::AuditHelper& audit) const
{
    countCall("editIncident");
    // The console's edit checks the incident-write right on the incident's group and brings the incident
    // synchronisation forward after a change.
    const HttpReply reply = m_services.incidents->editIncident(request, body, token, audit);
    if (reply.status != 200)
        return reply;
    return getIncident(request, {}, token);
}

}  // namespace web
