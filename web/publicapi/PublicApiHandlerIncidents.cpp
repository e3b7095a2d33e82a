// The public incident routes: a new incident, made in the cloud incident service too while that service keeps
// the incidents; one incident, the incident list and the edit of an incident, served by the console's incidents
// handler; and what the incident object, comment and graph routes share: the incident the path names and the
// caller's access to it.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>

#include "cloud/incidents/IIncidentManagementApi.h"
#include "cloud/incidents/IncidentFilterList.h"
#include "cloud/microservices/OperationContext.h"
#include "common/errors/Bug.h"
#include "common/errors/DomainError.h"
#include "common/errors/LogCaught.h"
#include "common/filters/FilterParsers.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "common/utils/Ticks.h"
#include "common/utils/UuidText.h"
#include "db/SQLException.h"
#include "db/access/AuditActor.h"
#include "db/access/IIncidentContextData.h"
#include "db/access/IIncidentsData.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "db/access/Incident.h"
#include "db/access/NewPublicIncident.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "web/access/AccessChecker.h"
#include "web/api/ApiError.h"
#include "web/api/QueryParameters.h"
#include "web/api/RequestTemplates.h"
#include "web/handlers/CompositeUuid.h"
#include "web/handlers/IncidentRights.h"
#include "web/handlers/IncidentsHandler.h"
#include "web/handlers/KelvoIncidentsHandler.h"
#include "web/http/ErrorReplies.h"
#include "web/microservices/MicroserviceOperationContextFactory.h"
#include "web/publicapi/DerivedObjectUuid.h"
#include "web/publicapi/HomeGroup.h"
#include "web/publicapi/MemberShaping.h"
#include "web/publicapi/PublicApiHandler.h"
#include "web/publicapi/PublicBody.h"
#include "web/publicapi/PublicGridRequest.h"
#include "web/serialization/IncidentWriters.h"
#include "web/serialization/SharedValueWriters.h"

