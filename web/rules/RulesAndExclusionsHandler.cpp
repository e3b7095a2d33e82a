/*
 * Holds what the rule and exclusion routes share: the validation engine, access checks for the
 * token's user, localized error replies, the group for new objects and the steps that follow a
 * change. The methods are const and work through the collaborators given at construction, of which
 * telemetry, the rule helper and the engine factory may be absent. A route checks access before it
 * acts and calls rulesChanged after it has stored something.
 */
#include "web/rules/RulesAndExclusionsHandler.h"

#include <span>
#include <string>
#include <utility>

#include "common/config/ConfigurationManager.h"
#include "common/localization/LocalizedMessageText.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/UuidText.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "db/groups/IGroupsManager.h"
#include "rules/engine/IEngine.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/HandlerCapabilityRuleHelper.h"
#include "web/handlers/HandlerCapabilityTelemetry.h"
#include "web/handlers/HandlerCapabilityTranslator.h"
#include "web/http/ErrorReplies.h"

namespace web
{

// The incident rule setting is read here, at construction, and defaults to true;
// internalRuleEditionEnabled asks the configuration at each call instead.
RulesAndExclusionsHandler::RulesAndExclusionsHandler(const Collaborators& collaborators)
    : m_c(collaborators),
      m_incidentRulesEnabled(collaborators.configuration.getBoolAtPath("Server.EnableIncidentRules", true)),
      m_validationEngine(collaborators.reporting)
{
    // Without a factory the wrapper has no engine. RuleTextCheck::compile and RuleImporter test
    // for that and treat every rule as invalid rather than fail.
    if (m_c.makeValidationEngine)
        m_validationEngine.reset(m_c.makeValidationEngine());
    else
        m_c.reporting.error("No engine to compile the console's rules: new and changed rules are stored invalid");
}

RulesAndExclusionsHandler::~RulesAndExclusionsHandler() = default;

std::optional<TimingSample> RulesAndExclusionsHandler::startTiming(const char* method) const
{
    // Without telemetry there is no sample, and the route simply runs untimed.
    if (!m_c.telemetry)
        return std::nullopt;
    return m_c.telemetry->startTimingSample(std::string("RulesAndExclusionsHandler::") + method);
}

// An empty result means the caller may go on; otherwise it holds the reply to send.
std::optional<HttpReply> RulesAndExclusionsHandler::checkRuleAccess(da::IObjectAccessGroupsData& data,
                                                                    std::int32_t ruleId, const jwt::Token& token) const
{
    // The group is looked up first: a rule without one is answered as invalid input, not as
    // forbidden.
    const std::optional<int> accessGroup = data.getObjectAccessGroup(ruleId, ah::DatabaseObjectType::Rule);
    if (!accessGroup)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // The empty list names no particular right; a route that needs certain rights passes them to
    // mayAccess.
    if (!m_c.grid.isAccessToObjectsAllowed(*accessGroup, token.getUserUuid(), std::span<const taliso::AccessRight>()))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    return std::nullopt;
}

std::int32_t RulesAndExclusionsHandler::languageOf(const jwt::Token& token) const
{
    return m_c.translator.lookupTokenUserValue(token);
}

// Replies with status 400 and {"message": ...}, plus "details" only when a second id is given, as
// with incidentRulesEnded and incidentRulesEndedWhy. Both texts are in the language of the token's
// user.
HttpReply RulesAndExclusionsHandler::messageReply(const jwt::Token& token, std::int32_t messageId,
                                                  std::optional<std::int32_t> detailsId) const
{
    const std::int32_t language = languageOf(token);
    utils::JsonSerializer json(true);
    json.beginObject();
    json.writeName("message").writeString(utils::localizedMessageText(messageId, language));
    if (detailsId)
        json.writeName("details").writeString(utils::localizedMessageText(*detailsId, language));
    json.endObject();
    return HttpReply::jsonReply(400, json.takeText());
}

std::int32_t RulesAndExclusionsHandler::newObjectsGroup(const jwt::Token& token, const taliso::AccessRight& right) const
{
    boost::uuids::uuid homeUuid = m_c.access.homeGroups.getHomeGroup(token.getUserUuid(), right);
    // A right granted without a home group of its own puts the user's objects where no home group would.
    if (homeUuid.is_nil())
        homeUuid = rights::allGroup;
    const groups::INodePtr home = m_c.access.groups.findByUuid(homeUuid);
    if (!home)
        m_c.reporting.error("The group {} where the user's new rules go is not in the groups tree",
                            utils::toUuidString(homeUuid));
    // -1 tells the caller that no group was found, so it must be checked before it is used as a
    // group id.
    return home ? home->getId() : -1;
}

bool RulesAndExclusionsHandler::mayAccess(std::int32_t groupId, const jwt::Token& token,
                                          std::span<const taliso::AccessRight> rights) const
{
    return m_c.grid.isAccessToObjectsAllowed(groupId, token.getUserUuid(), rights);
}

void RulesAndExclusionsHandler::rulesChanged(bool rulesCreated) const
{
    // The reload is requested before the agents are told, so the notice does not run ahead of it.
    // A missing helper skips only the reload; the cached lists and the agents are still dealt
    // with.
    if (m_c.ruleHelper)
        m_c.ruleHelper->reloadRulesAndExclusions(false, rulesCreated);
    m_c.grid.invalidateCachedLists();
    m_c.agents.rulesEvaluationDataChanged();
}

bool RulesAndExclusionsHandler::internalRuleEditionEnabled() const
{
    // Without the setting, editing internal rules is off.
    return m_c.configuration.getBoolAtPath("Server.InternalRuleEditionEnabled", false);
}

}  // namespace web
