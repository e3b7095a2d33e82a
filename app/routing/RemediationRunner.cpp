#include "app/routing/RemediationRunner.h"

#include "agents/remediations/RemediationsManager.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"

namespace application
{

std::optional<web::IRemediationRunner::Action> RemediationRunner::describe(const utils::JsonValuePtr& request) const
{
    remediations::IRemediationHandler* handler = m_manager.findHandler(request);
    if (!handler)
        return std::nullopt;
    const std::span<const taliso::AccessRight> rights = handler->requiredAccessRights();
    return Action{handler->kind(), {rights.begin(), rights.end()}, handler->targetComputers(request)};
}

web::RemediationOutcome RemediationRunner::run(const utils::JsonValuePtr& request, audit_log::IAuditContext& audit,
                                               const std::optional<web::ActionAuthenticationInfo>& caller) const
{
    remediations::IRemediationHandler* handler = m_manager.findHandler(request);
    if (!handler)
        return {400, {}};
    std::optional<remediations::RemediationCaller> who;
    if (caller)
        who = remediations::RemediationCaller{caller->account, caller->user.uuid(), caller->languageId};
    auto [done, message] = handler->remediate(request, &audit, who);
    return {done ? 200 : 400, message.value_or(std::string())};
}

web::RemediationOutcome RemediationRunner::dispatchBlockHash() const
{
    auto [status, message] = m_manager.dispatchBlockHash(nullptr);
    return web::RemediationOutcome{status, message.value_or(std::string())};
}

}  // namespace application
