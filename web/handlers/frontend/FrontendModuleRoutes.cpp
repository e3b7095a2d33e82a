#include "web/handlers/frontend/FrontendModuleRoutes.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/errors/ErrorCode.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/serialization/OptionalMembers.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/access/IModuleDetailsData.h"
#include "db/access/ModuleFileFacts.h"
#include "db/access/ModuleFilteringRule.h"
#include "db/access/ModuleOrigins.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "db/statements/SqlStatementId.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AccessRights.h"
#include "web/auth/Token.h"
#include "web/grid/JGInputFilters.h"
#include "web/handlers/GroupSelection.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/TimingSample.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/serialization/ModuleWriters.h"

namespace web
{

namespace
{

// Libraries among the module type flags: their processes are those that loaded them.
constexpr std::uint32_t kLibraryTypeFlags = 0x3004;

json_generator::input::NamedParameter named(std::string name, std::int64_t value)
{
    return json_generator::input::NamedParameter{std::move(name), std::to_string(value)};
}

void writeOriginExecutables(utils::JsonSerializer& json, const std::vector<da::ModuleOriginExecutable>& executables)
{
    json.beginArray();
    for (const da::ModuleOriginExecutable& executable : executables)
    {
        json.nextElement();
        json.beginObject();
        executable.hash.serialize(json);
        json.writeName("moduleId");
        json.writeNumber(executable.moduleId);
        utils::writeOptionalText(json, "name", executable.name);
        json.endObject();
    }
    json.endArray();
}

std::string originsJson(const da::ModuleOrigins& origins)
{
    utils::JsonSerializer json(false, "");
    json.beginObject();
    json.writeName("originEmails");
    json.beginArray();
    for (const da::ModuleOriginEmail& email : origins.originEmails)
    {
        json.nextElement();
        json.beginObject();
        json.writeName("sender");
        json.writeString(email.sender);
        json.writeName("receiver");
        json.writeString(email.receiver);
        json.writeName("subject");
        json.writeString(email.subject);
        json.writeName("received");
        if (email.received)
            json.writeDateTime(*email.received);
        else
            json.writeRaw("null");
        json.endObject();
    }
    json.endArray();
    json.writeName("originUrls");
    json.beginArray();
    for (const std::string& url : origins.originUrls)
    {
        json.nextElement();
        json.writeString(url);
    }
    json.endArray();
    json.writeName("originExecutables");
    writeOriginExecutables(json, origins.originExecutables);
    json.writeName("droppedExecutables");
    writeOriginExecutables(json, origins.droppedExecutables);
    json.endObject();
    return json.takeText();
}

}  // namespace

FrontendModuleRoutes::FrontendModuleRoutes(const FrontendRouteContext& context, Data data)
    : m_context(context), m_data(std::move(data))
{
}

HttpReply FrontendModuleRoutes::executables(const HttpRequest& request, HttpRequestBodyView body,
                                            const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("executables");
    const utils::JsonValuePtr gridRequest = parseJsonBody(body);
    json_generator::JGInputFilters inputs = m_context.grid().makeGroupScopedQueryParameters(
        gridRequest, token, group_rights::computerVisibility(), AccessChecker::Collect::SubtreeGroupsAndComputers);
    const groups::INodePtr root = m_context.access().groups.getRoot();
    const json_generator::input::GroupFilter* group = inputs.first<json_generator::input::GroupFilter>();
    const bool topLevel = group && group->node && root && group->node->getId() == root->getId();
    inputs.add(json_generator::input::NamedParameter{"TOP.LEVEL.GROUP", topLevel ? "1" : "0"});
    return m_context.grid().produceCancellableResult(request, dbc::sqlStatement<"executables">(), gridRequest,
                                                     token.getUserUuid(), token, std::move(inputs));
}

HttpReply FrontendModuleRoutes::executableInstances(const HttpRequest& request, HttpRequestBodyView body,
                                                    const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("executableInstances");
    const utils::JsonValuePtr gridRequest = parseJsonBody(body);
    const groups::INodePtr group = parseGroupSelection(gridRequest, m_context.access().groups);
    if (!m_context.access().checkerFor(token.getUserUuid()).canAccessObject(group))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    json_generator::JGInputFilters inputs = m_context.grid().makeUserQueryParameters(token);
    inputs.add(json_generator::input::GroupFilter{group});
    inputs.add(json_generator::input::ExcludeRemoved{m_context.grid().excludeRemovedMachinesObjects()});
    return m_context.grid().produceCancellableResult(request, dbc::sqlStatement<"executableInstances">(), gridRequest,
                                                     token.getUserUuid(), token, std::move(inputs));
}

HttpReply FrontendModuleRoutes::processScripts(const HttpRequest& request, HttpRequestBodyView body,
                                               const jwt::Token& token)
{
    std::int64_t processId = 0;
    if (!request.getUriArgumentInt64(processId, "PROCESS"))
    {
        m_context.reporting().info("Cannot handle request in getting process data");
        return replyForErrorCode(utils::ErrorCode::NotFound);
    }
    const utils::JsonValuePtr gridRequest = parseJsonBody(body);
    const groups::INodePtr group = parseGroupSelection(gridRequest, m_context.access().groups);
    if (!m_context.access().checkerFor(token.getUserUuid()).canAccessObject(group))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    // The group of the request says nothing of where the process ran: its computer must be visible too.
    const std::optional<std::int32_t> computerId =
        m_data.createData<da::IModuleDetailsData>(token)->getComputerIdForProcess(processId);
    if (!computerId)
        return replyForErrorCode(utils::ErrorCode::NotFound);
    if (!m_context.canSeeNode(m_context.access().groups.findById(*computerId), token))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    json_generator::JGInputFilters inputs = m_context.grid().makeUserQueryParameters(token);
    inputs.add(json_generator::input::GroupFilter{group});
    inputs.add(named("PROCESS.ID", processId));
    return m_context.grid().produceCancellableResult(request, dbc::sqlStatement<"process_scripts">(), gridRequest,
                                                     token.getUserUuid(), token, std::move(inputs));
}

HttpReply FrontendModuleRoutes::module(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("module");
    std::int64_t moduleId = 0;
    if (!request.getUriArgumentInt64(moduleId, "MODULE"))
    {
        m_context.reporting().info("Unable to handle request when getting module. Decoded URI: {}", request.path);
        return replyForErrorCode(utils::ErrorCode::NotFound);
    }
    const utils::JsonValuePtr gridRequest = parseJsonBody(body);
    const groups::INodePtr group = parseGroupSelection(gridRequest, m_context.access().groups);
    if (!m_context.access().checkerFor(token.getUserUuid()).canAccessObject(group))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    const taliso::AccessRight auditLog{rights::auditLog, taliso::AccessType::Read};
    const bool auditLogAccess =
        m_context.grid().isAccessToObjectsAllowed(group->getId(), token.getUserUuid(), std::span(&auditLog, 1));
    json_generator::JGInputFilters inputs = m_context.grid().makeUserQueryParameters(token);
    if (gridRequest)
        inputs.add(json_generator::input::GridRequest{gridRequest});
    inputs.add(json_generator::input::GroupFilter{group});
    inputs.add(named("MODULE.ID", moduleId));
    inputs.add(json_generator::input::NamedParameter{"AUDIT.LOG.ACCESS", auditLogAccess ? "1" : "0"});
    return m_context.grid().produceSingleObject(dbc::sqlStatement<"module">(), token.getUserUuid(), std::move(inputs));
}

HttpReply FrontendModuleRoutes::moduleOrigins(const HttpRequest& request, HttpRequestBodyView body,
                                              const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("moduleOrigins");
    const utils::JsonValuePtr gridRequest = parseJsonBody(body);
    const groups::INodePtr group = parseGroupSelection(gridRequest, m_context.access().groups);
    const AccessChecker checker = m_context.access().checkerFor(token.getUserUuid());
    if (!checker.canAccessObject(group))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    std::int64_t moduleId = 0;
    if (!request.getUriArgumentInt64(moduleId, "MODULE"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // Origins are recorded per computer: only those the user sees under the group count.
    std::vector<std::int32_t> computers;
    for (const groups::INodePtr& node : checker.getAccessibleGroups(group, group_rights::computerVisibility(),
                                                                    AccessChecker::Collect::SubtreeComputers))
        computers.push_back(node->getId());
    const da::ModuleOrigins origins =
        m_data.createData<da::IModuleDetailsData>(token)->getModuleOrigins(moduleId, computers);
    return HttpReply::jsonReply(200, originsJson(origins));
}

HttpReply FrontendModuleRoutes::whereSeen(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("whereSeen");
    const utils::JsonValuePtr gridRequest = parseJsonBody(body);
    std::int64_t moduleId = 0;
    if (!request.getUriArgumentInt64(moduleId, "MODULE"))
    {
        // The route matched digits only: a module id beyond range is malformed input.
        m_context.reporting().info("Cannot obtain argument from request to get computers, on which module was seen");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    json_generator::JGInputFilters inputs = m_context.grid().makeGroupScopedQueryParameters(
        gridRequest, token, group_rights::computerVisibility(), AccessChecker::Collect::SubtreeGroupsAndComputers);
    inputs.add(named("MODULE.ID", moduleId));
    return m_context.grid().produceCancellableResult(request, dbc::sqlStatement<"whereSeen">(), gridRequest,
                                                     token.getUserUuid(), token, std::move(inputs));
}

HttpReply FrontendModuleRoutes::executionHistory(const HttpRequest& request, HttpRequestBodyView body,
                                                 const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("executionHistory");
    const utils::JsonValuePtr gridRequest = parseJsonBody(body);
    std::int64_t moduleId = 0;
    std::int32_t computerId = 0;
    // The route matched digits only: ids beyond range are malformed input.
    if (!request.getUriArgumentInt64(moduleId, "MODULE") || !request.getUriArgument(computerId, "MACHINE"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const groups::INodePtr computer = m_context.access().groups.findById(computerId);
    if (!computer || computer->isGroup())
        return replyForErrorCode(utils::ErrorCode::Internal);
    if (!m_context.canSeeNode(computer, token))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    const std::optional<da::ModuleTypeFlags> stored =
        m_data.createData<da::IModuleDetailsData>(token)->getModuleTypeFlags(moduleId);
    if (!stored)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const std::optional<std::uint32_t> typeFlags = stored->flags;
    json_generator::JGInputFilters inputs = m_context.grid().makeUserQueryParameters(token);
    inputs.add(json_generator::input::GroupFilter{computer});
    inputs.add(json_generator::input::ExcludeRemoved{m_context.grid().excludeRemovedMachinesObjects()});
    inputs.add(named("MODULE.ID", moduleId));
    const bool library = typeFlags && (*typeFlags & kLibraryTypeFlags) != 0;
    return m_context.grid().produceCancellableResult(
        request, library ? dbc::sqlStatement<"dll_processes">() : dbc::sqlStatement<"processes">(), gridRequest,
        token.getUserUuid(), token, std::move(inputs));
}

HttpReply FrontendModuleRoutes::getModuleFilteringRule(const HttpRequest&, HttpRequestBodyView body,
                                                       const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("getModuleFilteringRule");
    const utils::JsonValuePtr request = parseJsonBody(body);
    const utils::JsonValuePtr moduleMember = request ? request->asObject().find("moduleId") : nullptr;
    const utils::JsonValuePtr groupMember = request ? request->asObject().find("groupId") : nullptr;
    if (!moduleMember || !groupMember)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const std::int64_t moduleId = moduleMember->asInt();
    const std::int64_t groupId = groupMember->asInt();
    if (moduleId < 0 || groupId < std::numeric_limits<std::int32_t>::min() ||
        groupId > std::numeric_limits<std::int32_t>::max())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);

    const HandlerAccessContext& context = m_context.access();
    groups::INodePtr group = context.groups.findById(static_cast<std::int32_t>(groupId));
    if (!context.checkerFor(token.getUserUuid()).canAccessObject(group))
    {
        // The wizard then starts where the user may place rules.
        group = context.groups.findByUuid(
            context.homeGroups.getHomeGroup(token.getUserUuid(), group_rights::ruleTargets()));
        if (!group)
            return replyForErrorCode(utils::ErrorCode::Forbidden);
    }

    std::vector<std::int32_t> computers;
    for (const groups::INodePtr& node : groups::collectSubtree(group, true))
        if (!node->isGroup())
            computers.push_back(node->getId());
    const std::optional<da::ModuleFilteringRule> rule =
        m_data.createData<da::IModuleDetailsData>(token)->getModuleFilteringRule(moduleId, group->getId(), computers);
    if (!rule)
        return replyForErrorCode(utils::ErrorCode::Internal);

    utils::JsonSerializer json(false, "");
    serializeModuleFilteringRule(json, *rule);
    return HttpReply::jsonReply(200, json.takeText());
}

}  // namespace web
