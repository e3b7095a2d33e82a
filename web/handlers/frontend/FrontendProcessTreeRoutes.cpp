#include "web/handlers/frontend/FrontendProcessTreeRoutes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "common/errors/ErrorCode.h"
#include "common/json/JsonValue.h"
#include "common/serialization/JsonSerializer.h"
#include "db/access/IProcessTreesData.h"
#include "db/access/IProcessesData.h"
#include "db/access/ProcessTree.h"
#include "web/auth/Token.h"
#include "web/handlers/ProcessComputerAccess.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/serialization/ModuleWriters.h"

namespace web
{

namespace
{

// Children and detections a node request reads when its path does not say.
constexpr std::int32_t kDefaultChildLimit = 100;
constexpr std::int32_t kDefaultAlarmLimit = 300;

// A limit the path names must be a number that fits; a missing one keeps the default.
bool readLimit(const HttpRequest& request, const char* name, std::int32_t& limit)
{
    std::string text;
    if (!request.getParameter(text, name))
        return true;
    return request.getUriArgument(limit, name);
}

}  // namespace

FrontendProcessTreeRoutes::FrontendProcessTreeRoutes(const FrontendRouteContext& context, Data data)
    : m_context(context), m_data(std::move(data))
{
}

HttpReply FrontendProcessTreeRoutes::processTreeParent(const HttpRequest& request, HttpRequestBodyView,
                                                       const jwt::Token& token)
{
    const auto timing = m_context.startTiming("processTreeParent");
    const std::shared_ptr<da::IProcessesData> data = m_data.createData<da::IProcessesData>(token);
    std::int64_t processId = 0;
    if (!request.getUriArgumentInt64(processId, "PROCESS"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const ProcessComputerAccess found = checkProcessComputerAccess(*data, processId, m_context.access(), token);
    if (const std::optional<utils::ErrorCode> refusal = processAccessRefusal(found, utils::ErrorCode::NotFound))
        return replyForErrorCode(*refusal);

    // A process purged since the access check is as missing as one never stored.
    const std::optional<da::ProcessTreeParentInfo> info = data->getProcessTreeParentInfo(processId);
    if (!info)
        return replyForErrorCode(utils::ErrorCode::NotFound);
    utils::JsonSerializer json(false, "");
    json.beginObject();
    serializeProcessTreeNodeMembers(json, info->node);
    json.writeName("parentId");
    json.writeNumber(info->parentId);
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply FrontendProcessTreeRoutes::processTreeNode(const HttpRequest& request, HttpRequestBodyView,
                                                     const jwt::Token& token)
{
    return processTreeNodeImpl(request, token, false);
}

HttpReply FrontendProcessTreeRoutes::processTreeNodeWithPrivateDetections(const HttpRequest& request,
                                                                          HttpRequestBodyView, const jwt::Token& token)
{
    return processTreeNodeImpl(request, token, true);
}

HttpReply FrontendProcessTreeRoutes::processTreeNodeImpl(const HttpRequest& request, const jwt::Token& token,
                                                         bool withPrivateDetections)
{
    const auto timing = m_context.startTiming("processTreeNodeImpl");
    std::int32_t childLimit = kDefaultChildLimit;
    std::int32_t alarmLimit = kDefaultAlarmLimit;
    // A limit too large for the database's row counts is a malformed request, not a server failure.
    if (!readLimit(request, "CHILD_LIMIT", childLimit) || !readLimit(request, "ALARM_LIMIT", alarmLimit))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const auto [processTrees, processes] = m_data.createData<da::IProcessTreesData, da::IProcessesData>(token);
    std::int64_t processId = 0;
    if (!request.getUriArgumentInt64(processId, "PROCESS"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const ProcessComputerAccess found = checkProcessComputerAccess(*processes, processId, m_context.access(), token);
    if (const std::optional<utils::ErrorCode> refusal = processAccessRefusal(found, utils::ErrorCode::Internal))
        return replyForErrorCode(*refusal);

    // A process purged since the access check answers as a missing one does here.
    const std::optional<da::ProcessTreeNodeInfo> info =
        processTrees->getProcessTreeNodeInfo(processId, withPrivateDetections, childLimit, alarmLimit);
    if (!info)
        return replyForErrorCode(utils::ErrorCode::Internal);
    utils::JsonSerializer json(false, "");
    serializeProcessTreeNode(json, *info);
    return HttpReply::jsonReply(200, json.takeText());
}

}  // namespace web
