#include "web/rules/RulesAndExclusionsHandler.h"

#include <span>
#include <string>
#include <utility>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/access/IDataAccess.h"
#include "rules/engine/IEngine.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/HandlerCapabilityTelemetry.h"

namespace web
{

RulesAndExclusionsHandler::RulesAndExclusionsHandler(const Collaborators& collaborators)
    : m_c(collaborators),
      m_incidentRulesEnabled(collaborators.configuration.getBoolAtPath("Server.EnableIncidentRules", true)),
      m_validationEngine(collaborators.reporting)
{
    if (m_c.makeValidationEngine)
        m_validationEngine.reset(m_c.makeValidationEngine());
    else
        m_c.reporting.error("No engine to compile the console's rules: new and changed rules are stored invalid");
}

RulesAndExclusionsHandler::~RulesAndExclusionsHandler() = default;

std::optional<TimingSample> RulesAndExclusionsHandler::startTiming(const char* method) const
{
    if (!m_c.telemetry)
        return std::nullopt;
    return m_c.telemetry->startTimingSample(std::string("RulesAndExclusionsHandler::") + method);
}

std::optional<HttpReply> RulesAndExclusionsHandler::checkRuleAccess(da::IDataAccess& data, std::int32_t ruleId,
                                                                    const jwt::Token& token) const
{
    int accessGroup = -1;
    if (!data.getObjectAccessGroup(ruleId, DatabaseObjectType::Rule, accessGroup))
        return HttpReply::stockReply(500);
    if (accessGroup == -1)
        return HttpReply::stockReply(400);
    if (!m_c.grid.isAccessToObjectsAllowed(accessGroup, token.getUserUuid(), std::span<const taliso::AccessRight>()))
        return HttpReply::stockReply(403);
    return std::nullopt;
}

}  // namespace web
