#pragma once

#include <optional>
#include <string_view>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace web
{

using WebSocketUpgradeRequest = boost::beast::http::request<boost::beast::http::string_body>;

// The request head parsed again by the WebSocket library, present only for an upgrade: HTTP/1.1 or
// later, GET, "Connection" listing "upgrade" and "Upgrade" listing "websocket" (tokens in any case).
std::optional<WebSocketUpgradeRequest> parseWebSocketUpgrade(std::string_view bytes);

}  // namespace web
