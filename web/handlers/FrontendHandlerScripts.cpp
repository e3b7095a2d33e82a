// The scripts agents reported: the list, its groupings and count under a computer group, and marking the
// selected scripts safe or unsafe.
#include <cstdint>
#include <memory>
#include <utility>

#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/SQLException.h"
#include "db/access/AuditActor.h"
#include "db/access/IDataAccess.h"
#include "db/statements/SqlStatementId.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AccessRights.h"
#include "web/grid/JGInputFilters.h"
#include "web/grid/SingleDbResultJsonSerializer.h"
#include "web/handlers/FrontendHandler.h"
#include "web/handlers/HandlerCapabilityDataAccess.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/RequestJsonBody.h"

namespace web
{

namespace scripts_detail
{

// Marking scripts needs this right, Write, in the group of the scripts' computers.
taliso::AccessRight markingRight()
{
    return {consoleRightId(0x7022, 0x16), taliso::AccessType::Write};
}

json_generator::JGInputFilters scriptGridInputs(const HandlerCapabilityJsonGenerator& grid,
                                                const utils::JsonValuePtr& document, const jwt::Token& token)
{
    return grid.makeGroupScopedQueryParameters(document, token, group_rights::computerVisibility(),
                                               AccessChecker::Collect::SubtreeGroupsAndComputers);
}

}  // namespace scripts_detail

HttpReply FrontendHandler::scripts(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    const auto timing = startTiming("scripts");
    const utils::JsonValuePtr document = parseJsonBody(body);
    json_generator::JGInputFilters inputs = scripts_detail::scriptGridInputs(grid(), document, token);
    return grid().produceCancellableResult(request, dbc::sqlStatement<"scripts">(), document, token.getUserUuid(),
                                           token, std::move(inputs));
}

HttpReply FrontendHandler::scriptsGroups(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    const auto timing = startTiming("scriptsGroups");
    const utils::JsonValuePtr document = parseJsonBody(body);
    json_generator::JGInputFilters inputs = scripts_detail::scriptGridInputs(grid(), document, token);
    return grid().produceCancellableResult(request, dbc::sqlStatement<"scriptsGroups">(), document, token.getUserUuid(),
                                           token, std::move(inputs));
}

HttpReply FrontendHandler::scriptsCount(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token)
{
    const auto timing = startTiming("scriptsCount");
    const utils::JsonValuePtr document = parseJsonBody(body);
    json_generator::JGInputFilters inputs = scripts_detail::scriptGridInputs(grid(), document, token);
    // The count runs through the page session like a list; the session takes its row window from the
    // first range of the inputs.
    inputs.add(json_generator::input::Range{0, 1});
    return grid().produceResultUsingSession(std::make_shared<json_generator::SingleDbResultJsonSerializer>(),
                                            dbc::sqlStatement<"scriptsCount">(), document, token.getUserUuid(), token,
                                            std::move(inputs));
}

HttpReply FrontendHandler::markScriptsAsSafe(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                             AuditHandler::AuditHelper& audit)
{
    const auto timing = startTiming("markScriptsAsSafe");
    return markScriptsWithSafe(body, true, token, audit);
}

HttpReply FrontendHandler::markScriptsAsUnsafe(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                               AuditHandler::AuditHelper& audit)
{
    const auto timing = startTiming("markScriptsAsUnsafe");
    return markScriptsWithSafe(body, false, token, audit);
}

HttpReply FrontendHandler::markScriptsWithSafe(HttpRequestBodyView body, bool safe, const jwt::Token& token,
                                               AuditHandler::AuditHelper& audit)
{
    const HandlerCapabilityJsonGenerator& selections = grid();
    const utils::JsonValuePtr document = parseJsonBody(body);
    const std::shared_ptr<da::IDataAccess> data = m_data.createDataAccess(token);
    audit.setOperation(safe ? ah::ActionHistoryOperation::Safe : ah::ActionHistoryOperation::Unsafe);
    const da::AuditActor actor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};

    // Each script is its own change: one that fails leaves the others marked.
    bool everyScriptSucceeded = true;
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = selections.executeOnSelection(
        *data, document, token, dbc::sqlStatement<"scripts">(), scripts_detail::markingRight(),
        [&](std::int64_t scriptId) {
            try
            {
                if (!data->updateScriptWithSafe(scriptId, safe, &actor))
                    everyScriptSucceeded = false;
            }
            catch (const dbc::SQLException& e)
            {
                m_reporting.error("Cannot mark the script {}: {}", scriptId, e.what());
                everyScriptSucceeded = false;
            }
        },
        &audit);
    return HandlerCapabilityJsonGenerator::replyOfSelection(result, everyScriptSucceeded);
}

}  // namespace web
