#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "rules/engine/RuleEngineSyncWrapper.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/TimingSample.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

class IReporting;

namespace utils
{
class ConfigurationManager;
}
namespace da
{
class IDataAccess;
}
namespace control_channel
{
class IRulesEvaluationDataChangeHandler;
}
namespace rules
{
class IEngine;
}

namespace web
{

class HandlerCapabilityDataAccess;
class HandlerCapabilityJsonGenerator;
class HandlerCapabilityQol;
class HandlerCapabilityRuleHelper;
class HandlerCapabilityTelemetry;
class HandlerCapabilityTranslator;
struct HandlerAccessContext;

// The web console's back end for detection rules and exclusions: reads, writes, validation, bulk
// operations, import and export. Every change reloads the running engine, empties the console's list
// sessions and tells the agents that the rules changed. Routes check the caller's rights on each
// object's access group themselves. The rule routes live in RulesAndExclusionsHandlerRules*.cpp.
class RulesAndExclusionsHandler
{
public:
    // Borrowed from the application; every one outlives the handler.
    struct Collaborators
    {
        IReporting& reporting;
        const utils::ConfigurationManager& configuration;
        const HandlerCapabilityDataAccess& data;
        // Access checks, selections, moves between access groups and the list sessions.
        const HandlerCapabilityJsonGenerator& grid;
        // The user's groups and home groups: where a user's new rules go.
        const HandlerAccessContext& access;
        // Makes a change take effect in the running engine; none where the server evaluates no events.
        const HandlerCapabilityRuleHelper* ruleHelper;
        control_channel::IRulesEvaluationDataChangeHandler& agents;
        // The caller's language for localized messages.
        const HandlerCapabilityTranslator& translator;
        // The tag of staff accounts' objects.
        const HandlerCapabilityQol& staffTags;
        // Whether the token's user is a staff account of the maker.
        std::function<bool(const jwt::Token&)> isStaffAccount;
        // The display name stored as a new rule's author.
        std::function<std::string(const jwt::Token&)> userName;
        // A fresh engine without rules, which compiles the rules the console sends to tell whether they
        // are valid; none leaves every rule unchecked by the compiler (and so invalid).
        std::function<std::unique_ptr<rules::IEngine>()> makeValidationEngine;
        // Where the routes' timing samples go; none records nothing.
        const HandlerCapabilityTelemetry* telemetry = nullptr;
    };

    explicit RulesAndExclusionsHandler(const Collaborators& collaborators);
    ~RulesAndExclusionsHandler();
    RulesAndExclusionsHandler(const RulesAndExclusionsHandler&) = delete;
    RulesAndExclusionsHandler& operator=(const RulesAndExclusionsHandler&) = delete;

    // Rule reads.
    // GET "/FRONTEND/RULEBODY/(\d+)": the stored XML, indented when it parses.
    HttpReply getRuleBody(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

protected:
    std::optional<TimingSample> startTiming(const char* method) const;
    // The rule's access group must exist and be visible to the caller: 500 when it cannot be read, 400
    // without one, 403 when hidden; nothing when the caller may go on.
    std::optional<HttpReply> checkRuleAccess(da::IDataAccess& data, std::int32_t ruleId, const jwt::Token& token) const;

    const Collaborators m_c;
    const bool m_incidentRulesEnabled;
    // Compiles the console's rules; holds no stored rule and is never reloaded. Its mutex serialises the
    // validations of concurrent requests.
    rules::RuleEngineSyncWrapper m_validationEngine;
};

}  // namespace web
