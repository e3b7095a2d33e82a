/*
 * Parses a rule's request text, runs the handler registered for its action and turns the handler's
 * result, or the exception it threw, into an answer made of a success flag and a text for the
 * rule.
 */
#include "agents/remediations/RulesRemediationDispatcher.h"

#include <exception>

#include "agents/remediations/RemediationsManager.h"
#include "common/errors/LogCaught.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"

namespace remediations
{

rules::RemediationAnswer RulesRemediationDispatcher::remediate(std::string_view document)
{
    try
    {
        // A document that cannot be parsed throws here, before a handler is looked up.
        const utils::JsonValuePtr action = utils::JsonValue::parseTextShared(document, true);
        IRemediationHandler* handler = m_manager.findHandler(action);
        if (!handler)
            return {false, "Not valid remediation request"};
        RemediationResult result = handler->remediate(action, nullptr, std::nullopt);
        return {result.first, std::move(result.second)};
    }
    catch (const utils::JsonParserError& e)
    {
        // A handler that reads its members strictly reports a bad document this way.
        return {false, e.what()};
    }
    catch (const std::exception& e)
    {
        // Upload threads call this: nothing may end one.
        m_reporting.errorWithException(e, "Remediation of a rule action failed");
        return {false, e.what()};
    }
}

void RulesRemediationDispatcher::dispatchBlockHash()
{
    try
    {
        // The returned status, for example 400 when no handler is registered, is not passed on;
        // the rule side learns nothing from this call.
        m_manager.dispatchBlockHash(nullptr);
    }
    catch (const std::exception&)
    {
        utils::logCaughtException(m_reporting, "Cannot tell the agents of the changed blocked hashes");
    }
}

}  // namespace remediations
