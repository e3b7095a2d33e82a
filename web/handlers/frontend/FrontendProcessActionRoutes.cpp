#include "web/handlers/frontend/FrontendProcessActionRoutes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "common/errors/ErrorCode.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "db/access/IProcessesData.h"
#include "db/access/ProcessRecords.h"
#include "db/groups/IGroupsManager.h"
#include "events/stored/EventFilterSet.h"
#include "events/stored/GroupEventFilter.h"
#include "events/stored/IStoredEventsSource.h"
#include "events/stored/PathEventFilter.h"
#include "events/stored/ProcessEventFilter.h"
#include "events/stored/RangeEventFilter.h"
#include "web/auth/Token.h"
#include "web/handlers/ActionsPage.h"
#include "web/handlers/EventFilterRequest.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/Paging.h"
#include "web/handlers/ProcessComputerAccess.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{

FrontendProcessActionRoutes::FrontendProcessActionRoutes(const FrontendRouteContext& context, Data data,
                                                         Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_collaborators(std::move(collaborators))
{
}

HttpReply FrontendProcessActionRoutes::processActions(const HttpRequest& request, HttpRequestBodyView body,
                                                      const jwt::Token& token)
{
    const auto timing = m_context.startTiming("processActions");
    if (!m_collaborators.storedEvents)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    const utils::JsonValuePtr json = parseJsonBody(body);
    if (!json)
    {
        m_context.reporting().info("Cannot get process actions. Empty request was received");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    const Paging paging = getPaging(request, json);
    const std::shared_ptr<da::IProcessesData> data = m_data.createData<da::IProcessesData>(token);
    std::int64_t processId = 0;
    // An id that is no number is the client's mistake, not the server's.
    if (!request.getUriArgumentInt64(processId, "PROCESS"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const ProcessComputerAccess found = checkProcessComputerAccess(*data, processId, m_context.access(), token);
    if (const std::optional<utils::ErrorCode> refusal = processAccessRefusal(found, utils::ErrorCode::Internal))
        return replyForErrorCode(*refusal);

    const auto computerId = found.process.computerId;
    return actionsPageReply(*m_collaborators.storedEvents, paging, json,
                            {std::make_shared<da::ProcessEventFilter>(processId, readIncludeSubprocesses(json)),
                             std::make_shared<da::GroupEventFilter>(m_context.access().groups.findById(computerId))},
                            *data, [computerId](utils::ISerializer& reply) {
                                reply.writeName("computerId");
                                reply.writeNumber(computerId);
                            });
}

}  // namespace web
