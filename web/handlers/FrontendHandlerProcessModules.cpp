// The modules a process loaded, as the process page lists them, with their hashes and safe marks.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "db/access/IDataAccess.h"
#include "db/groups/INode.h"
#include "db/statements/SqlStatementId.h"
#include "web/grid/JGInputFilters.h"
#include "web/handlers/FrontendHandler.h"
#include "web/handlers/GroupSelection.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityDataAccess.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/ProcessComputerAccess.h"
#include "web/handlers/RequestJsonBody.h"

namespace web
{

namespace
{

// The process a loaded-modules route names, or the reply that refuses it: 404 for an id that is no number
// or no stored process, 403 when the caller may not see the process's computer.
struct NamedProcess
{
    std::int64_t id = 0;
    std::optional<HttpReply> refusal;
};

NamedProcess readVisibleProcess(const HttpRequest& request, const jwt::Token& token, IReporting& reporting,
                                const HandlerCapabilityDataAccess& dataAccess, const HandlerAccessContext& access)
{
    NamedProcess named;
    if (!request.getUriArgumentInt64(named.id, "PROCESS"))
    {
        reporting.info("Cannot handle request in getting process data");
        named.refusal = HttpReply::stockReply(404);
        return named;
    }
    // The group the body names scopes the rows; it does not say whose process this is. The caller must
    // see the process's computer as well.
    const std::shared_ptr<da::IDataAccess> data = dataAccess.createDataAccess(token);
    const ProcessComputerAccess found = checkProcessComputerAccess(*data, named.id, access, token);
    if (found.state == ProcessComputerAccess::State::Missing)
        named.refusal = HttpReply::stockReply(404);
    else if (found.state == ProcessComputerAccess::State::Hidden)
        named.refusal = HttpReply::stockReply(403);
    return named;
}

// The selection's query reads the loaded modules of this process.
json_generator::JGInputFilters processInputs(std::int64_t processId)
{
    json_generator::JGInputFilters inputs;
    inputs.add(json_generator::input::NamedParameter{"PROCESS.ID", std::to_string(processId)});
    return inputs;
}

}  // namespace

HttpReply FrontendHandler::processLoadedModules(const HttpRequest& request, HttpRequestBodyView body,
                                                const jwt::Token& token)
{
    const auto timing = startTiming("processLoadedModules");
    const NamedProcess process = readVisibleProcess(request, token, m_reporting, m_data, access());
    if (process.refusal)
        return *process.refusal;
    const std::int64_t processId = process.id;

    const utils::JsonValuePtr json = parseJsonBody(body);
    const groups::INodePtr group = parseGroupSelection(json, access().groups);
    if (!canSeeNode(group, token))
        return HttpReply::stockReply(403);
    json_generator::JGInputFilters inputs = grid().makeUserQueryParameters(token);
    inputs.add(json_generator::input::NamedParameter{"PROCESS.ID", std::to_string(processId)});
    inputs.add(json_generator::input::GroupFilter{group});
    return grid().produceCancellableResult(request, dbc::sqlStatement<"processLoadedModules">(), json,
                                           token.getUserUuid(), token, std::move(inputs));
}

HttpReply FrontendHandler::processLoadedModulesHashes(const HttpRequest& request, HttpRequestBodyView body,
                                                      const jwt::Token& token)
{
    const auto timing = startTiming("processLoadedModulesHashes");
    const NamedProcess process = readVisibleProcess(request, token, m_reporting, m_data, access());
    if (process.refusal)
        return *process.refusal;
    const json_generator::JGInputFilters inputs = processInputs(process.id);
    // The loaded-modules grid lists its rows by module id.
    return getModulesHashes(request, body, token, dbc::sqlStatement<"processLoadedModules">(), &inputs, itemIsModule);
}

HttpReply FrontendHandler::markProcessLoadedModulesAsSafe(const HttpRequest& request, HttpRequestBodyView body,
                                                          const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const auto timing = startTiming("markProcessLoadedModulesAsSafe");
    const NamedProcess process = readVisibleProcess(request, token, m_reporting, m_data, access());
    if (process.refusal)
        return *process.refusal;
    const json_generator::JGInputFilters inputs = processInputs(process.id);
    return markAsSafeCommon(body, token, audit, dbc::sqlStatement<"processLoadedModules">(), &inputs, itemIsModule);
}

HttpReply FrontendHandler::markProcessLoadedModulesAsUnsafe(const HttpRequest& request, HttpRequestBodyView body,
                                                            const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const auto timing = startTiming("markProcessLoadedModulesAsUnsafe");
    const NamedProcess process = readVisibleProcess(request, token, m_reporting, m_data, access());
    if (process.refusal)
        return *process.refusal;
    const json_generator::JGInputFilters inputs = processInputs(process.id);
    return markAsUnsafeCommon(body, token, audit, dbc::sqlStatement<"processLoadedModules">(), &inputs, itemIsModule);
}

HttpReply FrontendHandler::unblockProcessLoadedModules(const HttpRequest& request, HttpRequestBodyView body,
                                                       const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const auto timing = startTiming("unblockProcessLoadedModules");
    const NamedProcess process = readVisibleProcess(request, token, m_reporting, m_data, access());
    if (process.refusal)
        return *process.refusal;
    const json_generator::JGInputFilters inputs = processInputs(process.id);
    return unblockCommon(dbc::sqlStatement<"processLoadedModules">(), body, token, audit, &inputs, std::nullopt,
                         [](da::IDataAccess&, std::int64_t rowId) { return std::optional<std::int64_t>(rowId); });
}

}  // namespace web
