#include "web/handlers/frontend/FrontendSessionRoutes.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/uuid/uuid.hpp>

#include "common/errors/ErrorCode.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/access/ITelemetryData.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "web/auth/Token.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/GroupSelection.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/IUserProfileSource.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/rest/AsyncRequestsHandler.h"

namespace web
{

FrontendSessionRoutes::FrontendSessionRoutes(const FrontendRouteContext& context, Data data,
                                             Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_collaborators(std::move(collaborators))
{
}

HttpReply FrontendSessionRoutes::getUserInfo(const HttpRequest&, HttpRequestBodyView, const jwt::Token& token)
{
    utils::JsonSerializer json(false, "");
    json.beginObject();
    json.writeName("username");
    json.writeString(m_data.users().getUserName(token));
    json.writeName("uuid");
    json.writeString(utils::toUuidString(token.getUserUuid().uuid()));
    json.writeName("locale");
    json.writeNumber(m_data.users().getLanguage(token));
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply FrontendSessionRoutes::getHomeGroup(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token)
{
    if (!m_collaborators.access)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    const std::optional<taliso::AccessRight> right = parseAccessRight(parseJsonBody(body));
    if (!right)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const HandlerAccessContext& access = *m_collaborators.access;
    const boost::uuids::uuid home = access.homeGroups.getHomeGroup(token.getUserUuid(), *right);
    const groups::INodePtr node = access.groups.findByUuid(home);
    if (!node)
        return replyForErrorCode(utils::ErrorCode::Forbidden);

    utils::JsonSerializer json(false, "");
    json.beginObject();
    json.writeName("id");
    json.writeNumber(node->getId());
    json.writeName("uuid");
    json.writeString(utils::toUuidString(node->name().uuid));
    json.writeName("name");
    json.writeString(utils::toUtf8(node->name().name));
    json.writeName("isTreeGroup");
    json.writeRaw(node->isGroup() ? "true" : "false");
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply FrontendSessionRoutes::getActiveAgentsCount(const HttpRequest&, HttpRequestBodyView)
{
    std::uint32_t count = 0;
    bool read = false;
    try
    {
        const std::shared_ptr<da::ITelemetryData> data = m_data.createDefaultLanguageData<da::ITelemetryData>();
        if (data)
        {
            count = data->getClientsCount();
            read = true;
        }
    }
    catch (const std::exception&)
    {
        read = false;
    }
    if (!read)
    {
        m_context.reporting().info("Cannot handle request to calculate number of active agents!");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    utils::JsonSerializer json(false, "");
    json.beginObject();
    json.writeName("count");
    json.writeNumber(count);
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply FrontendSessionRoutes::getAsyncTaskResult(const HttpRequest& request, HttpRequestBodyView,
                                                    const jwt::Token& token)
{
    boost::uuids::uuid taskId{};
    if (!request.getUuidArgument(taskId, "UUID"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    if (!m_collaborators.asyncRequests)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    return m_collaborators.asyncRequests->fetchResult(taskId, token);
}

}  // namespace web
