// The console's remediation routes: a remediation request run through the server's remediation handlers
// after the checks of the caller's rights on what it targets.
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/IDataAccess.h"
#include "db/groups/IGroupsManager.h"
#include "web/access/AccessChecker.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/FrontendHandler.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityDataAccess.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/HandlerCapabilityQol.h"
#include "web/handlers/IRemediationRunner.h"

namespace web
{
namespace
{

// The request's member when the body is an object; none otherwise.
utils::JsonValuePtr memberOf(const utils::JsonValuePtr& request, const char* name)
{
    return request && request->isObject() ? request->asObject().find(name) : nullptr;
}

bool isComputerId(const utils::JsonValue& value)
{
    return value.kind() == utils::JsonValue::Int && value.intValue() >= std::numeric_limits<std::int32_t>::min() &&
           value.intValue() <= std::numeric_limits<std::int32_t>::max();
}

// The route's own record of a remediation on a computer, stored whichever way the route ends; nothing for a
// request that names no computer (the audit adapter records a failed one).
class RemediationRecord
{
public:
    RemediationRecord(IReporting& reporting, da::IDataAccess& data, AuditHandler::AuditHelper& audit, std::int32_t kind)
        : m_reporting(reporting), m_data(data), m_audit(audit), m_kind(kind)
    {
    }
    RemediationRecord(const RemediationRecord&) = delete;
    RemediationRecord& operator=(const RemediationRecord&) = delete;

    ~RemediationRecord()
    {
        if (m_computerId == 0)
            return;
        try
        {
            const boost::uuids::uuid& user = m_audit.getUserUuid();
            m_data.tryStoreObject(ah::ActionHistoryRecord(
                m_computerId, m_kind, static_cast<std::int32_t>(DatabaseObjectType::Computer),
                static_cast<std::int32_t>(ah::ActionHistoryOperation::Remediation), static_cast<std::int32_t>(m_status),
                user.is_nil() ? std::nullopt : std::optional<boost::uuids::uuid>(user), std::nullopt));
            m_audit.markWritten();
        }
        catch (const std::exception& e)
        {
            m_reporting.errorWithException(e, "Cannot store the audit record of a remediation");
        }
    }

    void setComputer(std::int32_t computerId) { m_computerId = computerId; }
    void setStatus(ah::ActionHistoryStatus status) { m_status = status; }

private:
    IReporting& m_reporting;
    da::IDataAccess& m_data;
    AuditHandler::AuditHelper& m_audit;
    std::int32_t m_kind;
    std::int64_t m_computerId = 0;
    ah::ActionHistoryStatus m_status = ah::ActionHistoryStatus::Failure;
};

}  // namespace

RemediationOutcome FrontendHandler::dispatchRemediation(const utils::JsonValuePtr& request, const jwt::Token& token,
                                                        audit_log::IAuditContext& audit)
{
    if (!m_services || !m_services->remediations)
        return {503, {}};
    const IRemediationRunner& runner = *m_services->remediations;
    const std::optional<IRemediationRunner::Action> action = runner.describe(request);
    if (!action)
        return {400, {}};
    if (!action->requiredRights.empty())
    {
        const HandlerAccessContext& context = access();
        const AccessChecker checker = context.checkerFor(token.getUserUuid());
        if (action->targetComputers.empty())
        {
            // An action that names no computer reaches every agent: it needs its rights on the whole tree.
            const groups::INodePtr root = context.groups.getRoot();
            if (!root || !checker.hasAllRightsOnGroup(root->getId(), action->requiredRights))
                return {403, {}};
        }
        for (const int computerId : action->targetComputers)
            if (!checker.hasAllRightsOnGroup(computerId, action->requiredRights))
                return {403, {}};
    }
    std::optional<ActionAuthenticationInfo> caller;
    if (m_services->grid)
        caller = m_services->grid->makeAuthenticationInfo(token);
    else if (!token.isApiScope())
        caller = ActionAuthenticationInfo{{}, token.getUserUuid(), 0};
    return runner.run(request, audit, caller);
}

HttpReply FrontendHandler::remediation(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                       AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("remediation");
    if (body.empty())
        return HttpReply::stockReply(400);
    const utils::JsonValuePtr request = utils::JsonValue::parseTextDefault(body.text());
    if (!m_services || !m_services->remediations)
        return HttpReply::stockReply(503);

    const std::shared_ptr<da::IDataAccess> data = m_data.createDataAccess(token);
    const std::optional<IRemediationRunner::Action> action = m_services->remediations->describe(request);
    RemediationRecord record(m_reporting, *data, audit, action ? action->kind : 0);

    if (const utils::JsonValuePtr computer = memberOf(request, "computer"))
    {
        // A computer the check cannot read must not slip past it.
        if (!isComputerId(*computer))
        {
            m_reporting.info("Remediation request with a computer that is no computer id");
            return HttpReply::stockReply(400);
        }
        const auto computerId = static_cast<std::int32_t>(computer->intValue());
        record.setComputer(computerId);
        const HandlerAccessContext& context = access();
        if (!context.checkerFor(token.getUserUuid()).canAccessObject(context.groups.findById(computerId)))
        {
            record.setStatus(ah::ActionHistoryStatus::Forbidden);
            return HttpReply::stockReply(403);
        }
    }

    const RemediationOutcome outcome = dispatchRemediation(request, token, audit);
    record.setStatus(AuditHandler::classify(outcome.status));

    const utils::JsonValuePtr alarm = memberOf(request, "alarm");
    if (outcome.status == 200 && alarm && alarm->kind() == utils::JsonValue::Int && m_services->isStaffAccount &&
        m_services->isStaffAccount(token))
    {
        const std::vector<std::int64_t> alarms{alarm->intValue()};
        if (!m_services->staffTags ||
            !m_services->staffTags->createQolTags(DatabaseObjectType::Alarm, *data, alarms, &audit))
            return HttpReply::stockReply(500);
    }
    if (outcome.message.empty())
        return HttpReply::stockReply(outcome.status);
    return HttpReply::jsonReply(outcome.status, outcome.message);
}

HttpReply FrontendHandler::remediateIncidentAction(const HttpRequest& request, HttpRequestBodyView body,
                                                   const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    // Incidents are kept by this server: the remediation is the console's own.
    return remediation(request, body, token, audit);
}

HttpReply FrontendHandler::remediateIncidentBlockHash(const HttpRequest& request, HttpRequestBodyView body,
                                                      const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    return blockHash(request, body, token, audit);
}

}  // namespace web
