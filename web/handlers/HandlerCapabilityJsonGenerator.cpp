/*
 * Turns a token and a grid request into the typed inputs of a grid query, and runs bulk operations
 * on the rows a request selects. The input builders start from the user's language and add groups
 * taken from the request or the root. Both executeOnSelection overloads end in selectRows, which
 * checks access and the selection, builds the inputs, takes a connection, calls the operation per
 * key and then marks the shared page sessions stale. Moving items to another group runs that path
 * twice, first to read and then to write. Bulk refusals travel as a status in the result, while
 * the input builders throw for a forbidden group.
 */
#include "web/handlers/HandlerCapabilityJsonGenerator.h"

#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "common/config/ConfigurationManager.h"
#include "common/errors/DomainError.h"
#include "common/json/JsonObject.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/Connection.h"
#include "db/access/AuditActor.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/IGroupsRoot.h"
#include "db/manager/IConnectionManager.h"
#include "db/statements/ESqlStatement.h"
#include "web/grid/JsonGeneratorQueryWrapper.h"
#include "web/grid/SessionDataCache.h"
#include "web/grid/SessionKey.h"
#include "web/handlers/GroupSelection.h"
#include "web/handlers/IUserProfileSource.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/http/ErrorReplies.h"

namespace web::handler_grid_detail
{

// Location types that a group-scoped list keeps as the user chose them: companies, customers, sites.
bool isKeptLocation(const groups::INodePtr& node)
{
    // The node is dereferenced without a test, so callers must rule out an empty one first, as
    // resolveGroupForUser does.
    const auto type = static_cast<groups::LocationType>(node->getLocationType());
    return type == groups::LocationType::MSP_COMPANY || type == groups::LocationType::MSP_CUSTOMER ||
           type == groups::LocationType::COMPANY;
}

// The lists whose rows belong to groups rather than to computers.
bool listsGroupsOnly(const std::string& name)
{
    // The match is on the exact grid query name. A list whose name is not here gets computers as
    // well as groups in makeSelectionInputs, so a new group-owned list has to be added.
    return name == "rules" || name == "exclusions" || name == "backgroundTasks" || name == "incidents";
}

}  // namespace web::handler_grid_detail

