/*
 * Compares the internal rules' enabled state with a default computed from severity score, actions
 * and flags, and switches rules that differ. Listing and restoring use the same computed default,
 * so what the list shows is what a restore would change while the data stays the same. Both
 * switching requests pass a predicate to one shared routine, which checks the right, flips each
 * picked rule and then announces the change. Write access to the root group is required
 * throughout.
 */
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/serialization/JsonSerializer.h"
#include "db/access/IConfigurationData.h"
#include "db/access/IConsoleRulesData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/Rule.h"
#include "db/access/RulesContentRecords.h"
#include "db/groups/IGroupsManager.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/http/ErrorReplies.h"
#include "web/rules/RulesAndExclusionsHandler.h"

namespace web
{

namespace
{

// MarkAsScript, HideCommandLine and DropEvent: rules with these work on every computer by default.
constexpr std::int32_t kAlwaysOnActions = 0x86;
// These are bits of one flags field and are tested with masks, so a rule can carry several: a
// value of 3 means both new and off by default.
constexpr std::int32_t kNewRuleFlag = 1;
constexpr std::int32_t kOffByDefaultFlag = 2;
constexpr std::int32_t kNoDefaultStateFlag = 16;

// The database's "newRulesMinimalSeverityScore"; nothing when missing or not a number.
std::optional<std::int32_t> minimalScoreOf(da::IConfigurationData& data)
{
    const std::optional<std::string> stored = data.getConfigValue("newRulesMinimalSeverityScore");
    if (!stored)
        return std::nullopt;
    const std::string& value = *stored;
    try
    {
        std::size_t used = 0;
        // stoi stops at the first character it cannot use, so the count of used characters is
        // compared with the length: "50" gives 50, "50x" gives nothing. An empty or out-of-range
        // value throws and also ends as nothing.
        const int score = std::stoi(value, &used);
        return used == value.size() ? std::optional<std::int32_t>(score) : std::nullopt;
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

// The comparison is strict: with a minimum of 50, a score of 50 is off and 51 is on. An always-on
// action makes the score irrelevant, while the off-by-default flag overrides both. Rules without a
// default state are not recognized here, so callers must test that flag first.
bool enabledByDefault(const da::RuleStatusAndFlags& rule, std::int32_t minimalScore)
{
    return ((rule.actions & kAlwaysOnActions) != 0 || rule.severityScore > minimalScore) &&
           (rule.flags & kOffByDefaultFlag) == 0;
}

}  // namespace

// The right is asked for on the root group because the switch reaches all internal rules and not
// those of one group. Without a root the answer is no.
bool RulesAndExclusionsHandler::maySwitchAllRules(const jwt::Token& token) const
{
    const groups::INodePtr root = m_c.access.groups.getRoot();
    return root &&
           m_c.access.checkerFor(token.getUserUuid())
               .canAccessGroup(root, taliso::AccessRight{consoleRightId(0x7022, 0x19), taliso::AccessType::Write});
}

// Each picked rule is flipped, not set to a given state, so pick must return true only for rules
// whose current state is the wrong one.
HttpReply RulesAndExclusionsHandler::switchRulesState(const jwt::Token& token, AuditHandler::AuditHelper& audit,
                                                      const std::function<bool(const da::RuleStatusAndFlags&)>& pick)
{
    if (!maySwitchAllRules(token))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    const auto [data, ruleEdits] = m_c.data.createData<da::IStoredRulesData, da::IRulesEditingData>(token);
    const std::vector<da::RuleStatusAndFlags> rules = data->getInternalRulesStatus();
    bool success = true;
    for (const da::RuleStatusAndFlags& rule : rules)
        if (pick(rule))
            success = ruleEdits->markRuleWithEnabled(rule.ruleId, !rule.enabled, &audit) && success;
    // Announced even after a failure, since other rules may already have changed.
    rulesChanged(false);
    return success ? HttpReply::htmlReply(200, "") : replyForErrorCode(utils::ErrorCode::Internal);
}

HttpReply RulesAndExclusionsHandler::getRulesDefaultState(const HttpRequest&, HttpRequestBodyView,
                                                          const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("getRulesDefaultState");
    if (!maySwitchAllRules(token))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    const auto [configuration, consoleRules, storedRules] =
        m_c.data.createData<da::IConfigurationData, da::IConsoleRulesData, da::IStoredRulesData>(token);
    const std::optional<std::int32_t> minimalScore = minimalScoreOf(*configuration);
    if (!minimalScore)
        return replyForErrorCode(utils::ErrorCode::Internal);
    const std::vector<da::RuleStatusAndFlags> rules = storedRules->getInternalRulesStatus();
    utils::JsonSerializer json(true);
    json.beginArray();
    for (const da::RuleStatusAndFlags& rule : rules)
    {
        // Only deviating rules are listed. That is why the default written below can be the plain
        // opposite of the current state.
        if ((rule.flags & kNoDefaultStateFlag) != 0 || rule.enabled == enabledByDefault(rule, *minimalScore))
            continue;
        const std::optional<da::Rule> record = consoleRules->getRule(rule.ruleId);
        // One rule without a record fails the whole request; the JSON built so far is discarded.
        if (!record)
            return replyForErrorCode(utils::ErrorCode::Internal);
        json.nextElement();
        json.beginObject();
        json.writeName("id").writeNumber(rule.ruleId);
        json.writeName("name").writeString(record->name);
        json.writeName("author").writeString(record->author);
        json.writeName("default").writeRaw(rule.enabled ? "false" : "true");
        json.endObject();
    }
    json.endArray();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply RulesAndExclusionsHandler::restoreDefaultState(const HttpRequest&, HttpRequestBodyView,
                                                         const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("restoreDefaultState");
    const std::optional<std::int32_t> minimalScore =
        minimalScoreOf(*m_c.data.createData<da::IConfigurationData>(token));
    if (!minimalScore)
        return replyForErrorCode(utils::ErrorCode::Internal);
    // The lambda captures locals by reference, which works because switchRulesState calls it
    // before returning.
    return switchRulesState(token, audit, [&](const da::RuleStatusAndFlags& rule) {
        return (rule.flags & kNoDefaultStateFlag) == 0 && rule.enabled != enabledByDefault(rule, *minimalScore);
    });
}

HttpReply RulesAndExclusionsHandler::markNewRulesAsEnabled(const HttpRequest& request, HttpRequestBodyView,
                                                           const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("markNewRulesAsEnabled");
    std::int32_t score = 0;
    if (!request.getUriArgument(score, "SEVERITYSCORE"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    return switchRulesState(token, audit, [&](const da::RuleStatusAndFlags& rule) {
        // Works in both directions despite the name. With a score of 50, a new rule scored 70 that
        // is off gets switched on, one scored 40 that is on gets switched off, and one scored 70
        // that is on is left alone. Rules with always-on actions or the off-by-default flag are
        // not touched, as the score has no say in their default.
        return (rule.flags & kNewRuleFlag) != 0 && (rule.flags & kOffByDefaultFlag) == 0 &&
               (rule.actions & kAlwaysOnActions) == 0 && (rule.severityScore > score) != rule.enabled;
    });
}

}  // namespace web
