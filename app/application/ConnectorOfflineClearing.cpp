#include "app/application/ConnectorOfflineClearing.h"

#include "agents/control/IControlHandler.h"
#include "app/routing/ApplicationCallbacks.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "web/http/HttpReply.h"
#include "web/http/IConnection.h"

#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/utils/TextEscaping.h"

namespace application
{

std::optional<std::string> connectorOfflineClearingReply(std::string_view requestBody, const std::string& configured)
{
    const utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(requestBody);
    const utils::JsonValuePtr value = root->isObject() ? root->asObject().find("clearOffline") : utils::JsonValuePtr();
    if (!value)
        return std::nullopt;
    if (!value->isString())
        throw utils::JsonParserError(0, "The value can not be converted to string type");
    if (value->asString() == configured)
        return std::nullopt;
    return R"({"clearOffline":{"value":")" + utils::jsonEscape(configured) + R"("}})";
}

bool answerConnectorOfflineClearing(const std::string& configured, const std::shared_ptr<web::IConnection>& connection,
                                    std::string_view requestBody)
{
    if (!connection || connection->isReplied())
        return false;
    std::optional<std::string> reply = connectorOfflineClearingReply(requestBody, configured);
    if (!reply)
        return false;
    connection->reply(web::HttpReply::jsonReply(200, std::move(*reply)));
    return true;
}

void handleConnectorOfflineClearing(const utils::ConfigurationManager& configuration,
                                    control_channel::IControlHandler& controlHandler, IReporting& reporting)
{
    std::optional<std::string> configured = configuration.findValue("Server.ClearConnectorOfflineEvents");
    if (!configured)
        return;
    reporting.debug("Agents are told to clear their offline events ({})", *configured);
    controlHandler.submitJob(control_channel::IControlHandler::allComputers, "clearConnectorOffline",
                             makeConnectorOfflineClearingJob(std::move(*configured)));
}

}  // namespace application
