#pragma once

#include <functional>
#include <memory>
#include <variant>

#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/http/IConnection.h"

// The TLS stream and the WebSocket session belong to the listener; routes only pass them on.
namespace web
{
class SslStream;
}  // namespace web
namespace websocket
{
class ServerSession;
}

namespace web
{

using WebSocketRouteResult = std::variant<web::HttpReply, std::shared_ptr<websocket::ServerSession>>;

// The two kinds of callable a listener's route table holds.
using HttpRouteCallable =
    std::function<web::HttpReply(const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection>)>;
using WebSocketRouteCallable =
    std::function<WebSocketRouteResult(const web::HttpRequest&, const std::shared_ptr<web::SslStream>&)>;

}  // namespace web
