// The public computer routes and response actions. An action becomes the console's remediation request,
// which checks the caller's rights on what it touches and queues the action for the agents.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/utils/UuidText.h"
#include "db/access/GroupRecords.h"
#include "db/access/IComputersData.h"
#include "db/access/IGroupsData.h"
#include "db/access/IProcessesData.h"
#include "db/access/KelvoProcessIdentifier.h"
#include "db/access/Machine.h"
#include "db/groups/IGroupsManager.h"
#include "web/access/AccessChecker.h"
#include "web/api/ApiError.h"
#include "web/api/FilterExpression.h"
#include "web/api/QueryParameters.h"
#include "web/api/RequestTemplates.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/frontend/FrontendComputerRoutes.h"
#include "web/handlers/frontend/FrontendRemediationRoutes.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"
#include "web/http/ErrorReplies.h"
#include "web/publicapi/BodyUuid.h"
#include "web/publicapi/ConsoleReplyAdoption.h"
#include "web/publicapi/PublicApiHandler.h"
#include "web/publicapi/PublicBody.h"

namespace web
{

namespace computer_routes
{

const taliso::AccessRight kRead{rights::groupsAndComputers, taliso::AccessType::Read};

HttpRequestBodyView viewOf(const std::string& text)
{
    return HttpRequestBodyView{text.c_str(), text.size()};
}

// The UUID of a member of the body; nothing when the body or the member is absent or the member is null.
std::optional<boost::uuids::uuid> optionalUuid(const utils::JsonValuePtr& body, const char* name)
{
    if (!body)
        return std::nullopt;
    const utils::JsonValuePtr member = body->asObject().find(name);
    if (!member || member->isNull())
        return std::nullopt;
    return api_helper::readBodyUuid(*member);
}

}  // namespace computer_routes

std::int32_t PublicApiHandler::resolveComputerId(const HttpRequest& request, const char* argument,
                                                 const jwt::Token& token) const
{
    const std::shared_ptr<da::IGroupsData> data = m_services.data.createData<da::IGroupsData>(token);
    return static_cast<std::int32_t>(
        api_helper::parseQueryWithId(request, argument, [&data](const boost::uuids::uuid& uuid) {
            const std::optional<da::GroupInfo> info = data->getGroupDataByUuidAndFqdn(da::NodeUuid(uuid), "");
            if (!info || !info->isComputer)
                return std::optional<std::int64_t>();
            return std::optional<std::int64_t>(info->id);
        }));
}

HttpReply PublicApiHandler::remediate(const HttpRequest& request, const std::string& action, const jwt::Token& token,
                                      AuditHandler::AuditHelper& audit) const
{
    return api_helper::adoptConsoleReply(
        m_services.frontend->remediation().remediation(request, computer_routes::viewOf(action), token, audit), 204);
}

HttpReply PublicApiHandler::isolateMachine(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token,
                                           AuditHandler::AuditHelper& audit) const
{
    countCall("isolateMachine");
    const std::int32_t computer = resolveComputerId(request, "MACHINE", token);
    return remediate(request, fmt::format(R"({{"action":"isolate","computer":{}}})", computer), token, audit);
}

HttpReply PublicApiHandler::integrateMachine(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token,
                                             AuditHandler::AuditHelper& audit) const
{
    countCall("integrateMachine");
    const std::int32_t computer = resolveComputerId(request, "MACHINE", token);
    return remediate(request, fmt::format(R"({{"action":"integrate","computer":{}}})", computer), token, audit);
}

HttpReply PublicApiHandler::killProcess(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token,
                                        AuditHandler::AuditHelper& audit) const
{
    countCall("killProcess");
    // The segment is a process id: only a number goes into the request, never the text as sent.
    std::int64_t process = 0;
    if (!request.getUriArgumentInt64(process, "PROCESS"))
        throw api_helper::ApiError(400, api_helper::api_message::InvalidIdType);
    audit.setObjectId(process);
    return remediate(request, fmt::format(R"({{"action":"killProcess","dbProcessesIds":[{}]}})", process), token,
                     audit);
}

HttpReply PublicApiHandler::kelvoKillProcess(const HttpRequest& request, HttpRequestBodyView body,
                                             const jwt::Token& token, AuditHandler::AuditHelper& audit) const
{
    countCall("kelvoKillProcess");
    // Processes carry cloud identities only while the cloud incident service keeps the incidents.
    if (!cloudIncidentServiceInUse())
        return replyForErrorCode(utils::ErrorCode::Unsupported);
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const utils::JsonValuePtr document = api_helper::parseBodyJson(body.text());
    const std::optional<boost::uuids::uuid> process = computer_routes::optionalUuid(document, "process_id");
    const std::optional<boost::uuids::uuid> device = computer_routes::optionalUuid(document, "device_id");
    if (!process || process->is_nil() || !device || device->is_nil())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // The service names a process by the pair: the same process UUID may stand for processes of two computers.
    const std::optional<std::int64_t> id =
        m_services.data.createData<da::IProcessesData>(token)->getProcessIdByKelvoUuid(
            da::KelvoProcessIdentifier(*process, *device));
    if (!id)
    {
        m_services.reporting.debug("KELVO post request: process with uuid '{}' was not found",
                                   utils::toUuidString(*process));
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    audit.setObjectId(*id);
    // The kill names the process by its id here, as the kill by id does; the console checks the caller's
    // rights on its computer and queues the kill for that computer's agent.
    return remediate(request, fmt::format(R"({{"action":"killProcess","dbProcessesIds":[{}]}})", *id), token, audit);
}

HttpReply PublicApiHandler::getComputer(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token) const
{
    countCall("getComputer");
    const std::int32_t id = resolveComputerId(request, "MACHINE", token);
    if (!m_services.access.groups.findById(id))
        return replyForErrorCode(utils::ErrorCode::NotFound);
    if (const std::optional<utils::ErrorCode> refusal =
            checkGroupAccess(id, token, std::span(&computer_routes::kRead, 1)))
        return replyForErrorCode(*refusal);
    const std::shared_ptr<da::IComputersData> data = m_services.data.createData<da::IComputersData>(token);
    const std::optional<da::Machine> found = data->getMachine(id);
    if (!found)
        return replyForErrorCode(utils::ErrorCode::NotFound);
    const da::Machine& computer = *found;
    auto object = std::make_shared<utils::JsonObject>();
    object->set("id", utils::JsonValue::makeInt(computer.id));
    object->set("uuid", computer.uuid ? utils::JsonValue::makeString(utils::toUuidString(*computer.uuid))
                                      : utils::JsonValue::makeNull());
    object->set("name", utils::JsonValue::makeString(computer.name));
    return HttpReply::jsonReply(200, utils::JsonValue::writeShared(object));
}

HttpReply PublicApiHandler::getComputers(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token) const
{
    countCall("getComputers");
    std::string query;
    request.getParameter(query, "QUERY");
    const api_helper::QueryParameters parameters = api_helper::parseQueryParameters(query);
    static constexpr std::string_view kFilterFields[] = {"ID", "UUID", "NAME"};
    const std::string tree = parameters.filter && !parameters.filter->empty()
                                 ? api_helper::filterToJson(*parameters.filter, kFilterFields)
                                 : std::string();
    static const std::vector<std::string> defaults{"id", "uuid", "name"};
    // The whole tree below the selected group, not only its direct computers.
    const utils::JsonValuePtr grid =
        utils::JsonValue::parseTextDefault(api_helper::buildGridRequestJson(parameters, tree, defaults, {}));
    if (const utils::JsonValuePtr local = grid->asObject().find("localFilters"); local && local->isObject())
        local->asObject().set("subgroups", utils::JsonValue::makeBool(true));
    const std::string gridText = utils::JsonValue::writeShared(grid);
    // The console's computer list scopes the rows to the groups the caller may see.
    HttpRequest list;
    list.method = "POST";
    const HttpReply console = m_services.frontend->computer().machines(list, computer_routes::viewOf(gridText), token);
    if (console.status != 200)
        return console;
    const utils::JsonValuePtr answer = console.contentAsJson();
    auto reply = std::make_shared<utils::JsonObject>();
    const utils::JsonValuePtr entities = answer->asObject().find("entities");
    reply->set("computers", entities && entities->isArray() ? entities : std::make_shared<utils::JsonArray>());
    if (parameters.count.value_or(false))
        if (const utils::JsonValuePtr total = answer->asObject().find("totalCount"))
            reply->set("count", total);
    return HttpReply::jsonReply(200, utils::JsonValue::writeShared(reply));
}

std::vector<std::int32_t> PublicApiHandler::accessibleGroupIds(const jwt::Token::UserUuid& user) const
{
    std::vector<std::int32_t> ids;
    const groups::INodePtr root = m_services.access.groups.getRoot();
    if (!root)
        return ids;
    const AccessChecker checker = m_services.access.checkerFor(user);
    for (const groups::INodePtr& node :
         checker.getAccessibleGroups(root, computer_routes::kRead, AccessChecker::Collect::SubtreeGroupsAndComputers))
        ids.push_back(node->getId());
    return ids;
}

}  // namespace web
