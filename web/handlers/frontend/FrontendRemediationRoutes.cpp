/*
 * Runs remediation requests of the web console and keeps their audit record. remediation() parses
 * the body, checks that the user may see the named computer, then hands over to
 * dispatchRemediation(), which checks the rights the action requires and calls the runner. A
 * record object on the route's stack collects the computer and the status along the way and is
 * stored when the route returns or throws. The two incident routes pass their requests on, one to
 * remediation() and the other to the hash routes' blockHash().
 */
#include "web/handlers/frontend/FrontendRemediationRoutes.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/errors/ErrorCode.h"
#include "common/errors/LogCaught.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/IActionHistoryData.h"
#include "db/access/IObjectTagsData.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/HandlerCapabilityQol.h"
#include "web/handlers/IRemediationRunner.h"
#include "web/handlers/RemediationOutcome.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/TimingSample.h"
#include "web/handlers/frontend/FrontendHashRoutes.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{
namespace
{

// The request's member when the body is an object; none otherwise.
bool isComputerId(const utils::JsonValue& value)
{
    // The range test has to come before the cast to 32 bits: 4294967301 would turn into 5 there,
    // and the access check would look at a computer the request did not name. A string fails on
    // its kind alone.
    return value.kind() == utils::JsonValue::Int && value.intValue() >= std::numeric_limits<std::int32_t>::min() &&
           value.intValue() <= std::numeric_limits<std::int32_t>::max();
}

// The route's own record of a remediation on a computer, stored whichever way the route ends; nothing for a
// request that names no computer (the audit adapter records a failed one).
class RemediationRecord
{
public:
    // Keeps references, so the reporting, the data area and the audit helper must outlive the
    // record: its destructor uses them.
    RemediationRecord(IReporting& reporting, da::IActionHistoryData& data, AuditHandler::AuditHelper& audit,
                      std::int32_t kind)
        : m_reporting(reporting), m_data(data), m_audit(audit), m_kind(kind)
    {
    }
    // Not copyable, since a copy would store the same remediation a second time from its own
    // destructor.
    RemediationRecord(const RemediationRecord&) = delete;
    RemediationRecord& operator=(const RemediationRecord&) = delete;

    ~RemediationRecord()
    {
        // 0 stands for "no computer set", so a request without one also leaves the audit helper
        // unmarked.
        if (m_computerId == 0)
            return;
        // A destructor is noexcept by default: an exception leaving it would end the process, so a
        // failed store is only logged and the route's reply stands.
        try
        {
            // A nil user UUID is stored as no user at all, not as a user with an all-zero id.
            const boost::uuids::uuid& user = m_audit.getUserUuid();
            m_data.tryStoreObject(ah::ActionHistoryRecord(
                m_computerId, m_kind, static_cast<std::int32_t>(ah::DatabaseObjectType::Computer),
                static_cast<std::int32_t>(ah::ActionHistoryOperation::Remediation), static_cast<std::int32_t>(m_status),
                user.is_nil() ? std::nullopt : std::optional<boost::uuids::uuid>(user), std::nullopt));
            // Reached only when the store call did not throw, so after an exception the audit
            // helper stays unmarked.
            m_audit.markWritten();
        }
        catch (const std::exception&)
        {
            utils::logCaughtException(m_reporting, "Cannot store the audit record of a remediation");
        }
    }

    void setComputer(std::int32_t computerId) { m_computerId = computerId; }
    void setStatus(ah::ActionHistoryStatus status) { m_status = status; }

private:
    IReporting& m_reporting;
    da::IActionHistoryData& m_data;
    AuditHandler::AuditHelper& m_audit;
    std::int32_t m_kind;
    std::int64_t m_computerId = 0;
    // Stays Failure until a later step sets it, so a route that throws after setComputer is
    // recorded as failed.
    ah::ActionHistoryStatus m_status = ah::ActionHistoryStatus::Failure;
};

}  // namespace

