/*
 * Applies an action to, or gathers facts about, the rules that a posted JSON selection names. The
 * handlers parse the body, create data access objects from the token and give executeOnSelection
 * the "rules" statement, a required right and a callback that takes one row id. The callbacks
 * change rules at once or collect data in captured locals, and the reply is built after the run. A
 * result status other than 200 ends the request with a stock reply. Handlers that change rules
 * call rulesChanged last, and only if no callback reported a failure.
 */
#include <algorithm>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "common/serialization/JsonSerializer.h"
#include "db/access/IConsoleRulesData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/Rule.h"
#include "db/statements/SqlStatementId.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/http/ErrorReplies.h"
#include "web/rules/RulesAndExclusionsHandler.h"

namespace web
{

namespace
{

// Flag 4 of a stored built-in rule lets users remove it.
constexpr std::int32_t kRemovableInternalRule = 4;

// Shared by enabling, disabling and the dependency query, so asking what a change would break
// needs the same right as making it. Removal asks for createManageRules instead.
taliso::AccessRight enableDisableRules()
{
    return taliso::AccessRight{consoleRightId(0x7022, 0x19), taliso::AccessType::Write};
}

}  // namespace

namespace
{

// Common body of enabling and disabling. It is a free function without access to the handler's
// members, so the data factory, the selection runner and the notification are passed in.
HttpReply markRulesWithEnabled(const HttpRequestBodyView& body, const jwt::Token& token,
                               AuditHandler::AuditHelper& audit, bool enabled,
                               const HandlerData<da::IRulesEditingData>& access,
                               const HandlerCapabilityJsonGenerator& grid, const std::function<void()>& changed)
{
    const utils::JsonValuePtr document = parseJsonBody(body);
    const std::shared_ptr<da::IRulesEditingData> data = access.createData<da::IRulesEditingData>(token);
    // Set before the run, because the callback and executeOnSelection both receive this audit
    // helper.
    audit.setOperation(enabled ? ah::ActionHistoryOperation::Enabled : ah::ActionHistoryOperation::Disabled);
    bool success = true;
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = grid.executeOnSelection(
        document, token, dbc::sqlStatement<"rules">(), enableDisableRules(),
        [&](std::int64_t rowId) {
            const auto ruleId = static_cast<std::int32_t>(rowId);
            // Enabling a rule also enables the rules it refers to, without which it cannot work.
            const bool done = data->markRuleWithEnabled(ruleId, enabled, &audit);
            // Runs only once the rule itself was enabled. Disabling has no counterpart: the
            // referenced rules keep their state, as other rules may still use them.
            if (done && enabled)
                data->enableReferencedRules(ruleId);
            // One failure is remembered while the remaining rows are still processed. Results of
            // true, false, true give false, and the third rule has been changed all the same.
            success = success && done;
        },
        &audit);
    if (result.status != 200)
        return HttpReply::stockReply(result.status);
    if (!success)
        return replyForErrorCode(utils::ErrorCode::Internal);
    changed();
    return HandlerCapabilityJsonGenerator::makeAffectedRowsReply(result);
}

}  // namespace

// Passes rulesChanged as a callback so that the shared function decides when to announce the
// change, which is after the whole selection and not once for each rule.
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

// Removes what may be removed and counts the rest instead of failing. With three removable and two
// protected rules in the selection, the reply is 200 with userRules 3 and internalRules 2.
HttpReply RulesAndExclusionsHandler::markRulesAsRemoved(const HttpRequest&, HttpRequestBodyView body,
                                                        const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("markRulesAsRemoved");
    const utils::JsonValuePtr document = parseJsonBody(body);
    const auto [consoleRules, storedRules, ruleEdits] =
        m_c.data.createData<da::IConsoleRulesData, da::IStoredRulesData, da::IRulesEditingData>(token);
    // Read once before the run, so that one request treats all its rows alike.
    const bool internalEdition = internalRuleEditionEnabled();
    std::int32_t userRules = 0;
    std::int32_t internalRules = 0;
    bool success = true;
    const taliso::AccessRight manage{rights::createManageRules, taliso::AccessType::Write};
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = m_c.grid.executeOnSelection(
        document, token, dbc::sqlStatement<"rules">(), manage,
        [&](std::int64_t rowId) {
            const auto ruleId = static_cast<std::int32_t>(rowId);
            const std::optional<da::Rule> stored = consoleRules->getRule(ruleId);
            const da::Rule rule = stored.value_or(da::Rule{});
            // A row whose rule is not found starts as failed. The default rule above only keeps
            // the code below simple; it is not passed on to the removal.
            bool done = stored.has_value();
            const std::optional<da::RuleStatusAndFlags> status = storedRules->getRuleStatus(ruleId);
            // Without a stored status no flag counts as set, so the removable bit cannot apply.
            const std::int32_t flags = status ? status->flags : 0;
            // One of three conditions is enough: editing of internal rules is on, the rule has a
            // creator, or its removable bit is set. Flags 6 pass because 6 & 4 is 4, while flags 3
            // give 0 and leave the decision to the other two.
            if (internalEdition || !rule.creatorUuid.is_nil() || (flags & kRemovableInternalRule) != 0)
            {
                // The short circuit keeps markRuleWithRemoved from being called for a rule that
                // was not found. With internal editing on, built-in rules are counted in userRules
                // too.
                done = done && ruleEdits->markRuleWithRemoved(ruleId, rule.ruleFamilyId, &audit);
                ++userRules;
            }
            else
            {
                // A refusal is recorded in the audit but does not touch done, so an existing
                // protected rule does not make the request fail.
                audit.auditObject(ruleId, ah::ActionHistoryStatus::Forbidden);
                ++internalRules;
            }
            success = success && done;
        },
        &audit);
    if (result.status != 200)
        return HttpReply::stockReply(result.status);
    if (!success)
        return replyForErrorCode(utils::ErrorCode::Internal);
    rulesChanged(false);
    utils::JsonSerializer json(true);
    json.beginObject();
    json.writeName("userRules").writeNumber(userRules);
    json.writeName("internalRules").writeNumber(internalRules);
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

// Changes nothing. It finds enabled rules that refer to a selected rule and would stay behind when
// the selection is disabled or removed.
HttpReply RulesAndExclusionsHandler::getBreakingRulesDependenciesOnRulesRemovalOrDisabling(const HttpRequest&,
                                                                                           HttpRequestBodyView body,
                                                                                           const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("getBreakingRulesDependenciesOnRulesRemovalOrDisabling");
    const utils::JsonValuePtr document = parseJsonBody(body);
    const std::shared_ptr<da::IConsoleRulesData> data = m_c.data.createData<da::IConsoleRulesData>(token);
    // One selected rule with the rules that refer to it, not the ones it refers to itself.
    struct Entry
    {
        std::int32_t id;
        std::string name;
        std::vector<da::RuleIdAndName> depending;
    };
    // Must be complete before the dependents are filtered, since a dependent may be selected in a
    // later row. The filtering therefore waits until the run is over.
    std::set<std::int32_t> selected;
    std::vector<Entry> entries;
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = m_c.grid.executeOnSelection(
        document, token, dbc::sqlStatement<"rules">(), enableDisableRules(), [&](std::int64_t rowId) {
            const auto ruleId = static_cast<std::int32_t>(rowId);
            // Comes before the early return, because a rule without dependents may itself be a
            // dependent of another selected rule.
            selected.insert(ruleId);
            std::vector<da::RuleIdAndName> depending = data->getLatestEnabledReferencingRules(ruleId);
            if (depending.empty())
                return;
            if (const std::optional<da::Rule> rule = data->getRule(ruleId))
                entries.push_back(Entry{ruleId, rule->name, std::move(depending)});
        });
    if (result.status != 200)
        return HttpReply::stockReply(result.status);
    // Rules that go together with the selection break nothing.
    for (Entry& entry : entries)
        std::erase_if(entry.depending, [&](const da::RuleIdAndName& rule) { return selected.count(rule.id) != 0; });
    // Runs after the erasing above. If rules 5 and 7 are selected and 7 and 9 refer to 5, the
    // entry for 5 keeps only 9; without 9 it would be empty and go away here. totalCount is taken
    // afterwards and counts only what is left.
    std::erase_if(entries, [](const Entry& entry) { return entry.depending.empty(); });
    utils::JsonSerializer json(true);
    json.beginObject();
    json.writeName("totalCount").writeNumber(entries.size());
    json.writeName("entities").beginArray();
    for (const Entry& entry : entries)
    {
        json.nextElement();
        json.beginObject();
        json.writeName("id").writeNumber(entry.id);
        json.writeName("name").writeString(entry.name);
        json.writeName("dependingRules").beginArray();
        for (const da::RuleIdAndName& rule : entry.depending)
        {
            json.nextElement();
            json.beginObject();
            json.writeName("id").writeNumber(rule.id);
            json.writeName("name").writeString(rule.name);
            json.endObject();
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

// The callback only collects ids, so the details are fetched in one call after the run instead of
// one call for each row. Read access to groups and computers is enough here.
HttpReply RulesAndExclusionsHandler::getRulesBasicInfo(const HttpRequest&, HttpRequestBodyView body,
                                                       const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("getRulesBasicInfo");
    const utils::JsonValuePtr document = parseJsonBody(body);
    const std::shared_ptr<da::IConsoleRulesData> data = m_c.data.createData<da::IConsoleRulesData>(token);
    std::vector<std::int32_t> ids;
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result =
        m_c.grid.executeOnSelection(document, token, dbc::sqlStatement<"rules">(),
                                    taliso::AccessRight{rights::groupsAndComputers, taliso::AccessType::Read},
                                    [&](std::int64_t rowId) { ids.push_back(static_cast<std::int32_t>(rowId)); });
    if (result.status != 200)
        return HttpReply::stockReply(result.status);
    const std::vector<da::RuleSummaryInfo> rules = data->getRulesBasicInfo(ids);
    utils::JsonSerializer json(true);
    json.beginArray();
    // The entries follow the order in which getRulesBasicInfo returned them, which need not be
    // that of the selection. The reply is a bare array without a count, unlike the dependency
    // reply.
    for (const da::RuleSummaryInfo& rule : rules)
    {
        json.nextElement();
        json.beginObject();
        json.writeName("ruleId").writeNumber(rule.ruleId);
        json.writeName("ruleFamilyId").writeNumber(rule.ruleFamilyId);
        json.writeName("severity").writeNumber(rule.severity);
        json.writeName("severityScore").writeNumber(rule.severityScore);
        json.writeName("name").writeString(rule.name);
        json.writeName("author").writeString(rule.author);
        json.writeName("category").writeString(rule.category);
        json.writeName("status").writeNumber(rule.status);
        json.endObject();
    }
    json.endArray();
    return HttpReply::jsonReply(200, json.takeText());
}

}  // namespace web
