#include "web/handlers/frontend/FrontendComputerRoutes.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/errors/ErrorCode.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/TextConversion.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/access/ConsoleUserRecords.h"
#include "db/access/GroupRecords.h"
#include "db/access/IComputersData.h"
#include "db/access/IConsoleUsersData.h"
#include "db/access/Machine.h"
#include "db/access/NetworkAdapter.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "db/statements/SqlStatementId.h"
#include "web/access/AccessChecker.h"
#include "web/auth/Token.h"
#include "web/grid/JGInputFilters.h"
#include "web/handlers/ComputerListRequest.h"
#include "web/handlers/EventFilterRequest.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/GroupSelection.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/Paging.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/TimingSample.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/serialization/ComputerWriters.h"

namespace web
{

namespace
{

// Shared folders are left out of the tree unless the console asks for them.
constexpr int kSharedFolderLocation = 5;

// The node of a numeric capture: the root for 0, none for a capture that is not a number.
groups::INodePtr nodeOfCapture(const HttpRequest& request, const char* name, groups::IGroupsManager& groups,
                               std::int32_t& id)
{
    id = 0;
    if (!request.getUriArgument(id, name))
        return nullptr;
    return id != 0 ? groups.findById(id) : groups.getRoot();
}

// The node's children in id order, so that the same tree is always written the same way.
std::vector<groups::INodePtr> childrenById(const groups::INodePtr& node)
{
    std::vector<groups::INodePtr> children;
    for (const auto& [key, child] : node->getChildren())
        if (child)
            children.push_back(child);
    std::sort(children.begin(), children.end(),
              [](const groups::INodePtr& a, const groups::INodePtr& b) { return a->getId() < b->getId(); });
    return children;
}

// The computers of the list: every visible computer directly in the node and, with subgroups, those the
// user holds the visibility right on in the visible groups below it.
std::vector<groups::INodePtr> listedComputers(const groups::INodePtr& node, const AccessChecker& checker,
                                              IGroupAccessRights& rights, const jwt::Token::UserUuid& user,
                                              bool subgroups)
{
    const taliso::AccessRight visibility = group_rights::computerVisibility();
    const bool fullAccess = checker.canAccessGroup(node, visibility);
    std::vector<groups::INodePtr> computers;
    if (!fullAccess && !(node->isGroup() && rights.isGroupVisible(user, node->name().uuid)))
        return computers;
    if (!node->isGroup())
    {
        computers.push_back(node);
        return computers;
    }
    const bool holdsVisibilityAnywhere = rights.hasRights(user, std::span(&visibility, 1));
    for (const groups::INodePtr& child : childrenById(node))
    {
        if (child->isGroup())
        {
            if (!subgroups || !checker.canAccessObject(child))
                continue;
            for (const groups::INodePtr& below :
                 checker.getAccessibleGroups(child, visibility, AccessChecker::Collect::SubtreeComputers))
                if (below && !below->isGroup())
                    computers.push_back(below);
        }
        else if (fullAccess || (holdsVisibilityAnywhere && rights.isObjectAllowed(user, child->name().uuid)))
        {
            computers.push_back(child);
        }
    }
    return computers;
}

void writeGroupsTree(utils::JsonSerializer& json, const groups::INodePtr& node, const AccessChecker& checker,
                     bool includeSharedFolders, const std::optional<taliso::AccessRight>& right)
{
    json.beginObject();
    json.writeName("id");
    json.writeNumber(node->getId());
    json.writeName("name");
    json.writeString(utils::toUtf8(node->name().name));
    json.writeName("locationType");
    json.writeNumber(node->getLocationType());
    if (right)
    {
        json.writeName("accessible");
        json.writeRaw(checker.canAccessGroup(node, *right) ? "true" : "false");
    }
    json.writeName("children");
    json.beginArray();
    for (const groups::INodePtr& child : childrenById(node))
        if (child->isGroup() && checker.canAccessObject(child) &&
            (includeSharedFolders || child->getLocationType() != kSharedFolderLocation))
        {
            json.nextElement();
            writeGroupsTree(json, child, checker, includeSharedFolders, right);
        }
    json.endArray();
    json.endObject();
}

// "YYYY-MM-DDTHH:MM:SSZ", or null for an unset time.
void writeErrorTime(utils::JsonSerializer& json, const std::tm& time)
{
    if (time.tm_year + 1900 == 0 || time.tm_mday == 0)
    {
        json.writeRaw("null");
        return;
    }
    json.writeString(fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", time.tm_year + 1900, time.tm_mon + 1,
                                 time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec));
}

}  // namespace

