// The console's process views: the processes list, one process, whether the user may open it, and the
// console alerts of a group.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "db/access/IDataAccess.h"
#include "db/groups/INode.h"
#include "db/statements/SqlStatementId.h"
#include "web/access/AccessChecker.h"
#include "web/grid/JGInputFilters.h"
#include "web/handlers/FrontendHandler.h"
#include "web/handlers/GroupSelection.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityDataAccess.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/ProcessComputerAccess.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/serialization/SharedValueWriters.h"

namespace web
{

HttpReply FrontendHandler::processes(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    const utils::JsonValuePtr json = parseJsonBody(body);
    json_generator::JGInputFilters inputs = grid().makeGroupScopedQueryParameters(
        json, token, group_rights::computerVisibility(), AccessChecker::Collect::SubtreeGroupsAndComputers);
    return grid().produceCancellableResult(request, dbc::sqlStatement<"processesAll">(), json, token.getUserUuid(),
                                           token, std::move(inputs));
}

HttpReply FrontendHandler::process(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    const auto timing = startTiming("process");
    std::int64_t processId = 0;
    if (!request.getUriArgumentInt64(processId, "PROCESS"))
    {
        m_reporting.info("Cannot handle request in getting process data");
        return HttpReply::stockReply(404);
    }
    const std::shared_ptr<da::IDataAccess> data = m_data.createDataAccess(token);
    const ProcessComputerAccess found = checkProcessComputerAccess(*data, processId, access(), token);
    if (found.state == ProcessComputerAccess::State::Missing)
        return HttpReply::stockReply(404);
    if (found.state == ProcessComputerAccess::State::Hidden)
        return HttpReply::stockReply(403);

    const utils::JsonValuePtr json = parseJsonBody(body);
    const groups::INodePtr group = parseGroupSelection(json, access().groups);
    if (!canSeeNode(group, token))
        return HttpReply::stockReply(403);

    json_generator::JGInputFilters inputs = grid().makeUserQueryParameters(token);
    if (json)
        inputs.add(json_generator::input::GridRequest{json});
    inputs.add(json_generator::input::GroupFilter{group});
    inputs.add(json_generator::input::NamedParameter{"PROCESS.ID", std::to_string(processId)});
    HttpReply reply =
        grid().produceSingleObject(dbc::sqlStatement<"process">(), token.getUserUuid(), std::move(inputs));
    // The process lies outside the group the body names: the query finds no row, and there is no object.
    if (reply.status == 200 && reply.joinedContent().empty())
        return HttpReply::stockReply(404);
    return reply;
}

HttpReply FrontendHandler::processAccess(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token)
{
    const auto timing = startTiming("processAccess");
    std::int64_t processId = 0;
    if (!request.getUriArgumentInt64(processId, "PROCESS"))
    {
        m_reporting.info("Cannot handle request in getting process access");
        return HttpReply::stockReply(404);
    }
    const std::shared_ptr<da::IDataAccess> data = m_data.createDataAccess(token);
    const ProcessComputerAccess found = checkProcessComputerAccess(*data, processId, access(), token);
    if (found.state == ProcessComputerAccess::State::Missing)
    {
        m_reporting.info("Cannot find requested process data in the database");
        return HttpReply::stockReply(404);
    }
    utils::JsonSerializer json(false, "");
    json.beginObject();
    json.writeName("access");
    writeBool(json, found.state == ProcessComputerAccess::State::Visible);
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply FrontendHandler::alerts(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    const auto timing = startTiming("alerts");
    const utils::JsonValuePtr json = parseJsonBody(body);
    const groups::INodePtr group = parseGroupSelection(json, access().groups);
    if (!canSeeNode(group, token))
        return HttpReply::stockReply(403);
    json_generator::JGInputFilters inputs = grid().makeUserQueryParameters(token);
    inputs.add(json_generator::input::GroupFilter{group});
    // Seeing a group is not seeing its computers: the alerts are those of the computers the user may see.
    inputs.add(json_generator::input::AccessibleGroups{
        access()
            .checkerFor(token.getUserUuid())
            .getAccessibleGroups(group, group_rights::computerVisibility(),
                                 AccessChecker::Collect::SubtreeGroupsAndComputers),
        false});
    return grid().produceCancellableResult(request, dbc::sqlStatement<"alerts">(), json, token.getUserUuid(), token,
                                           std::move(inputs));
}

}  // namespace web
