// The groups and computers rules and exclusions apply to, as the console reads and replaces them, and the
// move of exclusions to another access group.
#include <set>
#include <span>
#include <string>
#include <vector>

#include "common/errors/LogCaught.h"
#include "common/json/JsonParserError.h"
#include "common/reporting/IReporting.h"
#include "db/access/AuditActor.h"
#include "db/access/IConsoleExclusionsData.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/TargetsReply.h"
#include "web/http/ErrorReplies.h"
#include "web/rules/RulesAndExclusionsHandler.h"

namespace web
{

namespace targets_routes_detail
{

// Write access is what both manage rights ask for. Each constant is used twice in an update: in a
// one-element span for the object's own access group, and through Kind::right for each target
// group the request names.
const taliso::AccessRight kManageRules{rights::createManageRules, taliso::AccessType::Write};
const taliso::AccessRight kManageExclusions{rights::createManageExclusion, taliso::AccessType::Write};

// What differs between rules and exclusions, so that checkObject and requestedTargets can serve
// both. The texts go to the reporting log; the client gets only a status or an error code.
struct Kind
{
    // Goes with the id when the access group is looked up, as the id alone does not say whether it
    // is a rule's or an exclusion's.
    ah::DatabaseObjectType type;
    TargetGroupsChecker::Kind targetsKind;
    // A reference, so the right must outlive the Kind; both instances below bind it to a constant
    // of this namespace.
    const taliso::AccessRight& right;
    const char* emptyBody;
    const char* invalidTargets;
    const char* failed;
    const char* fetchFailed;
};

// Filled by position. The last four members are all const char*, so swapping two of them still
// compiles and only shows as a wrong log line.
const Kind kRule{ah::DatabaseObjectType::Rule,
                 TargetGroupsChecker::Kind::Rule,
                 kManageRules,
                 "Cannot update targets for rule. Request body empty.",
                 "Cannot update targets for rule. Invalid targets provided.",
                 "Failed to update targets for rule.",
                 "Failed to fetch targets for rule."};
const Kind kExclusion{ah::DatabaseObjectType::Exclusion,
                      TargetGroupsChecker::Kind::Exclusion,
                      kManageExclusions,
                      "Cannot update targets for exclusion. Request body empty.",
                      "Cannot update targets for exclusion. Invalid targets provided.",
                      "Failed to update targets for exclusion.",
                      "Failed to fetch targets for exclusion."};

// The object's access group is read and the caller's right on it checked: a reply when the caller may
// not go on.
std::optional<HttpReply> checkObject(da::IObjectAccessGroupsData& data, const HandlerCapabilityJsonGenerator& grid,
                                     const Kind& kind, std::int32_t id, const jwt::Token& token,
                                     std::span<const taliso::AccessRight> rights)
{
    // An object with no access group to be found is answered as invalid input, before any right is
    // looked at.
    const std::optional<int> group = data.getObjectAccessGroup(id, kind.type);
    if (!group)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // The methods that read pass an empty span of rights, the ones that update pass the single
    // manage right of their kind.
    if (!grid.isAccessToObjectsAllowed(*group, token.getUserUuid(), rights))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    // Empty means the caller may go on, so callers test for a reply and return it at once.
    return std::nullopt;
}

}  // namespace targets_routes_detail

// Checks the rule's access group first and reads the targets only afterwards, so a refused caller
// causes no target lookup.
HttpReply RulesAndExclusionsHandler::getRuleTargetDetails(const HttpRequest& request, HttpRequestBodyView,
                                                          const jwt::Token& token)
{
    using namespace targets_routes_detail;
    // Held in a named local so that it lives until the method returns, whichever return is taken.
    const std::optional<TimingSample> timing = startTiming("getRuleTargetDetails");
    std::int32_t id = 0;
    if (!request.getUriArgument(id, "RULE"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // The names are bound in the order of the template arguments. The update methods ask for the
    // same two interfaces the other way round, so copying a line between them needs care.
    const auto [consoleExclusions, accessGroups] =
        m_c.data.createData<da::IConsoleExclusionsData, da::IObjectAccessGroupsData>(token);
    // The reply is moved out of the optional instead of copied.
    if (auto refused = checkObject(*accessGroups, m_c.grid, kRule, id, token, {}))
        return std::move(*refused);
    // Only an absent result is a failure; a rule with an empty list of targets still gets a normal
    // reply.
    const std::optional<std::vector<da::Target>> targets = consoleExclusions->getTargetsDetailsForRule(id);
    if (!targets)
    {
        m_c.reporting.error("{}", kRule.fetchFailed);
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    return makeTargetsReply(*targets, m_c.access, token);
}

// Same path as for a rule, but with the EXCLUSION argument and kExclusion for the access check.
HttpReply RulesAndExclusionsHandler::getExclusionTargetDetails(const HttpRequest& request, HttpRequestBodyView,
                                                               const jwt::Token& token)
{
    using namespace targets_routes_detail;
    const std::optional<TimingSample> timing = startTiming("getExclusionTargetDetails");
    std::int32_t id = 0;
    if (!request.getUriArgument(id, "EXCLUSION"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const auto [consoleExclusions, accessGroups] =
        m_c.data.createData<da::IConsoleExclusionsData, da::IObjectAccessGroupsData>(token);
    if (auto refused = checkObject(*accessGroups, m_c.grid, kExclusion, id, token, {}))
        return std::move(*refused);
    // The lookup for exclusions goes straight into the reply, without the test for an absent
    // result that rules have.
    return makeTargetsReply(consoleExclusions->getTargetsDetailsForExclusion(id), m_c.access, token);
}

namespace targets_routes_detail
{

// The requested targets, every one of them manageable by the caller, with the stored targets the caller
// may not manage (`foreign`) kept; none (and logged) when the request cannot be used.
std::optional<std::vector<int>> requestedTargets(HttpRequestBodyView body, const Kind& kind,
                                                 const AccessChecker& checker, const std::set<int>& foreign,
                                                 IReporting& reporting, int& status)
{
    std::vector<std::int32_t> ids;
    try
    {
        // A false return is treated as an empty body, while malformed JSON arrives as an
        // exception. Both end in status 400 but are logged differently; exceptions of other types
        // leave this function.
        if (!parseTargetIds(body, ids))
        {
            reporting.error("{}", kind.emptyBody);
            status = 400;
            return std::nullopt;
        }
    }
    catch (const utils::JsonParserError&)
    {
        utils::logCaughtException(reporting, "targets");
        status = 400;
        return std::nullopt;
    }
    // A set, so repeated ids collapse and the result is sorted: a body naming 7, 3 and 7 with
    // foreign holding 5 gives 3, 5, 7.
    std::set<int> wanted;
    for (const std::int32_t id : ids)
    {
        // One group the caller may not manage rejects the whole request, so a list is never
        // applied in part.
        if (!checker.canAccessGroupById(kind.right, id))
        {
            reporting.error("{}", kind.invalidTargets);
            status = 400;
            return std::nullopt;
        }
        wanted.insert(id);
    }
    // Must follow the loop: the caller has no right to these groups, so checking them like
    // requested ids would refuse every such update. Without them, replacing the list would drop
    // targets the caller cannot manage.
    wanted.insert(foreign.begin(), foreign.end());
    return std::vector<int>(wanted.begin(), wanted.end());
}

}  // namespace targets_routes_detail

// Replaces the whole target list in a fixed order: check the object, merge the request with the
// foreign targets, store, pass the list to ruleTargets, then notify the agents. Each failure
// returns before the steps after it, so nothing is announced that was not stored.
HttpReply RulesAndExclusionsHandler::updateRuleTargets(const HttpRequest& request, HttpRequestBodyView body,
                                                       const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    using namespace targets_routes_detail;
    const std::optional<TimingSample> timing = startTiming("updateRuleTargets");
    std::int32_t id = 0;
    if (!request.getUriArgument(id, "RULE"))
    {
        m_c.reporting.error("Cannot update targets. Rule id not provided.");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    // Set before the access check, so the audit helper already knows the object when a later step
    // refuses or fails.
    audit.setObjectId(id);
    const auto [accessGroups, consoleExclusions] =
        m_c.data.createData<da::IObjectAccessGroupsData, da::IConsoleExclusionsData>(token);
    if (auto refused = checkObject(*accessGroups, m_c.grid, kRule, id, token, std::span(&kManageRules, 1)))
        return std::move(*refused);
    // A rule without a stored family keeps no targets to add; its update then fails below.
    const std::optional<std::set<int>> foreign =
        m_c.access.targetsChecker(m_c.data).ruleTargetGroupsWithoutRight(id, token.getUserUuid());
    // Read only when requestedTargets returns nothing, and on each of those paths it has been set
    // to 400.
    int status = 200;
    const std::optional<std::vector<int>> targets =
        requestedTargets(body, kRule, m_c.access.checkerFor(token.getUserUuid()), foreign.value_or(std::set<int>()),
                         m_c.reporting, status);
    if (!targets)
        return HttpReply::stockReply(status);
    // The callback captures audit by reference, so the actor must not outlive this call. It lets
    // the data layer mark the audit entry as written.
    const da::AuditActor actor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
    // The update yields the rule's family id, which is needed below because ruleTargets is keyed
    // by family and not by the rule id from the request.
    const std::optional<int> family =
        foreign ? consoleExclusions->updateTargetsForRule(id, *targets, &actor) : std::nullopt;
    if (!family)
    {
        m_c.reporting.error("{}", kRule.failed);
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    // The pointer may be null, in which case the stored update stands alone.
    if (m_c.ruleTargets)
        m_c.ruleTargets->setRuleFamilyTargets(*family, *targets);
    // Comes after both updates, so that whoever reacts to the notice finds the new targets in
    // place.
    m_c.agents.notifyDataChanged();
    return HttpReply::stockReply(200);
}

// Follows the order of updateRuleTargets, but there is no family: the exclusion's own id is the
// key for storing and for ruleTargets, and the update reports plain success or failure.
HttpReply RulesAndExclusionsHandler::updateExclusionTargets(const HttpRequest& request, HttpRequestBodyView body,
                                                            const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    using namespace targets_routes_detail;
    const std::optional<TimingSample> timing = startTiming("updateExclusionTargets");
    std::int32_t id = 0;
    if (!request.getUriArgument(id, "EXCLUSION"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    audit.setObjectId(id);
    const auto [accessGroups, consoleExclusions] =
        m_c.data.createData<da::IObjectAccessGroupsData, da::IConsoleExclusionsData>(token);
    if (auto refused = checkObject(*accessGroups, m_c.grid, kExclusion, id, token, std::span(&kManageExclusions, 1)))
        return std::move(*refused);
    // Read before the update, since these stored targets have to be merged into the list that
    // replaces them.
    const std::set<int> foreign =
        m_c.access.targetsChecker(m_c.data).targetGroupsWithoutRight(kExclusion.targetsKind, id, token.getUserUuid());
    int status = 200;
    const std::optional<std::vector<int>> targets =
        requestedTargets(body, kExclusion, m_c.access.checkerFor(token.getUserUuid()), foreign, m_c.reporting, status);
    if (!targets)
        return HttpReply::stockReply(status);
    const da::AuditActor actor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
    if (!consoleExclusions->updateTargetsForExclusion(id, *targets, &actor))
    {
        m_c.reporting.error("{}", kExclusion.failed);
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    // Gets the merged list, foreign targets included, so that it matches what was just stored.
    if (m_c.ruleTargets)
        m_c.ruleTargets->setExclusionTargets(id, *targets);
    m_c.agents.notifyDataChanged();
    return HttpReply::stockReply(200);
}

// Leaves the whole move to the grid helper and supplies only what is particular to exclusions: the
// table name, the object type and the right needed. The request object is unused, so the client's
// input comes from the body.
HttpReply RulesAndExclusionsHandler::updateExclusionsAccessGroup(const HttpRequest&, HttpRequestBodyView body,
                                                                 const jwt::Token& token,
                                                                 AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("updateExclusionsAccessGroup");
    return m_c.grid.updateItemsAccessGroup(body, token, dbc::sqlStatement<"exclusions">(),
                                           ah::DatabaseObjectType::Exclusion,
                                           std::span(&targets_routes_detail::kManageExclusions, 1), &audit);
}

}  // namespace web
