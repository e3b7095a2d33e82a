#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace utils
{
class ConfigurationManager;
}
namespace web
{
class IConnection;
}  // namespace web
namespace control_channel
{
class IControlHandler;
}  // namespace control_channel
class IReporting;

namespace application
{

// The answer to an agent's status request when the agents are told to clear their offline events: the reply
// body {"clearOffline":{"value":<configured>}}, or nothing when the request does not ask about it
// ("clearOffline" absent) or the agent already holds the configured value. Throws JsonParserError when the
// body is not JSON or its "clearOffline" is not a string.
std::optional<std::string> connectorOfflineClearingReply(std::string_view requestBody, const std::string& configured);

// The offline-clearing job's answer to one agent's status request: the reply above with 200 on the waiting
// connection, and true; false, with nothing sent, when the request was answered already or needs nothing.
bool answerConnectorOfflineClearing(const std::string& configured, const std::shared_ptr<web::IConnection>& connection,
                                    std::string_view requestBody);

// When Server.ClearConnectorOfflineEvents is set, submits the "clearConnectorOffline" job to every agent.
void handleConnectorOfflineClearing(const utils::ConfigurationManager& configuration,
                                    control_channel::IControlHandler& controlHandler, IReporting& reporting);

}  // namespace application
