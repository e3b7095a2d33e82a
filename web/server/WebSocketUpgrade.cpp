/*
 * Decides from raw request bytes whether they ask for a WebSocket, and gives back the parsed
 * request if so.
 */
#include "web/server/WebSocketUpgrade.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/rfc7230.hpp>

namespace web
{

std::optional<WebSocketUpgradeRequest> parseWebSocketUpgrade(std::string_view bytes)
{
    namespace http = boost::beast::http;
    http::request_parser<http::string_body> parser;
    parser.header_limit(8192);
    parser.body_limit(10000);
    parser.eager(true);
    // The error is set aside because a complete head is what counts: bytes that stop before the
    // head's closing blank line give nullopt.
    boost::system::error_code ignored;
    parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ignored);
    if (!parser.is_header_done())
        return std::nullopt;
    const auto& request = parser.get();
    if (request.version() < 11 || request.method() != http::verb::get)
        return std::nullopt;
    // A missing field reads as empty text and so holds no token; "keep-alive, Upgrade" passes.
    if (!http::token_list(request[http::field::connection]).exists("upgrade"))
        return std::nullopt;
    if (!http::token_list(request[http::field::upgrade]).exists("websocket"))
        return std::nullopt;
    return parser.release();
}

}  // namespace web
