// The executables lists, one module's details and origins, and where a module was seen and run.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/access/IDataAccess.h"
#include "db/access/ModuleFilteringRule.h"
#include "db/access/ModuleOrigins.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "db/statements/SqlStatementId.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AccessRights.h"
#include "web/grid/JGInputFilters.h"
#include "web/handlers/FrontendHandler.h"
#include "web/handlers/GroupSelection.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityDataAccess.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/RequestJsonBody.h"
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
        json.writeName("name");
        if (executable.name)
            json.writeString(*executable.name);
        else
            json.writeRaw("null");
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

HttpReply FrontendHandler::executables(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("executables");
    const utils::JsonValuePtr gridRequest = parseJsonBody(body);
    json_generator::JGInputFilters inputs = grid().makeGroupScopedQueryParameters(
        gridRequest, token, group_rights::computerVisibility(), AccessChecker::Collect::SubtreeGroupsAndComputers);
    const groups::INodePtr root = access().groups.getRoot();
    const json_generator::input::GroupFilter* group = inputs.first<json_generator::input::GroupFilter>();
    const bool topLevel = group && group->node && root && group->node->getId() == root->getId();
    inputs.add(json_generator::input::NamedParameter{"TOP.LEVEL.GROUP", topLevel ? "1" : "0"});
    return grid().produceCancellableResult(request, dbc::sqlStatement<"executables">(), gridRequest,
                                           token.getUserUuid(), token, std::move(inputs));
}

HttpReply FrontendHandler::executableInstances(const HttpRequest& request, HttpRequestBodyView body,
                                               const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("executableInstances");
    const utils::JsonValuePtr gridRequest = parseJsonBody(body);
    const groups::INodePtr group = parseGroupSelection(gridRequest, access().groups);
    if (!access().checkerFor(token.getUserUuid()).canAccessObject(group))
        return HttpReply::stockReply(403);
    json_generator::JGInputFilters inputs = grid().makeUserQueryParameters(token);
    inputs.add(json_generator::input::GroupFilter{group});
    inputs.add(json_generator::input::ExcludeRemoved{grid().excludeRemovedMachinesObjects()});
    return grid().produceCancellableResult(request, dbc::sqlStatement<"executableInstances">(), gridRequest,
                                           token.getUserUuid(), token, std::move(inputs));
}

HttpReply FrontendHandler::processScripts(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    std::int64_t processId = 0;
    if (!request.getUriArgumentInt64(processId, "PROCESS"))
    {
        m_reporting.info("Cannot handle request in getting process data");
        return HttpReply::stockReply(404);
    }
    const utils::JsonValuePtr gridRequest = parseJsonBody(body);
    const groups::INodePtr group = parseGroupSelection(gridRequest, access().groups);
    if (!access().checkerFor(token.getUserUuid()).canAccessObject(group))
        return HttpReply::stockReply(403);
    // The group of the request says nothing of where the process ran: its computer must be visible too.
    std::int32_t computerId = 0;
    if (!m_data.createDataAccess(token)->getComputerIdForProcess(processId, &computerId))
        return HttpReply::stockReply(404);
    if (!canSeeNode(access().groups.findById(computerId), token))
        return HttpReply::stockReply(403);
    json_generator::JGInputFilters inputs = grid().makeUserQueryParameters(token);
    inputs.add(json_generator::input::GroupFilter{group});
    inputs.add(named("PROCESS.ID", processId));
    return grid().produceCancellableResult(request, dbc::sqlStatement<"process_scripts">(), gridRequest,
                                           token.getUserUuid(), token, std::move(inputs));
}

HttpReply FrontendHandler::module(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("module");
    std::int64_t moduleId = 0;
    if (!request.getUriArgumentInt64(moduleId, "MODULE"))
    {
        m_reporting.info("Unable to handle request when getting module. Decoded URI: {}", request.path);
        return HttpReply::stockReply(404);
    }
    const utils::JsonValuePtr gridRequest = parseJsonBody(body);
    const groups::INodePtr group = parseGroupSelection(gridRequest, access().groups);
    if (!access().checkerFor(token.getUserUuid()).canAccessObject(group))
        return HttpReply::stockReply(403);
    const taliso::AccessRight auditLog{rights::auditLog, taliso::AccessType::Read};
    const bool auditLogAccess =
        grid().isAccessToObjectsAllowed(group->getId(), token.getUserUuid(), std::span(&auditLog, 1));
    json_generator::JGInputFilters inputs = grid().makeUserQueryParameters(token);
    if (gridRequest)
        inputs.add(json_generator::input::GridRequest{gridRequest});
    inputs.add(json_generator::input::GroupFilter{group});
    inputs.add(named("MODULE.ID", moduleId));
    inputs.add(json_generator::input::NamedParameter{"AUDIT.LOG.ACCESS", auditLogAccess ? "1" : "0"});
    return grid().produceSingleObject(dbc::sqlStatement<"module">(), token.getUserUuid(), std::move(inputs));
}

