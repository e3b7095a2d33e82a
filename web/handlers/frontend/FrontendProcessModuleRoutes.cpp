#include "web/handlers/frontend/FrontendProcessModuleRoutes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/errors/ErrorCode.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "db/access/IProcessesData.h"
#include "db/groups/INode.h"
#include "db/statements/SqlStatementId.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/grid/JGInputFilters.h"
#include "web/handlers/GroupSelection.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/ProcessComputerAccess.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/frontend/FrontendHashRoutes.h"
#include "web/handlers/frontend/FrontendModuleSafetyRoutes.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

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
                                const FrontendProcessModuleRoutes::Data& dataAccess, const HandlerAccessContext& access)
{
    NamedProcess named;
    if (!request.getUriArgumentInt64(named.id, "PROCESS"))
    {
        reporting.info("Cannot handle request in getting process data");
        named.refusal = replyForErrorCode(utils::ErrorCode::NotFound);
        return named;
    }
    // The group the body names scopes the rows; it does not say whose process this is. The caller must
    // see the process's computer as well.
    const std::shared_ptr<da::IProcessesData> data = dataAccess.createData<da::IProcessesData>(token);
    const ProcessComputerAccess found = checkProcessComputerAccess(*data, named.id, access, token);
    if (const std::optional<utils::ErrorCode> refusal = processAccessRefusal(found, utils::ErrorCode::NotFound))
        named.refusal = replyForErrorCode(*refusal);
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

FrontendProcessModuleRoutes::FrontendProcessModuleRoutes(const FrontendRouteContext& context, Data data,
                                                         FrontendModuleSafetyRoutes& moduleSafety,
                                                         FrontendHashRoutes& hash)
    : m_context(context), m_data(std::move(data)), m_moduleSafety(moduleSafety), m_hash(hash)
{
}

HttpReply FrontendProcessModuleRoutes::processLoadedModules(const HttpRequest& request, HttpRequestBodyView body,
                                                            const jwt::Token& token)
{
    const auto timing = m_context.startTiming("processLoadedModules");
    const NamedProcess process = readVisibleProcess(request, token, m_context.reporting(), m_data, m_context.access());
    if (process.refusal)
        return *process.refusal;
    const std::int64_t processId = process.id;

    const utils::JsonValuePtr json = parseJsonBody(body);
    const groups::INodePtr group = parseGroupSelection(json, m_context.access().groups);
    if (!m_context.canSeeNode(group, token))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    json_generator::JGInputFilters inputs = m_context.grid().makeUserQueryParameters(token);
    inputs.add(json_generator::input::NamedParameter{"PROCESS.ID", std::to_string(processId)});
    inputs.add(json_generator::input::GroupFilter{group});
    return m_context.grid().produceCancellableResult(request, dbc::sqlStatement<"processLoadedModules">(), json,
                                                     token.getUserUuid(), token, std::move(inputs));
}

HttpReply FrontendProcessModuleRoutes::processLoadedModulesHashes(const HttpRequest& request, HttpRequestBodyView body,
                                                                  const jwt::Token& token)
{
    const auto timing = m_context.startTiming("processLoadedModulesHashes");
    const NamedProcess process = readVisibleProcess(request, token, m_context.reporting(), m_data, m_context.access());
    if (process.refusal)
        return *process.refusal;
    const json_generator::JGInputFilters inputs = processInputs(process.id);
    // The loaded-modules grid lists its rows by module id.
    return m_moduleSafety.getModulesHashes(request, body, token, dbc::sqlStatement<"processLoadedModules">(), &inputs,
                                           FrontendModuleSafetyRoutes::itemIsModule);
}

HttpReply FrontendProcessModuleRoutes::markProcessLoadedModulesAsSafe(const HttpRequest& request,
                                                                      HttpRequestBodyView body, const jwt::Token& token,
                                                                      AuditHandler::AuditHelper& audit)
{
    const auto timing = m_context.startTiming("markProcessLoadedModulesAsSafe");
    const NamedProcess process = readVisibleProcess(request, token, m_context.reporting(), m_data, m_context.access());
    if (process.refusal)
        return *process.refusal;
    const json_generator::JGInputFilters inputs = processInputs(process.id);
    return m_moduleSafety.markAsSafeCommon(body, token, audit, dbc::sqlStatement<"processLoadedModules">(), &inputs,
                                           FrontendModuleSafetyRoutes::itemIsModule);
}

HttpReply FrontendProcessModuleRoutes::markProcessLoadedModulesAsUnsafe(const HttpRequest& request,
                                                                        HttpRequestBodyView body,
                                                                        const jwt::Token& token,
                                                                        AuditHandler::AuditHelper& audit)
{
    const auto timing = m_context.startTiming("markProcessLoadedModulesAsUnsafe");
    const NamedProcess process = readVisibleProcess(request, token, m_context.reporting(), m_data, m_context.access());
    if (process.refusal)
        return *process.refusal;
    const json_generator::JGInputFilters inputs = processInputs(process.id);
    return m_moduleSafety.markAsUnsafeCommon(body, token, audit, dbc::sqlStatement<"processLoadedModules">(), &inputs,
                                             FrontendModuleSafetyRoutes::itemIsModule);
}

HttpReply FrontendProcessModuleRoutes::unblockProcessLoadedModules(const HttpRequest& request, HttpRequestBodyView body,
                                                                   const jwt::Token& token,
                                                                   AuditHandler::AuditHelper& audit)
{
    const auto timing = m_context.startTiming("unblockProcessLoadedModules");
    const NamedProcess process = readVisibleProcess(request, token, m_context.reporting(), m_data, m_context.access());
    if (process.refusal)
        return *process.refusal;
    const json_generator::JGInputFilters inputs = processInputs(process.id);
    return m_hash.unblockCommon(dbc::sqlStatement<"processLoadedModules">(), body, token, audit, &inputs, std::nullopt,
                                [](std::int64_t rowId) { return std::optional<std::int64_t>(rowId); });
}

}  // namespace web
