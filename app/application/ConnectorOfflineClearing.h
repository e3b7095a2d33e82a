#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace application
{

// The answer to an agent's status request when the agents are told to clear their offline events: the reply
// body {"clearOffline":{"value":<configured>}}, or nothing when the request does not ask about it
// ("clearOffline" absent) or the agent already holds the configured value. Throws JsonParserError when the
// body is not JSON or its "clearOffline" is not a string.
std::optional<std::string> connectorOfflineClearingReply(std::string_view requestBody, const std::string& configured);

}  // namespace application