HttpReply FrontendHandler::moduleOrigins(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("moduleOrigins");
    const utils::JsonValuePtr gridRequest = parseJsonBody(body);
    const groups::INodePtr group = parseGroupSelection(gridRequest, access().groups);
    const AccessChecker checker = access().checkerFor(token.getUserUuid());
    if (!checker.canAccessObject(group))
        return HttpReply::stockReply(403);
    std::int64_t moduleId = 0;
    if (!request.getUriArgumentInt64(moduleId, "MODULE"))
        return HttpReply::stockReply(400);
    // Origins are recorded per computer: only those the user sees under the group count.
    std::vector<std::int32_t> computers;
    for (const groups::INodePtr& node : checker.getAccessibleGroups(group, group_rights::computerVisibility(),
                                                                    AccessChecker::Collect::SubtreeComputers))
        computers.push_back(node->getId());
    da::ModuleOrigins origins;
    if (!m_data.createDataAccess(token)->getModuleOrigins(moduleId, computers, &origins))
        return HttpReply::stockReply(400);
    return HttpReply::jsonReply(200, originsJson(origins));
}

HttpReply FrontendHandler::whereSeen(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("whereSeen");
    const utils::JsonValuePtr gridRequest = parseJsonBody(body);
    std::int64_t moduleId = 0;
    if (!request.getUriArgumentInt64(moduleId, "MODULE"))
    {
        // The route matched digits only: a module id beyond range is malformed input.
        m_reporting.info("Cannot obtain argument from request to get computers, on which module was seen");
        return HttpReply::stockReply(400);
    }
    json_generator::JGInputFilters inputs = grid().makeGroupScopedQueryParameters(
        gridRequest, token, group_rights::computerVisibility(), AccessChecker::Collect::SubtreeGroupsAndComputers);
    inputs.add(named("MODULE.ID", moduleId));
    return grid().produceCancellableResult(request, dbc::sqlStatement<"whereSeen">(), gridRequest, token.getUserUuid(),
                                           token, std::move(inputs));
}

HttpReply FrontendHandler::executionHistory(const HttpRequest& request, HttpRequestBodyView body,
                                            const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("executionHistory");
    const utils::JsonValuePtr gridRequest = parseJsonBody(body);
    std::int64_t moduleId = 0;
    std::int32_t computerId = 0;
    // The route matched digits only: ids beyond range are malformed input.
    if (!request.getUriArgumentInt64(moduleId, "MODULE") || !request.getUriArgument(computerId, "MACHINE"))
        return HttpReply::stockReply(400);
    const groups::INodePtr computer = access().groups.findById(computerId);
    if (!computer || computer->isGroup())
        return HttpReply::stockReply(500);
    if (!canSeeNode(computer, token))
        return HttpReply::stockReply(403);
    std::optional<std::uint32_t> typeFlags;
    if (!m_data.createDataAccess(token)->getModuleTypeFlags(moduleId, &typeFlags))
        return HttpReply::stockReply(400);
    json_generator::JGInputFilters inputs = grid().makeUserQueryParameters(token);
    inputs.add(json_generator::input::GroupFilter{computer});
    inputs.add(json_generator::input::ExcludeRemoved{grid().excludeRemovedMachinesObjects()});
    inputs.add(named("MODULE.ID", moduleId));
    const bool library = typeFlags && (*typeFlags & kLibraryTypeFlags) != 0;
    return grid().produceCancellableResult(
        request, library ? dbc::sqlStatement<"dll_processes">() : dbc::sqlStatement<"processes">(), gridRequest,
        token.getUserUuid(), token, std::move(inputs));
}

HttpReply FrontendHandler::getModuleFilteringRule(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("getModuleFilteringRule");
    const utils::JsonValuePtr request = parseJsonBody(body);
    const utils::JsonValuePtr moduleMember = request ? request->asObject().find("moduleId") : nullptr;
    const utils::JsonValuePtr groupMember = request ? request->asObject().find("groupId") : nullptr;
    if (!moduleMember || !groupMember)
        return HttpReply::stockReply(400);
    const std::int64_t moduleId = moduleMember->asInt();
    const std::int64_t groupId = groupMember->asInt();
    if (moduleId < 0 || groupId < std::numeric_limits<std::int32_t>::min() ||
        groupId > std::numeric_limits<std::int32_t>::max())
        return HttpReply::stockReply(400);

    const HandlerAccessContext& context = access();
    groups::INodePtr group = context.groups.findById(static_cast<std::int32_t>(groupId));
    if (!context.checkerFor(token.getUserUuid()).canAccessObject(group))
    {
        // The wizard then starts where the user may place rules.
        group = context.groups.findByUuid(
            context.homeGroups.getHomeGroup(token.getUserUuid(), group_rights::ruleTargets()));
        if (!group)
            return HttpReply::stockReply(403);
    }

    da::ModuleFilteringRule rule;
    rule.moduleId = moduleId;
    rule.groupId = group->getId();
    std::vector<std::int32_t> computers;
    for (const groups::INodePtr& node : groups::collectSubtree(group, true))
        if (!node->isGroup())
            computers.push_back(node->getId());
    if (!m_data.createDataAccess(token)->getModuleFilteringRule(&rule, computers))
        return HttpReply::stockReply(500);

    utils::JsonSerializer json(false, "");
    serializeModuleFilteringRule(json, rule);
    return HttpReply::jsonReply(200, json.takeText());
}

}  // namespace web
