/*
 * Builds one handler per action and files it under the name the handler itself reports. A request
 * document is matched by its "action" string, and the caller gets a borrowed pointer that stays
 * valid until that handler is replaced or the manager is destroyed. dispatchBlockHash goes through
 * the same lookup with a document of its own, and setControlHandler passes the control channel on
 * to the registered handlers.
 */
#include "agents/remediations/RemediationsManager.h"

#include "agents/remediations/BanHashesHandler.h"
#include "agents/remediations/ForceSyncHandler.h"
#include "agents/remediations/KillProcessHandler.h"
#include "agents/remediations/MendrixTaskRemediationHandler.h"
#include "agents/remediations/SubmitToSandvaultHandler.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"

namespace remediations
{

template <typename T>
void RemediationsManager::registerConsoleTask(const Services& services)
{
    registerHandler(std::make_unique<MendrixTaskRemediationHandler<T>>(services.reporting, services.groups,
                                                                       services.consoleTasks, services.time));
}

RemediationsManager::RemediationsManager(const Services& services) : m_reporting(services.reporting)
{
    m_handlers.max_load_factor(1.0F);
    m_handlers.reserve(8);
    registerHandler(std::make_unique<BanHashesHandler>(services.reporting, services.banLists, services.groups,
                                                       services.statusWriter));
    registerHandler(std::make_unique<KillProcessHandler>(services.reporting, services.processes, services.audits));
    registerHandler(std::make_unique<SubmitToSandvaultHandler>(services.reporting));
    registerConsoleTask<MendrixTaskReboot>(services);
    registerConsoleTask<MendrixTaskShutdown>(services);
    registerHandler(std::make_unique<ForceSyncHandler>(services.reporting, services.groups, services.consoleTasks));
    registerConsoleTask<MendrixTaskScan>(services);
    registerConsoleTask<MendrixProbelogLog>(services);
    registerConsoleTask<MendrixIsolate>(services);
    registerConsoleTask<MendrixIntegrate>(services);
    registerConsoleTask<MendrixLogOut>(services);
}

RemediationsManager::~RemediationsManager() = default;

void RemediationsManager::registerHandler(std::unique_ptr<IRemediationHandler> handler)
{
    std::string name = handler->name();
    // For a known name the assignment destroys the old handler, so a pointer that findHandler gave
    // out for it dangles from here on.
    m_handlers[std::move(name)] = std::move(handler);
}

// An unknown name and an unreadable document both end as null and differ only in the debug line,
// so callers have a single result to test.
IRemediationHandler* RemediationsManager::findHandler(const utils::JsonValuePtr& action) const
{
    try
    {
        const std::string name = utils::JsonValue::getPath(action, "action")->asString();
        const auto found = m_handlers.find(name);
        if (found != m_handlers.end())
            return found->second.get();
        m_reporting.debug("Failed dispatching remediation");
    }
    catch (const utils::JsonParserError&)
    {
        m_reporting.debug("Failed dispatching remediation; invalid Json");
    }
    return nullptr;
}

std::pair<int, std::optional<std::string>> RemediationsManager::dispatchBlockHash(audit_log::IAuditContext* audit) const
{
    utils::JsonValuePtr action;
    utils::JsonValue::parseTextInto(action, R"({"action":"blockHash"})", true);
    IRemediationHandler* handler = findHandler(action);
    if (!handler)
        return {400, std::nullopt};
    RemediationResult result = handler->remediate(action, audit, std::nullopt);
    // The handler's text is passed on with either status, while a missing handler gives 400
    // without a text.
    return {result.first ? 200 : 400, std::move(result.second)};
}

void RemediationsManager::setControlHandler(control_channel::IControlHandler* channel)
{
    // A handler registered after this call has not been given the channel, so registration has to
    // come first.
    for (auto& [name, handler] : m_handlers)
        handler->setControlHandler(channel);
}

}  // namespace remediations