namespace web
{

namespace public_incidents_detail
{

// The separator the incident's tag names are joined with in "tags".
constexpr std::string_view kTagSeparator = "&#1;";

constexpr api_helper::NamePair kListNames[] = {{"entities", "incidents"}, {"totalCount", "count"}};

// The group of a new incident that the body names by its UUID: a group of the tree ("companyUuid"), else the
// company group whose tenant is "tenantUuid". Null when there is none.
groups::INodePtr namedGroup(groups::IGroupsManager& tree, const utils::JsonValuePtr& body)
{
    if (const utils::JsonValuePtr company = body->asObject().find("companyUuid"))
        return tree.findByUuid(utils::parseUuid(company->asString()));
    const boost::uuids::uuid tenant = utils::parseUuid(utils::JsonObject::get(body, "tenantUuid")->asString());
    std::vector<groups::INodePtr> pending{tree.getRoot()};
    while (!pending.empty())
    {
        const groups::INodePtr node = pending.back();
        pending.pop_back();
        if (!node || !node->isGroup())
            continue;
        if (node->getTenantUuid().uuid() == tenant)
            return node;
        for (const auto& [key, child] : node->getChildren())
            pending.push_back(child);
    }
    return nullptr;
}

// An answer that says why in {"message"}.
HttpReply messageReply(int status, std::string_view message)
{
    utils::JsonSerializer json(true, "");
    json.beginObject();
    json.writeName("message");
    json.writeString(message);
    json.endObject();
    return HttpReply::jsonReply(status, json.takeText());
}

// The 400 answer of a creation that failed; the reason follows the fixed text when the caller may see it.
HttpReply newIncidentRefusal(std::string_view reason)
{
    return messageReply(400, reason.empty() ? std::string("Error while inserting new incident")
                                            : fmt::format("Error while inserting new incident: {}", reason));
}

// The cloud incident service's incident made with a script's new incident, in the tenant of the incident's
// group; the service keeps its description, the local row keeps none.
void prepareCloudIncident(da::NewPublicIncident& incident,
                          std::shared_ptr<const kelvo_incidents::IIncidentManagementApi> api,
                          microservice_api::OperationContext context, const boost::uuids::uuid& tenant)
{
    const std::optional<boost::uuids::uuid> assignee =
        incident.assignee.is_nil() ? std::nullopt : std::optional(incident.assignee);
    incident.createInCloud = [api = std::move(api), context = std::move(context), tenant, name = incident.name,
                              description = std::move(incident.description), actions = incident.recommendedActions,
                              assignee, severity = static_cast<int>(incident.severity), type = incident.typeName] {
        return api->create(context, tenant, name, description, actions, assignee, severity, {}, {}, nullptr, {},
                           std::nullopt, type);
    };
    incident.description.clear();
}

// The tags the cloud incident service has assigned to the incident, in place of those its details carry.
void replaceWithAssignedTags(LoadedIncident& loaded, const kelvo_incidents::IIncidentManagementApi& api,
                             const jwt::Token& token)
{
    if (!loaded.cloudUuid || !loaded.tenantUuid || loaded.tenantUuid->is_nil())
        return;
    kelvo_incidents::IncidentFilterList filters = kelvo_incidents::defaultIncidentFilters();
    filters.addTenantFilter(*loaded.tenantUuid);
    const std::map<std::string, int> assigned =
        api.listAssignedTags(web::contextFromToken(token, boost::none),
                             {kelvo_incidents::IncidentId{*loaded.cloudUuid, *loaded.tenantUuid}}, filters.filters, {});
    loaded.incident.tags.clear();
    for (const auto& [name, count] : assigned)
        loaded.incident.tags.push_back(da::LocalizedName{name, std::nullopt});
}

// 100-ns ticks per hour.
constexpr std::int64_t kTicksPerHour = 36'000'000'000;

}  // namespace public_incidents_detail

std::int32_t PublicApiHandler::resolveIncidentReference(const HttpRequest& request) const
{
    // Incidents are kept in this server's database and named by their database id.
    std::int32_t id = 0;
    if (!request.getUriArgument(id, "INCIDENT_ID"))
        throw utils::DomainError(utils::ErrorCode::InvalidInput, "The request names no incident");
    return id;
}

kelvo_incidents::IncidentId PublicApiHandler::resolveCloudIncidentReference(const HttpRequest& request,
                                                                            da::IIncidentsData& data,
                                                                            std::int32_t& localId) const
{
    // The service finds an incident in its tenant: a reference without one takes the tenant it was linked in.
    if (request.getUriArgument(localId, "INCIDENT_ID"))
    {
        const std::optional<kelvo_incidents::IncidentId> linked = data.getIncidentKelvoUuidByDbId(localId);
        if (!linked || linked->uuid.is_nil())
            throw utils::DomainError(utils::ErrorCode::NotFound, "The incident is not linked to the incident service");
        return *linked;
    }
    std::string text;
    if (!request.getParameter(text, "INCIDENT_ID"))
        throw std::runtime_error("Attribute with given name not found");
    const std::optional<CompositeUuid> parsed = tryParseCompositeUuid(utils::toWide(text));
    if (!parsed || parsed->main.is_nil())
        throw utils::DomainError(utils::ErrorCode::InvalidInput, "The incident reference is no incident UUID");
    const std::optional<std::int32_t> local = data.getIncidentDbIdByKelvoUuid(parsed->main);
    if (!local)
        throw utils::DomainError(utils::ErrorCode::InvalidInput, "The incident is not kept in this server");
    localId = *local;
    if (parsed->second)
        return {parsed->main, parsed->second};
    const std::optional<kelvo_incidents::IncidentId> linked = data.getIncidentKelvoUuidByDbId(localId);
    if (!linked)
        throw utils::DomainError(utils::ErrorCode::NotFound, "The incident is not linked to the incident service");
    return {parsed->main, linked->tenantUuid};
}

std::optional<utils::ErrorCode> PublicApiHandler::checkIncidentAccess(da::IIncidentsData& incidents,
                                                                      da::IObjectAccessGroupsData& groups,
                                                                      std::int32_t incidentId, const jwt::Token& token,
                                                                      std::span<const taliso::AccessRight> rights) const
{
    if (!incidents.getIncident(incidentId))
        return utils::ErrorCode::NotFound;
    const int group = groups.getObjectAccessGroup(incidentId, ah::DatabaseObjectType::Incident).value_or(-1);
    const AccessChecker checker = m_services.access.checkerFor(token.getUserUuid());
    // Seeing the incident's group comes first; the rights a change needs come on top of it.
    if (!checker.canAccessObject(m_services.access.groups.findById(group)))
        return utils::ErrorCode::Forbidden;
    if (!rights.empty() && !checker.hasAllRightsOnGroup(group, rights))
        return utils::ErrorCode::Forbidden;
    return std::nullopt;
}

std::optional<utils::ErrorCode> PublicApiHandler::checkIncidentEdit(da::IIncidentsData& incidents,
                                                                    da::IObjectAccessGroupsData& groups,
                                                                    std::int32_t incidentId,
                                                                    const jwt::Token& token) const
{
    const taliso::AccessRight rights[] = {incident_rights::createEditIncidents()};
    return checkIncidentAccess(incidents, groups, incidentId, token, rights);
}

HttpReply PublicApiHandler::newIncident(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                        AuditHandler::AuditHelper& audit) const
{
    using namespace public_incidents_detail;
    countCall("newIncident");
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    try
    {
        const auto [data, links] = m_services.data.createData<da::IIncidentsData, da::IIncidentContextData>(token);
        const utils::JsonValuePtr document = api_helper::parseBodyJson(body.text());
        const utils::JsonObject& members = document->asObject();
        const taliso::AccessRight right = incident_rights::createEditIncidents();
        groups::INodePtr group;
        if (members.find("companyUuid") || members.find("tenantUuid"))
            group = namedGroup(m_services.access.groups, document);
        else
            group = m_services.access.groups.findById(api_helper::findHomeGroupId(m_services.access, token, right));
        if (!group)
            return replyForErrorCode(utils::ErrorCode::NotFound);
        if (!m_services.access.checkerFor(token.getUserUuid()).canAccessGroup(group, right))
            return replyForErrorCode(utils::ErrorCode::Forbidden);

        da::NewPublicIncident incident;
        const std::int64_t severity = utils::JsonObject::get(document, "severity")->asInt();
        if (severity < 0 || severity > 2)
            return replyForErrorCode(utils::ErrorCode::InvalidInput);
        incident.severity = static_cast<incidents::IncidentSeverity>(severity);
        incident.name = utils::JsonObject::get(document, "name")->asString();
        incident.description = utils::JsonObject::get(document, "description")->asString();
        if (const utils::JsonValuePtr actions = members.find("recommendedActions"))
            incident.recommendedActions = actions->asString();
        if (const utils::JsonValuePtr type = members.find("type"))
            incident.typeName = type->asString();
        if (const utils::JsonValuePtr hours = members.find("autoCloseAfterHours"))
        {
            const auto count = static_cast<std::int32_t>(static_cast<std::uint32_t>(hours->asInt()));
            incident.autoCloseTime =
                m_services.time.now() + utils::Ticks(static_cast<std::int64_t>(count) * kTicksPerHour);
        }
        incident.assignee = utils::parseUuid(utils::JsonObject::get(document, "assigneeUuid")->asString());
        incident.author = token.getUserUuid().uuid();
        incident.staffFlag = m_services.isStaffAccount && m_services.isStaffAccount(token);
        incident.accessGroup = group->getId();

        // While the cloud incident service keeps the incidents, the incident is made there, in the tenant of its
        // group, and linked to the local row.
        const bool inCloud = m_services.incidentApi && m_services.incidentApi->isEnabled();
        boost::uuids::uuid tenant{};
        if (inCloud)
        {
            const groups::INodePtr tenantNode = group->getCompanyGroup();
            if (!tenantNode)
                return messageReply(500, "Tenant was not found");
            tenant = tenantNode->getTenantUuid().uuid();
            if (tenant.is_nil())
                return messageReply(500, "TenantUuid was not found");
            prepareCloudIncident(
                incident, m_services.incidentApi,
                web::contextFromToken(token, incident.staffFlag ? boost::optional<bool>(true) : boost::none), tenant);
        }

        const da::AuditActor actor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
        const std::optional<da::CreatedPublicIncident> created = data->insertNewIncident(incident, &actor);
        if (!created || VQ_BUG_IF(inCloud && !created->cloudUuid, "a cloud incident made without its UUID"))
            return replyForErrorCode(utils::ErrorCode::Internal);
        const std::int32_t id = created->id;
        audit.setObjectId(id);
        // Without the link the incident could not be found again by the UUID the caller is given.
        if (inCloud && !links->mapIncidentIdWithKelvoUuid(id, *created->cloudUuid, tenant))
        {
            m_services.reporting.error("Error while inserting new incident: incident {} could not be linked to its "
                                       "cloud incident {}",
                                       id, utils::toUuidString(*created->cloudUuid));
            return replyForErrorCode(utils::ErrorCode::Internal);
        }
        if (m_services.requestIncidentSync)
            m_services.requestIncidentSync();
        utils::JsonSerializer json(true, "");
        json.beginObject();
        json.writeName("id");
        json.writeNumber(id);
        json.writeName("uuid");
        writeUuid(json, inCloud ? *created->cloudUuid
                                : api_helper::derivedObjectUuid(id, api_helper::derived_kind::Incident));
        json.endObject();
        return HttpReply::jsonReply(200, json.takeText());
    }
    catch (const utils::JsonParserError& error)
    {
        m_services.reporting.error("{}", error.describe("newIncident", body.text()));
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    catch (const api_helper::ApiError&)
    {
        throw;
    }
    catch (const dbc::SQLException&)
    {
        // The database's own text stays in the log: it names tables and statements, not the caller's mistake.
        utils::logCaughtException(m_services.reporting, "Error while inserting new incident");
        return newIncidentRefusal({});
    }
    catch (const std::runtime_error& error)
    {
        // A UUID text that is none, say: the caller is told what was wrong with the body.
        m_services.reporting.error("Error while inserting new incident: {}", exceptionTextForLog(error.what()));
        return newIncidentRefusal(error.what());
    }
}

HttpReply PublicApiHandler::getIncident(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token) const
{
    countCall("getIncident");
    // 404 for an unknown incident, 403 for one outside the caller's groups; a cloud incident is the service's
    // to show, in its tenant.
    LoadedIncident loaded = m_services.cloudIncidents
                                ? m_services.cloudIncidents->loadIncident(request, token)
                                : m_services.incidents->loadIncident(
                                      request, token, *m_services.data.createData<da::IIncidentsData>(token));
    if (m_services.cloudIncidents && m_services.incidentApi)
        public_incidents_detail::replaceWithAssignedTags(loaded, *m_services.incidentApi, token);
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
    const std::string grid = api_helper::buildIncidentsGridRequest(request);
    const HttpRequestBodyView gridBody{grid.data(), grid.size()};
    HttpReply reply = m_services.cloudIncidents ? m_services.cloudIncidents->incidents(request, gridBody, token)
                                                : m_services.incidents->incidents(request, gridBody, token);
    if (reply.status != 200)
        return HttpReply::stockReply(reply.status);
    utils::JsonValuePtr document = api_helper::parseBodyJson(reply.joinedContent());
    if (!document || !document->isObject())
        return replyForErrorCode(utils::ErrorCode::Internal);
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
    const HttpReply reply = m_services.cloudIncidents
                                ? m_services.cloudIncidents->editIncident(request, body, token, audit)
                                : m_services.incidents->editIncident(request, body, token, audit);
    if (reply.status != 200)
        return reply;
    return getIncident(request, {}, token);
}

}  // namespace web
