// The modules a process loaded, as the process page lists them.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "db/access/IDataAccess.h"
#include "db/groups/INode.h"
#include "db/statements/ESqlStatement.h"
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

HttpReply FrontendHandler::processLoadedModules(const HttpRequest& request, HttpRequestBodyView body,
                                                const jwt::Token& token)
{
    const auto timing = startTiming("processLoadedModules");
    std::int64_t processId = 0;
    if (!request.getUriArgumentInt64(processId, "PROCESS"))
    {
        m_reporting.info("Cannot handle request in getting process data");
        return HttpReply::stockReply(404);
    }
    // The group the body names scopes the rows; it does not say whose process this is. The caller must
    // see the process's computer as well.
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
    inputs.add(json_generator::input::NamedParameter{"PROCESS.ID", std::to_string(processId)});
    inputs.add(json_generator::input::GroupFilter{group});
    return grid().produceCancellableResult(request, ESqlStatement::processLoadedModules, json, token.getUserUuid(),
                                           token, std::move(inputs));
}

}  // namespace web
