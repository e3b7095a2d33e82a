#include <cstdint>
#include <span>

#include "common/serialization/JsonSerializer.h"
#include "db/access/IDataAccess.h"
#include "db/access/Rule.h"
#include "db/statements/ESqlStatement.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/HandlerCapabilityDataAccess.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/rules/RulesAndExclusionsHandler.h"

namespace web
{

namespace
{

// Flag 4 of a stored built-in rule lets users remove it.
constexpr std::int32_t kRemovableInternalRule = 4;

taliso::AccessRight enableDisableRules()
{
    return taliso::AccessRight{consoleRightId(0x7022, 0x19), taliso::AccessType::Write};
}

}  // namespace

namespace
{

HttpReply markRulesWithEnabled(const HttpRequestBodyView& body, const jwt::Token& token,
                               AuditHandler::AuditHelper& audit, bool enabled,
                               const HandlerCapabilityDataAccess& access, const HandlerCapabilityJsonGenerator& grid,
                               const std::function<void()>& changed)
{
    const utils::JsonValuePtr document = parseJsonBody(body);
    const std::shared_ptr<da::IDataAccess> data = access.createDataAccess(token);
    audit.setOperation(enabled ? ah::ActionHistoryOperation::Enabled : ah::ActionHistoryOperation::Disabled);
    bool success = true;
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = grid.executeOnSelection(
        *data, document, token, ESqlStatement::rules, enableDisableRules(),
        [&](std::int64_t rowId) {
            const auto ruleId = static_cast<std::int32_t>(rowId);
            // Enabling a rule also enables the rules it refers to, without which it cannot work.
            const bool done =
                data->markRuleWithEnabled(ruleId, enabled, &audit) && (!enabled || data->enableReferencedRules(ruleId));
            success = success && done;
        },
        &audit);
    if (result.status != 200)
        return HttpReply::stockReply(result.status);
    if (!success)
        return HttpReply::stockReply(500);
    changed();
    return HandlerCapabilityJsonGenerator::makeAffectedRowsReply(result);
}

}  // namespace

HttpReply RulesAndExclusionsHandler::markRulesAsEnabled(const HttpRequest&, HttpRequestBodyView body,
                                                        const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("markRulesAsEnabled");
    return markRulesWithEnabled(body, token, audit, true, m_c.data, m_c.grid, [this] { rulesChanged(false); });
}

HttpReply RulesAndExclusionsHandler::markRulesAsDisabled(const HttpRequest&, HttpRequestBodyView body,
                                                         const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("markRulesAsDisabled");
    return markRulesWithEnabled(body, token, audit, false, m_c.data, m_c.grid, [this] { rulesChanged(false); });
}

HttpReply RulesAndExclusionsHandler::markRulesAsRemoved(const HttpRequest&, HttpRequestBodyView body,
                                                        const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("markRulesAsRemoved");
    const utils::JsonValuePtr document = parseJsonBody(body);
    const std::shared_ptr<da::IDataAccess> data = m_c.data.createDataAccess(token);
    const bool internalEdition = internalRuleEditionEnabled();
    std::int32_t userRules = 0;
    std::int32_t internalRules = 0;
    bool success = true;
    const taliso::AccessRight manage{rights::createManageRules, taliso::AccessType::Write};
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = m_c.grid.executeOnSelection(
        *data, document, token, ESqlStatement::rules, manage,
        [&](std::int64_t rowId) {
            const auto ruleId = static_cast<std::int32_t>(rowId);
            da::Rule rule;
            bool done = data->getRule(ruleId, &rule);
            da::RuleStatusAndFlags status;
            const std::int32_t flags = data->getRuleStatus(ruleId, &status) ? status.flags : 0;
            if (internalEdition || !rule.creatorUuid.is_nil() || (flags & kRemovableInternalRule) != 0)
            {
                done = done && data->markRuleWithRemoved(ruleId, rule.ruleFamilyId, &audit);
                ++userRules;
            }
            else
            {
                audit.auditObject(ruleId, ah::ActionHistoryStatus::Forbidden);
                ++internalRules;
            }
            success = success && done;
        },
        &audit);
    if (result.status != 200)
        return HttpReply::stockReply(result.status);
    if (!success)
        return HttpReply::stockReply(500);
    rulesChanged(false);
    utils::JsonSerializer json(true);
    json.beginObject();
    json.writeName("userRules").writeNumber(userRules);
    json.writeName("internalRules").writeNumber(internalRules);
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

}  // namespace web