namespace web
{

std::string gridQueryName(ESqlStatement query)
{
    const auto id = static_cast<std::int32_t>(query);
    // Both bounds belong to the valid range. The test runs before the name lookup, so a statement
    // outside the range ends in the exception and never reaches the lookup.
    if (id < dbc::kFirstGridQuery || id > dbc::kLastGridQuery)
        throw std::invalid_argument("Passed ESqlStatement value is outside of the Frontend query enum scope");
    return std::string(dbc::sqlStatementName(id));
}

// The collaborators are copied, but their reference members still point at the application's
// objects, which must therefore outlive this one. The setting for removed machines is read once
// here, so a later change of the configuration does not reach an existing object.
HandlerCapabilityJsonGenerator::HandlerCapabilityJsonGenerator(const Collaborators& collaborators)
    : m_parts(collaborators),
      m_data(collaborators.dataAccess, collaborators.users),
      m_excludeRemoved(collaborators.configuration.getBoolAtPath("Server.ExcludeRemovedMachinesObjects", true))
{
}

HandlerCapabilityJsonGenerator::~HandlerCapabilityJsonGenerator() = default;

std::int32_t HandlerCapabilityJsonGenerator::languageOf(const jwt::Token& token) const
{
    return m_parts.users.getLanguage(token);
}

groups::INodePtr HandlerCapabilityJsonGenerator::accessibleGroupOf(const utils::JsonValuePtr& gridRequest,
                                                                   const AccessChecker& checker) const
{
    // The group can be an empty node when the request names one that does not exist; it goes to
    // the checker as it is, and the checker's answer decides.
    groups::INodePtr group = parseGroupSelection(gridRequest, m_parts.access.groups);
    if (!checker.canAccessObject(group))
        throw utils::DomainError(utils::ErrorCode::Forbidden, "No access to the selected group");
    return group;
}

json_generator::JGInputFilters HandlerCapabilityJsonGenerator::makeUserQueryParameters(const jwt::Token& token) const
{
    json_generator::JGInputFilters inputs;
    inputs.add(json_generator::input::LanguageId{languageOf(token)});
    return inputs;
}

json_generator::JGInputFilters HandlerCapabilityJsonGenerator::makeGroupScopedQueryParameters(
    const utils::JsonValuePtr& gridRequest, const jwt::Token& token, const taliso::AccessRight& right,
    AccessChecker::Collect mode) const
{
    const AccessChecker checker = m_parts.access.checkerFor(token.getUserUuid());
    // This throws for a forbidden group before any input is built. The same checker then collects
    // the accessible nodes, so both steps judge the same user.
    groups::INodePtr group = accessibleGroupOf(gridRequest, checker);
    json_generator::JGInputFilters inputs;
    inputs.add(json_generator::input::LanguageId{languageOf(token)});
    inputs.add(json_generator::input::GroupFilter{group});
    // The second value is the groups-only mark that makeSelectionInputs also fills. It is false
    // here since the caller's mode may collect computers too.
    inputs.add(json_generator::input::AccessibleGroups{checker.getAccessibleGroups(group, right, mode), false});
    return inputs;
}

json_generator::JGInputFilters
HandlerCapabilityJsonGenerator::makeAccessibleGroupsQueryParameters(const jwt::Token& token,
                                                                    const taliso::AccessRight& right) const
{
    const AccessChecker checker = m_parts.access.checkerFor(token.getUserUuid());
    json_generator::JGInputFilters inputs;
    inputs.add(json_generator::input::LanguageId{languageOf(token)});
    // No group comes from a request here, so there is no access test that could throw. The right
    // alone limits what is collected under the root, and no group filter is added.
    inputs.add(json_generator::input::AccessibleGroups{
        checker.getAccessibleGroups(m_parts.access.groups.getRoot(), right, AccessChecker::Collect::SubtreeGroups),
        true});
    return inputs;
}

json_generator::JGInputFilters
HandlerCapabilityJsonGenerator::makeResolvedGroupQueryParameters(const utils::JsonValuePtr& gridRequest,
                                                                 const jwt::Token& token) const
{
    const AccessChecker checker = m_parts.access.checkerFor(token.getUserUuid());
    const groups::INodePtr group = accessibleGroupOf(gridRequest, checker);
    json_generator::JGInputFilters inputs;
    inputs.add(json_generator::input::LanguageId{languageOf(token)});
    // Access was tested on the group the request names, but the filter gets the resolved one,
    // which may be wider. If the user holds computer visibility on a named ordinary group, the
    // filter holds the root; a named computer stays as it is.
    inputs.add(json_generator::input::GroupFilter{resolveGroupForUser(group, token.getUserUuid(), true)});
    return inputs;
}

groups::INodePtr HandlerCapabilityJsonGenerator::resolveGroupForUser(const groups::INodePtr& node,
                                                                     const jwt::Token::UserUuid& user,
                                                                     bool keepComputers) const
{
    // The order of these tests decides the result. A kept location is returned before the
    // visibility test, which would otherwise widen it to the root when it is a group. An empty
    // node fails all three tests and falls through to the home group.
    if (node && handler_grid_detail::isKeptLocation(node))
        return node;
    // With keepComputers false, a computer passes this test by, fails the group test below as
    // well, and so ends at the user's home group.
    if (node && !node->isGroup() && keepComputers)
        return node;
    const taliso::AccessRight visibility = group_rights::computerVisibility();
    if (node && node->isGroup() && m_parts.access.checkerFor(user).canAccessGroup(node, visibility))
        return m_parts.access.groups.getRoot();
    const groups::INodePtr home =
        m_parts.access.groups.findByUuid(m_parts.access.homeGroups.getHomeGroup(user, visibility));
    // The home group is not returned directly: it is first brought to the nearest suitable group,
    // with the root as the fallback.
    return groups::nearestGroupOrRoot(m_parts.access.groups, home);
}

std::vector<std::int32_t> HandlerCapabilityJsonGenerator::getUserAccessibleGroupIds(const jwt::Token& token,
                                                                                    const groups::INodePtr& node) const
{
    std::vector<std::int32_t> ids;
    // The collection mode takes groups only, so no computer ids get into the result.
    for (const groups::INodePtr& group :
         m_parts.access.checkerFor(token.getUserUuid())
             .getAccessibleGroups(node, group_rights::computerVisibility(), AccessChecker::Collect::SubtreeGroups))
        ids.push_back(group->getId());
    return ids;
}

bool HandlerCapabilityJsonGenerator::isAccessToObjectsAllowed(std::int32_t groupId, const jwt::Token::UserUuid& user,
                                                              std::span<const taliso::AccessRight> rights) const
{
    const groups::INodePtr node = m_parts.access.groups.findById(groupId);
    if (!node)
        return false;
    const AccessChecker checker = m_parts.access.checkerFor(user);
    // Without this case an empty list of rights would skip the loop below and return true for a
    // user who may not even see the node.
    if (rights.empty())
        return checker.canAccessObject(node);
    for (const taliso::AccessRight& right : rights)
        if (!checker.canAccessGroup(node, right))
            return false;
    return true;
}

std::optional<ActionAuthenticationInfo>
HandlerCapabilityJsonGenerator::makeAuthenticationInfo(const jwt::Token& token) const
{
    // The test comes first, so neither the user name nor the language is looked up for an API
    // token.
    if (token.isApiScope())
        return std::nullopt;
    return ActionAuthenticationInfo{m_parts.users.getUserName(token), token.getUserUuid(), languageOf(token)};
}

HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult
HandlerCapabilityJsonGenerator::executeOnSelection(const utils::JsonValuePtr& gridRequest, const jwt::Token& token,
                                                   ESqlStatement query, const taliso::AccessRight& right,
                                                   const RowOperation& operation, AuditHandler::AuditHelper* audit,
                                                   const json_generator::JGInputFilters* extraInputs) const
{
    // As many attempts as a handler's data-access object gives its calls.
    constexpr std::uint32_t kSelectionAttempts = 10;
    // The connection is wrapped in a callable instead of being taken here, so a request that
    // selectRows refuses with 403 or 400 takes none.
    return selectRows([this] { return m_parts.connections.getConnection(kSelectionAttempts); }, gridRequest, token,
                      query, right, operation, audit, extraInputs);
}

HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult HandlerCapabilityJsonGenerator::executeOnSelection(
    std::shared_ptr<dbc::Connection> connection, const utils::JsonValuePtr& gridRequest, const jwt::Token& token,
    ESqlStatement query, const taliso::AccessRight& right, const RowOperation& operation,
    AuditHandler::AuditHelper* audit, const json_generator::JGInputFilters* extraInputs) const
{
    // Capturing the parameter by reference is enough because selectRows calls the lambda before it
    // returns and does not keep it.
    return selectRows([&connection] { return connection; }, gridRequest, token, query, right, operation, audit,
                      extraInputs);
}

HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult HandlerCapabilityJsonGenerator::selectRows(
    const std::function<std::shared_ptr<dbc::Connection>()>& connect, const utils::JsonValuePtr& gridRequest,
    const jwt::Token& token, ESqlStatement query, const taliso::AccessRight& right, const RowOperation& operation,
    AuditHandler::AuditHelper* audit, const json_generator::JGInputFilters* extraInputs) const
{
    const groups::INodePtr group = parseGroupSelection(gridRequest, m_parts.access.groups);
    const jwt::Token::UserUuid& user = token.getUserUuid();
    const AccessChecker checker = m_parts.access.checkerFor(user);
    // A statement that is no grid query throws here, before the access test, so no audit record is
    // written for it.
    const std::string name = gridQueryName(query);

    // Only queries that depend on a group are refused here. For the others the group still goes
    // into the inputs, where the accessible nodes under it are collected with the right.
    if (m_parts.generator.isGroupDependent(name) && !checker.canAccessObject(group))
    {
        if (audit)
            audit->writeRecord(ah::ActionHistoryStatus::Forbidden);
        return {403, 0};
    }

    // A missing request or one that is not an object gives an empty selection, which ends in the
    // 400 below instead of a failing member access.
    const utils::JsonValuePtr selection =
        gridRequest && gridRequest->isObject() ? gridRequest->asObject().find("selection") : nullptr;
    // Only the kind of the member is tested. An array that picks out no rows passes and ends in
    // the 404 further down.
    if (!selection || !selection->isArray())
    {
        m_parts.reporting.info("Cannot get selection from the request.");
        return {400, 0};
    }

    // The session id is paired with the user in the key below, so the same id sent by two users
    // gives two different keys.
    const boost::uuids::uuid sessionId = getSessionId(gridRequest, user);

    const json_generator::JGInputFilters inputs =
        makeSelectionInputs(gridRequest, token, name, group, right, extraInputs);

    const std::shared_ptr<dbc::Connection> connection = connect();
    // Keys arrive in vectors, and the operation runs for each key inside the generator's call. It
    // must therefore cope with the selection's connection being in use by the walk.
    const std::optional<std::int64_t> count = m_parts.generator.forEachSelectedKey(
        name, *connection, inputs, user, SessionKey{sessionId, user}, [&operation](std::vector<std::int64_t>& keys) {
            for (const std::int64_t key : keys)
                operation(key);
        });
    // The rows may have changed: no list may be served from a session collected before.
    m_parts.sessions.invalidateAll();
    // A missing count is treated like a count of zero. Both answer 404, and the cached lists have
    // been marked stale by then.
    if (count.value_or(0) == 0)
        return {404, 0};
    return {200, *count};
}

void HandlerCapabilityJsonGenerator::invalidateCachedLists() const
{
    m_parts.sessions.invalidateAll();
}

json_generator::JGInputFilters
HandlerCapabilityJsonGenerator::makeSelectionInputs(const utils::JsonValuePtr& gridRequest, const jwt::Token& token,
                                                    const std::string& name, const groups::INodePtr& group,
                                                    const taliso::AccessRight& right,
                                                    const json_generator::JGInputFilters* extraInputs) const
{
    // The extra inputs are copied, so the caller's object stays unchanged and can serve another
    // call.
    json_generator::JGInputFilters inputs = extraInputs ? *extraInputs : json_generator::JGInputFilters();
    // This is noted before the language is added: if the extra inputs already hold one, it stays
    // the only language and the token's is not looked up.
    const bool languageGiven = inputs.first<json_generator::input::LanguageId>() != nullptr;
    inputs.add(json_generator::input::GridRequest{gridRequest});
    if (!languageGiven)
        inputs.add(json_generator::input::LanguageId{languageOf(token)});
    const bool groupsOnly = handler_grid_detail::listsGroupsOnly(name);
    std::vector<groups::INodePtr> accessible =
        m_parts.access.checkerFor(token.getUserUuid())
            .getAccessibleGroups(group, right,
                                 groupsOnly ? AccessChecker::Collect::SubtreeGroups
                                            : AccessChecker::Collect::SubtreeGroupsAndComputers);
    const groups::INodePtr root = m_parts.access.groups.getRoot();
    // The root is recognised by id, not by pointer. With a root of id 1, a request for group 5
    // gives "0" and one for group 1 gives "1"; an empty group gives "0".
    const bool topLevel = group && root && group->getId() == root->getId();
    inputs.add(json_generator::input::GroupFilter{group});
    // The list is moved from here, so it must not be read after this line. The groups-only mark
    // has to agree with the collection mode chosen above, and both come from the same flag.
    inputs.add(json_generator::input::AccessibleGroups{std::move(accessible), groupsOnly});
    inputs.add(json_generator::input::NamedParameter{"TOP.LEVEL.GROUP", topLevel ? "1" : "0"});
    inputs.add(json_generator::input::ObjectReference{right});
    inputs.add(json_generator::input::ExcludeRemoved{m_excludeRemoved});
    return inputs;
}

HttpReply HandlerCapabilityJsonGenerator::updateItemsAccessGroup(HttpRequestBodyView body, const jwt::Token& token,
                                                                 ESqlStatement query, ah::DatabaseObjectType type,
                                                                 std::span<const taliso::AccessRight> rights,
                                                                 AuditHandler::AuditHelper* audit) const
{
    // The target is read from the body as sent; the selection from the grid request, which the console may
    // wrap in "body".
    const utils::JsonValuePtr root = parseJsonBody(body) ? utils::JsonValue::parseTextDefault(body.text()) : nullptr;
    if (!root)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // For a body like {"accessGroupId": 7, "body": {"selection": [...]}} the target 7 comes from
    // the outer object, while the grid request below is the inner one.
    std::int64_t target = 0;
    utils::JsonObject::getInt64(root, "accessGroupId", target);
    const utils::JsonValuePtr gridRequest = parseJsonBody(body);
    const std::shared_ptr<da::IObjectAccessGroupsData> data = m_data.createData<da::IObjectAccessGroupsData>(token);
    const taliso::AccessRight visibility = group_rights::computerVisibility();

    // First only read where every selected item is now: the user must hold the rights there and on the
    // target before anything moves.
    // An item that is gone counts as one in group -1, on which nobody holds rights.
    std::set<int> groupsInvolved;
    // The selection is made with computer visibility, not with the rights the caller demands;
    // those are tested separately on the collected groups. The set keeps one entry per group, so
    // 300 items in two groups cost two checks plus one for the target.
    ExecuteOnSelectionResult result = executeOnSelection(gridRequest, token, query, visibility, [&](std::int64_t id) {
        groupsInvolved.insert(data->getObjectAccessGroup(id, type).value_or(-1));
    });
    // A refused or empty selection ends here, before the rights are tested and before anything is
    // written.
    if (result.status != 200)
        return HttpReply::stockReply(result.status);
    // The target is narrowed with the same cast here and in the move below, so the group whose
    // rights are tested is the group the items go to.
    groupsInvolved.insert(static_cast<int>(target));
    const AccessChecker checker = m_parts.access.checkerFor(token.getUserUuid());
    // The set is walked in ascending order, so the -1 of a vanished item comes first and stops the
    // move before the real groups are tested.
    for (const int group : groupsInvolved)
        if (!checker.hasAllRightsOnGroup(group, rights))
            return replyForErrorCode(utils::ErrorCode::Forbidden);

    // The actor stays empty without an audit helper, and the update then gets a null pointer. It
    // lives in this function, so the pointers handed out below are valid only during the second
    // pass.
    std::optional<da::AuditActor> actor;
    if (audit)
        actor = da::AuditActor{audit->getUserUuid(), [audit] { audit->markWritten(); }};
    bool movedAll = true;
    // The first pass kept groups and not item ids, so the selection is run again to reach the
    // items. Its status replaces the first one and decides the reply.
    result = executeOnSelection(gridRequest, token, query, visibility, [&](std::int64_t id) {
        // One item that cannot be moved does not stop the others; it only turns the final reply
        // into an error.
        if (!data->updateObjectAccessGroup(id, static_cast<int>(target), type, actor ? &*actor : nullptr))
            movedAll = false;
    });
    return replyOfSelection(result, movedAll);
}

HttpReply HandlerCapabilityJsonGenerator::makeAffectedRowsReply(const ExecuteOnSelectionResult& result)
{
    utils::JsonSerializer json(true);
    json.beginObject();
    json.writeName("affectedRows");
    // This is the number of rows selected, as counted by the grid walk, and not a count of
    // successful operations. Three selected rows give {"affectedRows":3}.
    json.writeNumber(result.affectedRows);
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply HandlerCapabilityJsonGenerator::replyOfSelection(const ExecuteOnSelectionResult& result,
                                                           bool everyRowSucceeded)
{
    // The status is tested before the flag, since the flag keeps its initial true when no row was
    // processed. A 404 thus stays a 404, while status 200 with five rows and one failure gives the
    // internal error and drops the count.
    if (result.status != 200)
        return HttpReply::stockReply(result.status);
    if (!everyRowSucceeded)
        return replyForErrorCode(utils::ErrorCode::Internal);
    return makeAffectedRowsReply(result);
}

}  // namespace web