FrontendComputerRoutes::FrontendComputerRoutes(const FrontendRouteContext& context, Data data,
                                               Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_collaborators(std::move(collaborators))
{
}

HttpReply FrontendComputerRoutes::oneTimeToken(const HttpRequest&, HttpRequestBodyView, const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("oneTimeToken");
    if (!m_collaborators.oneTimeToken)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    utils::JsonSerializer json(false, "");
    json.beginObject();
    json.writeName("oneTimeToken");
    json.writeString(m_collaborators.oneTimeToken(token));
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply FrontendComputerRoutes::authorizeUserToAccessResource(const HttpRequest&, HttpRequestBodyView body,
                                                                const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("authorizeUserToAccessResource");
    const utils::JsonValuePtr json = parseJsonBody(body);
    if (hasUnreadableAccessRight(json))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const std::optional<taliso::AccessRight> right = parseAccessRight(json);
    if (!right)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);

    const HandlerAccessContext& context = m_context.access();
    const std::span<const taliso::AccessRight> wanted(&*right, 1);
    if (const utils::JsonValuePtr groupId = json->asObject().find("groupId"))
    {
        if (groupId->kind() != utils::JsonValue::Int && groupId->kind() != utils::JsonValue::UInt)
            return replyForErrorCode(utils::ErrorCode::InvalidInput);
        const std::int64_t id = groupId->asInt();
        const groups::INodePtr node =
            id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max()
                ? nullptr
                : context.groups.findById(static_cast<int>(id));
        if (!node)
            return replyForErrorCode(utils::ErrorCode::NotFound);
        return HttpReply::stockReply(
            context.rights.hasRightsOnGroup(token.getUserUuid(), wanted, node->name().uuid) ? 200 : 403);
    }
    return HttpReply::stockReply(context.rights.hasRights(token.getUserUuid(), wanted) ? 200 : 403);
}

HttpReply FrontendComputerRoutes::machines(const HttpRequest& request, HttpRequestBodyView body,
                                           const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("machines");
    const HandlerAccessContext& context = m_context.access();
    std::int32_t groupId = 0;
    groups::INodePtr node = nodeOfCapture(request, "GROUP", context.groups, groupId);
    if (!node && groupId == 0)
        node = context.groups.getRoot();
    if (!node)
        return replyForErrorCode(utils::ErrorCode::Internal);

    const utils::JsonValuePtr json = parseJsonBody(body);
    // A group named by a broken UUID is a malformed request, not a request for the whole tree.
    if (hasUnreadableGroupUuid(json))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const bool subgroups = readSubgroupsFlag(json);
    groups::INodePtr selected = parseGroupSelection(json, context.groups);
    if (!selected)
        selected = context.groups.getRoot();

    const jwt::Token::UserUuid& user = token.getUserUuid();
    const AccessChecker checker = context.checkerFor(user);
    if (!checker.canAccessObject(node) || !checker.canAccessObject(selected))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    const std::string resolutionDate = readResolutionDate(json, false);

    json_generator::JGInputFilters inputs = m_context.grid().makeUserQueryParameters(token);
    inputs.add(json_generator::input::GroupFilter{node});
    inputs.add(json_generator::input::AccessibleGroups{listedComputers(node, checker, context.rights, user, subgroups),
                                                       false});
    inputs.add(json_generator::input::NamedParameter{"DATE_RES_UNRES", sqlStringLiteral(resolutionDate)});
    inputs.add(json_generator::input::ExcludeRemoved{m_context.grid().excludeRemovedMachinesObjects()});
    return m_context.grid().produceCancellableResult(request, dbc::sqlStatement<"machines">(), json, user, token,
                                                     std::move(inputs));
}

HttpReply FrontendComputerRoutes::machine(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("machine");
    std::int32_t id = 0;
    if (!request.getUriArgument(id, "MACHINE"))
    {
        m_context.reporting().info("Unable to get argument while getting machine. URI: {}", request.uri);
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    const groups::INodePtr node = m_context.access().groups.findById(id);
    if (!node || !m_context.canSeeNode(node, token))
        return replyForErrorCode(utils::ErrorCode::Forbidden);

    const std::shared_ptr<da::IComputersData> data = m_data.createData<da::IComputersData>(token);
    const std::optional<da::Machine> found = data->getMachine(id);
    if (!found)
    {
        m_context.reporting().info("Unable to get argument while getting machine. URI: {}", request.uri);
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    const da::Machine& computer = *found;
    const std::vector<da::NetworkAdapter> adapters = data->getInterfacesFromID(id);

    utils::JsonSerializer json(false, "");
    json.beginObject();
    json.writeName("machine");
    serializeMachine(json, computer);
    json.writeName("interfaces");
    json.beginArray();
    for (const da::NetworkAdapter& adapter : adapters)
    {
        json.nextElement();
        serializeNetworkAdapter(json, adapter);
    }
    json.endArray();
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply FrontendComputerRoutes::groupPath(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("groupPath");
    const HandlerAccessContext& context = m_context.access();
    std::int32_t id = 0;
    const bool read = request.getUriArgument(id, "MACHINE");
    const groups::INodePtr node = read && id != 0 ? context.groups.findById(id) : context.groups.getRoot();
    if (!node)
    {
        m_context.reporting().info("Unable to get group when getting group path, using id: {}", id);
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    if (!m_context.canSeeNode(node, token))
        return replyForErrorCode(utils::ErrorCode::Forbidden);

    const std::shared_ptr<da::IComputersData> data = m_data.createData<da::IComputersData>(token);
    utils::JsonSerializer json(false, "");
    json.beginObject();
    if (!node->isGroup())
    {
        if (const std::optional<da::Machine> computer = data->getMachine(node->getId()))
        {
            json.writeName("machineStatus");
            json.writeNumber(computer->status);
        }
    }

    std::vector<groups::INodePtr> ancestors;
    std::vector<std::int32_t> ids;
    for (groups::INodePtr at = node; at; at = at->getParent())
    {
        ancestors.push_back(at);
        ids.push_back(at->getId());
    }
    const std::vector<std::string> names = data->getGroupsNames(ids);
    json.writeName("path");
    json.beginArray();
    if (names.size() == ids.size())
    {
        for (std::size_t i = names.size(); i-- > 0;)
        {
            json.nextElement();
            json.beginObject();
            json.writeName("id");
            json.writeNumber(ids[i]);
            json.writeName("name");
            json.writeString(names[i]);
            json.writeName("locationType");
            json.writeNumber(ancestors[i]->getLocationType());
            json.endObject();
        }
    }
    json.endArray();
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply FrontendComputerRoutes::groupsTree(const HttpRequest& request, HttpRequestBodyView body,
                                             const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("groupsTree");
    const HandlerAccessContext& context = m_context.access();
    std::int32_t id = 0;
    const groups::INodePtr node = nodeOfCapture(request, "GROUP", context.groups, id);
    if (!node)
    {
        m_context.reporting().info("Unable to get group when getting groups tree, using id: {}", id);
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    const AccessChecker checker = context.checkerFor(token.getUserUuid());
    if (!checker.canAccessObject(node))
        return replyForErrorCode(utils::ErrorCode::Forbidden);

    const utils::JsonValuePtr json = parseJsonBody(body);
    const bool includeSharedFolders = hasTrueMember(json, "includeSharedFolders");
    if (hasUnreadableAccessRight(json))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const std::optional<taliso::AccessRight> right = parseAccessRight(json);

    // The start node follows the same rule as the nodes below it; when it is left out the reply is empty.
    if (!includeSharedFolders && node->getLocationType() == kSharedFolderLocation)
        return HttpReply::jsonReply(200, "");
    utils::JsonSerializer tree(false, "");
    writeGroupsTree(tree, node, checker, includeSharedFolders, right);
    return HttpReply::jsonReply(200, tree.takeText());
}

HttpReply FrontendComputerRoutes::errors(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("errors");
    const utils::JsonValuePtr json = parseJsonBody(body);
    const Paging paging = getPaging(request, json);

    // Only the errors of computers the user may see: the computers' names and messages tell about them.
    const HandlerAccessContext& context = m_context.access();
    const AccessChecker checker = context.checkerFor(token.getUserUuid());
    std::vector<std::int32_t> computerIds;
    for (const groups::INodePtr& node : checker.getAccessibleGroups(
             context.groups.getRoot(), group_rights::computerVisibility(), AccessChecker::Collect::SubtreeComputers))
        if (node && !node->isGroup() && checker.canAccessObject(node))
            computerIds.push_back(node->getId());

    const std::shared_ptr<da::IConsoleUsersData> data = m_data.createData<da::IConsoleUsersData>(token);
    const da::ErrorPage page = data->getErrors(computerIds, static_cast<std::uint64_t>(paging.offset),
                                               static_cast<std::uint64_t>(paging.count));

    utils::JsonSerializer out(false, "");
    out.beginObject();
    out.writeName("totalCount");
    out.writeNumber(page.total);
    out.writeName("entities");
    out.beginArray();
    for (const da::ErrorInfo& error : page.errors)
    {
        out.nextElement();
        out.beginObject();
        out.writeName("timestamp");
        writeErrorTime(out, error.timestamp);
        out.writeName("computerId");
        out.writeNumber(error.computerId);
        out.writeName("computerName");
        out.writeString(error.computerName);
        out.writeName("errorMessage");
        out.writeString(error.errorMessage);
        out.endObject();
    }
    out.endArray();
    out.endObject();
    return HttpReply::jsonReply(200, out.takeText());
}

}  // namespace web
