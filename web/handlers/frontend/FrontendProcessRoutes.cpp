#include "web/handlers/frontend/FrontendProcessRoutes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "common/errors/ErrorCode.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "db/access/IProcessesData.h"
#include "db/groups/INode.h"
#include "db/statements/SqlStatementId.h"
#include "web/access/AccessChecker.h"
#include "web/auth/Token.h"
#include "web/grid/JGInputFilters.h"
#include "web/handlers/GroupSelection.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/ProcessComputerAccess.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/serialization/SharedValueWriters.h"

namespace web
{

FrontendProcessRoutes::FrontendProcessRoutes(const FrontendRouteContext& context, Data data)
    : m_context(context), m_data(std::move(data))
{
}

HttpReply FrontendProcessRoutes::processes(const HttpRequest& request, HttpRequestBodyView body,
                                           const jwt::Token& token)
{
    const utils::JsonValuePtr json = parseJsonBody(body);
    json_generator::JGInputFilters inputs = m_context.grid().makeGroupScopedQueryParameters(
        json, token, group_rights::computerVisibility(), AccessChecker::Collect::SubtreeGroupsAndComputers);
    return m_context.grid().produceCancellableResult(request, dbc::sqlStatement<"processesAll">(), json,
                                                     token.getUserUuid(), token, std::move(inputs));
}

HttpReply FrontendProcessRoutes::process(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    const auto timing = m_context.startTiming("process");
    std::int64_t processId = 0;
    if (!request.getUriArgumentInt64(processId, "PROCESS"))
    {
        m_context.reporting().info("Cannot handle request in getting process data");
        return replyForErrorCode(utils::ErrorCode::NotFound);
    }
    const std::shared_ptr<da::IProcessesData> data = m_data.createData<da::IProcessesData>(token);
    const ProcessComputerAccess found = checkProcessComputerAccess(*data, processId, m_context.access(), token);
    if (const std::optional<utils::ErrorCode> refusal = processAccessRefusal(found, utils::ErrorCode::NotFound))
        return replyForErrorCode(*refusal);

    const utils::JsonValuePtr json = parseJsonBody(body);
    const groups::INodePtr group = parseGroupSelection(json, m_context.access().groups);
    if (!m_context.canSeeNode(group, token))
        return replyForErrorCode(utils::ErrorCode::Forbidden);

    json_generator::JGInputFilters inputs = m_context.grid().makeUserQueryParameters(token);
    if (json)
        inputs.add(json_generator::input::GridRequest{json});
    inputs.add(json_generator::input::GroupFilter{group});
    inputs.add(json_generator::input::NamedParameter{"PROCESS.ID", std::to_string(processId)});
    HttpReply reply =
        m_context.grid().produceSingleObject(dbc::sqlStatement<"process">(), token.getUserUuid(), std::move(inputs));
    // The process lies outside the group the body names: the query finds no row, and there is no object.
    if (reply.status == 200 && reply.joinedContent().empty())
        return replyForErrorCode(utils::ErrorCode::NotFound);
    return reply;
}

HttpReply FrontendProcessRoutes::processAccess(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token)
{
    const auto timing = m_context.startTiming("processAccess");
    std::int64_t processId = 0;
    if (!request.getUriArgumentInt64(processId, "PROCESS"))
    {
        m_context.reporting().info("Cannot handle request in getting process access");
        return replyForErrorCode(utils::ErrorCode::NotFound);
    }
    const std::shared_ptr<da::IProcessesData> data = m_data.createData<da::IProcessesData>(token);
    const ProcessComputerAccess found = checkProcessComputerAccess(*data, processId, m_context.access(), token);
    if (found.state == ProcessComputerAccess::State::Missing)
    {
        m_context.reporting().info("Cannot find requested process data in the database");
        return replyForErrorCode(utils::ErrorCode::NotFound);
    }
    utils::JsonSerializer json(false, "");
    json.beginObject();
    json.writeName("access");
    writeBool(json, found.state == ProcessComputerAccess::State::Visible);
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply FrontendProcessRoutes::alerts(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    const auto timing = m_context.startTiming("alerts");
    const utils::JsonValuePtr json = parseJsonBody(body);
    const groups::INodePtr group = parseGroupSelection(json, m_context.access().groups);
    if (!m_context.canSeeNode(group, token))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    json_generator::JGInputFilters inputs = m_context.grid().makeUserQueryParameters(token);
    inputs.add(json_generator::input::GroupFilter{group});
    // Seeing a group is not seeing its computers: the alerts are those of the computers the user may see.
    inputs.add(json_generator::input::AccessibleGroups{
        m_context.access()
            .checkerFor(token.getUserUuid())
            .getAccessibleGroups(group, group_rights::computerVisibility(),
                                 AccessChecker::Collect::SubtreeGroupsAndComputers),
        false});
    return m_context.grid().produceCancellableResult(request, dbc::sqlStatement<"alerts">(), json, token.getUserUuid(),
                                                     token, std::move(inputs));
}

}  // namespace web