// The context and the hash routes are held by reference and must outlive this object.
FrontendRemediationRoutes::FrontendRemediationRoutes(const FrontendRouteContext& context, Data data,
                                                     FrontendHashRoutes& hash, Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_hash(hash), m_collaborators(std::move(collaborators))
{
}

RemediationOutcome FrontendRemediationRoutes::dispatchRemediation(const utils::JsonValuePtr& request,
                                                                  const jwt::Token& token,
                                                                  audit_log::IAuditContext& audit)
{
    // Tested here as well as in remediation(), because this method is public and can be called
    // without that route.
    if (!m_collaborators.remediations)
        return {503, {}};
    const IRemediationRunner& runner = *m_collaborators.remediations;
    const std::optional<IRemediationRunner::Action> action = runner.describe(request);
    if (!action)
        return {400, {}};
    // access() throws without the console services, so it is called only for an action that
    // requires rights; one that requires none goes straight to the runner.
    if (!action->requiredRights.empty())
    {
        const HandlerAccessContext& context = m_context.access();
        const AccessChecker checker = context.checkerFor(token.getUserUuid());
        if (action->targetComputers.empty())
        {
            // An action that names no computer reaches every agent: it needs its rights on the whole tree.
            const groups::INodePtr root = context.groups.getRoot();
            // A tree without a root refuses the action, as there is no group to check the rights
            // on.
            if (!root || !checker.hasAllRightsOnGroup(root->getId(), action->requiredRights))
                return {403, {}};
        }
        // All targets are checked before anything runs: with targets 5, 7 and 9 and no rights on
        // 7, the answer is 403 and 5 is not touched either.
        for (const int computerId : action->targetComputers)
            if (!checker.hasAllRightsOnGroup(computerId, action->requiredRights))
                return {403, {}};
    }
    // The identity handed to the runner comes from the grid capability when there is one. Without
    // it a user's token gives just its UUID, and an API-scope token leaves the caller empty.
    std::optional<ActionAuthenticationInfo> caller;
    if (m_context.optionalGrid())
        caller = m_context.optionalGrid()->makeAuthenticationInfo(token);
    else if (!token.isApiScope())
        caller = ActionAuthenticationInfo{{}, token.getUserUuid(), 0};
    return runner.run(request, audit, caller);
}

HttpReply FrontendRemediationRoutes::remediation(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                                 AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = m_context.startTiming("remediation");
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const utils::JsonValuePtr request = utils::JsonValue::parseTextDefault(body.text());
    // Must precede the describe call below, which dereferences the pointer.
    if (!m_collaborators.remediations)
        return replyForErrorCode(utils::ErrorCode::Unavailable);

    // Declared before the record so that it is destroyed after it: the record's destructor still
    // stores through history.
    const auto [history, objectTags] = m_data.createData<da::IActionHistoryData, da::IObjectTagsData>(token);
    const std::optional<IRemediationRunner::Action> action = m_collaborators.remediations->describe(request);
    // An unknown action is recorded with kind 0; dispatchRemediation describes the request again
    // and answers it with 400.
    RemediationRecord record(m_context.reporting(), *history, audit, action ? action->kind : 0);

    if (const utils::JsonValuePtr computer = jsonMember(request, "computer"))
    {
        // A computer the check cannot read must not slip past it.
        if (!isComputerId(*computer))
        {
            m_context.reporting().info("Remediation request with a computer that is no computer id");
            return replyForErrorCode(utils::ErrorCode::InvalidInput);
        }
        const auto computerId = static_cast<std::int32_t>(computer->intValue());
        // Set before the access check, so that a refused attempt is recorded too, with the
        // computer it aimed at.
        record.setComputer(computerId);
        const HandlerAccessContext& context = m_context.access();
        if (!context.checkerFor(token.getUserUuid()).canAccessObject(context.groups.findById(computerId)))
        {
            record.setStatus(ah::ActionHistoryStatus::Forbidden);
            return replyForErrorCode(utils::ErrorCode::Forbidden);
        }
    }

    // If this throws, the record keeps its Failure status and is stored while the stack unwinds.
    const RemediationOutcome outcome = dispatchRemediation(request, token, audit);
    record.setStatus(AuditHandler::classify(outcome.status));

    const utils::JsonValuePtr alarm = jsonMember(request, "alarm");
    // The tag is tried only after a remediation that answered 200. The record has its status by
    // then, so a failed tagging turns the reply into an internal error while the record keeps the
    // remediation's own outcome.
    if (outcome.status == 200 && alarm && alarm->kind() == utils::JsonValue::Int && m_collaborators.isStaffAccount &&
        m_collaborators.isStaffAccount(token))
    {
        const std::vector<std::int64_t> alarms{alarm->intValue()};
        if (!m_collaborators.staffTags ||
            !m_collaborators.staffTags->createQolTags(ah::DatabaseObjectType::Alarm, *objectTags, alarms, &audit))
            return replyForErrorCode(utils::ErrorCode::Internal);
    }
    // An outcome without a message gets the stock reply for its status; otherwise the message is
    // the JSON body.
    if (outcome.message.empty())
        return HttpReply::stockReply(outcome.status);
    return HttpReply::jsonReply(outcome.status, outcome.message);
}

HttpReply FrontendRemediationRoutes::remediateIncidentAction(const HttpRequest& request, HttpRequestBodyView body,
                                                             const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    // Incidents are kept by this server: the remediation is the console's own.
    return remediation(request, body, token, audit);
}

HttpReply FrontendRemediationRoutes::remediateIncidentBlockHash(const HttpRequest& request, HttpRequestBodyView body,
                                                                const jwt::Token& token,
                                                                AuditHandler::AuditHelper& audit)
{
    // No RemediationRecord is made on this path; the audit helper goes to blockHash as it came.
    return m_hash.blockHash(request, body, token, audit);
}

}  // namespace web
