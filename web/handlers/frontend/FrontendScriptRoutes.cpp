/*
 * Answers the console's script list, groupings and count, and changes the safe mark of selected
 * scripts. The three reads parse the body, narrow it to the computers the caller may see under the
 * requested group, and pass a named statement to the shared grid generator. The two marking routes
 * meet in markScriptsWithSafe, which resolves the selection through the list's own "scripts"
 * statement but asks for a write right instead of mere visibility. Scripts are then updated one at
 * a time, with failures gathered into a flag that shapes the reply.
 */
#include "web/handlers/frontend/FrontendScriptRoutes.h"

#include <cstdint>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "common/errors/LogCaught.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/SQLException.h"
#include "db/access/AuditActor.h"
#include "db/access/IProcessesData.h"
#include "db/statements/SqlStatementId.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/grid/JGInputFilters.h"
#include "web/grid/SingleDbResultJsonSerializer.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{

namespace scripts_detail
{

// Marking scripts needs this right, Write, in the group of the scripts' computers.
taliso::AccessRight markingRight()
{
    return {consoleRightId(0x7022, 0x16), taliso::AccessType::Write};
}

// Shared by the list, the groupings and the count, so the same body covers the same computers in
// each; with separate scopes the count could disagree with the list it belongs to. The filters
// come back by value, so a caller may add its own before running the statement.
json_generator::JGInputFilters scriptGridInputs(const HandlerCapabilityJsonGenerator& grid,
                                                const utils::JsonValuePtr& document, const jwt::Token& token)
{
    return grid.makeGroupScopedQueryParameters(document, token, group_rights::computerVisibility(),
                                               AccessChecker::Collect::SubtreeGroupsAndComputers);
}

}  // namespace scripts_detail

// The context is kept by reference and must outlive this object.
FrontendScriptRoutes::FrontendScriptRoutes(const FrontendRouteContext& context, Data data)
    : m_context(context), m_data(std::move(data))
{
}

HttpReply FrontendScriptRoutes::scripts(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    // Held in a named local until the reply is built; an unnamed result would be destroyed at the
    // end of this statement.
    const auto timing = m_context.startTiming("scripts");
    const utils::JsonValuePtr document = parseJsonBody(body);
    json_generator::JGInputFilters inputs = scripts_detail::scriptGridInputs(m_context.grid(), document, token);
    // The filters are moved into the call, so anything to be added to them has to come before it.
    return m_context.grid().produceCancellableResult(request, dbc::sqlStatement<"scripts">(), document,
                                                     token.getUserUuid(), token, std::move(inputs));
}

HttpReply FrontendScriptRoutes::scriptsGroups(const HttpRequest& request, HttpRequestBodyView body,
                                              const jwt::Token& token)
{
    const auto timing = m_context.startTiming("scriptsGroups");
    const utils::JsonValuePtr document = parseJsonBody(body);
    json_generator::JGInputFilters inputs = scripts_detail::scriptGridInputs(m_context.grid(), document, token);
    return m_context.grid().produceCancellableResult(request, dbc::sqlStatement<"scriptsGroups">(), document,
                                                     token.getUserUuid(), token, std::move(inputs));
}

HttpReply FrontendScriptRoutes::scriptsCount(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token)
{
    const auto timing = m_context.startTiming("scriptsCount");
    const utils::JsonValuePtr document = parseJsonBody(body);
    json_generator::JGInputFilters inputs = scripts_detail::scriptGridInputs(m_context.grid(), document, token);
    // The count runs through the page session like a list; the session takes its row window from the
    // first range of the inputs.
    inputs.add(json_generator::input::Range{0, 1});
    // Unlike the two lists, this path does not take the request, and it uses the serializer for a
    // single result because a count has just one.
    return m_context.grid().produceResultUsingSession(std::make_shared<json_generator::SingleDbResultJsonSerializer>(),
                                                      dbc::sqlStatement<"scriptsCount">(), document,
                                                      token.getUserUuid(), token, std::move(inputs));
}

HttpReply FrontendScriptRoutes::markScriptsAsSafe(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                                  AuditHandler::AuditHelper& audit)
{
    const auto timing = m_context.startTiming("markScriptsAsSafe");
    return markScriptsWithSafe(body, true, token, audit);
}

HttpReply FrontendScriptRoutes::markScriptsAsUnsafe(const HttpRequest&, HttpRequestBodyView body,
                                                    const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const auto timing = m_context.startTiming("markScriptsAsUnsafe");
    return markScriptsWithSafe(body, false, token, audit);
}

// Common body of the two marking routes, which differ in the flag and the timing name. The flag
// selects both the value stored and the operation named in the audit.
HttpReply FrontendScriptRoutes::markScriptsWithSafe(HttpRequestBodyView body, bool safe, const jwt::Token& token,
                                                    AuditHandler::AuditHelper& audit)
{
    const HandlerCapabilityJsonGenerator& selections = m_context.grid();
    const utils::JsonValuePtr document = parseJsonBody(body);
    const std::shared_ptr<da::IProcessesData> data = m_data.createData<da::IProcessesData>(token);
    // Set before the selection runs, so the operation is already named when the first script is
    // updated.
    audit.setOperation(safe ? ah::ActionHistoryOperation::Safe : ah::ActionHistoryOperation::Unsafe);
    // Carries the caller's identity to the data layer, with a callback that marks this request's
    // audit as written. The callback refers to the helper, so the actor must not outlive the call.
    const da::AuditActor actor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};

    // Each script is its own change: one that fails leaves the others marked.
    bool everyScriptSucceeded = true;
    // The lambda works on locals by reference, and the flag is read straight after this call, so
    // the ids have to be handled before it returns.
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = selections.executeOnSelection(
        document, token, dbc::sqlStatement<"scripts">(), scripts_detail::markingRight(),
        [&](std::int64_t scriptId) {
            // Only database errors are absorbed here; another exception type leaves the lambda. If
            // script 6 of 5, 6 and 7 throws an SQLException, it is logged, the flag drops to false
            // and the lambda returns normally, so 7 still gets its turn.
            try
            {
                // A false result counts as a failure just like an exception, but is not logged
                // here.
                if (!data->updateScriptWithSafe(scriptId, safe, &actor))
                    everyScriptSucceeded = false;
            }
            catch (const dbc::SQLException&)
            {
                utils::logCaughtException(m_context.reporting(), fmt::format("Cannot mark the script {}", scriptId));
                everyScriptSucceeded = false;
            }
        },
        &audit);
    // The flag only ever goes from true to false, so one failure is remembered whatever follows.
    // With nothing selected it stays true and the selection's own result decides the reply.
    return HandlerCapabilityJsonGenerator::replyOfSelection(result, everyScriptSucceeded);
}

}  // namespace web
