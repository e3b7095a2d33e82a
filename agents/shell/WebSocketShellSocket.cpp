#include "agents/shell/WebSocketShellSocket.h"

#include "agents/shell/ShellCommanderHandler.h"
#include "web/server/SslStream.h"
#include "web/server/WebSocketServerSession.h"

namespace shell_commander
{

std::shared_ptr<WebSocketShellSocket> WebSocketShellSocket::create(const std::string& name, web::SslStream& stream)
{
    auto session = std::make_shared<websocket::ServerSession>(name, std::move(stream.stream()), stream.strand());
    auto socket = std::make_shared<WebSocketShellSocket>(std::move(session));
    socket->attachToSession();
    return socket;
}

WebSocketShellSocket::WebSocketShellSocket(std::shared_ptr<websocket::ServerSession> session)
    : m_session(std::move(session))
{
}

void WebSocketShellSocket::attachToSession()
{
    const auto self = shared_from_this();
    m_session->setOpenHandler([self](std::shared_ptr<websocket::Session>) {
        OpenHandler handler;
        {
            std::lock_guard lock(self->m_mutex);
            handler = self->m_open;
        }
        if (handler)
            handler();
    });
    // Always installed, so that a socket without a handler of ours drops what it receives instead of
    // getting the session's default echo.
    m_session->setMessageHandler([self](std::shared_ptr<websocket::Session>, std::string& message) {
        MessageHandler handler;
        {
            std::lock_guard lock(self->m_mutex);
            handler = self->m_message;
        }
        if (handler)
            handler(message);
    });
    m_session->setDisconnectHandler(
        [self](std::shared_ptr<websocket::Session> session, boost::system::error_code error) {
            CloseHandler handler;
            {
                std::lock_guard lock(self->m_mutex);
                // The session may report its end from a read and a write alike; the broker hears it once.
                if (self->m_ended)
                    return;
                self->m_ended = true;
                self->m_peerCloseCode = session->peerCloseCode();
                handler = std::move(self->m_close);
                self->m_session.reset();
            }
            if (handler)
                handler(error);
        });
}

std::shared_ptr<websocket::ServerSession> WebSocketShellSocket::session() const
{
    std::lock_guard lock(m_mutex);
    return m_session;
}

void WebSocketShellSocket::send(const std::string& message)
{
    if (auto current = session())
        current->send(message);
}

void WebSocketShellSocket::close(std::uint16_t code)
{
    if (auto current = session())
        current->close(code);
}

std::uint16_t WebSocketShellSocket::peerCloseCode() const
{
    if (auto current = session())
        return current->peerCloseCode();
    return m_peerCloseCode.load();
}

void WebSocketShellSocket::setOpenHandler(OpenHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_open = std::move(handler);
}

void WebSocketShellSocket::setMessageHandler(MessageHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_message = std::move(handler);
}

void WebSocketShellSocket::setCloseHandler(CloseHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_close = std::move(handler);
}

namespace
{

web::WebSocketRouteResult toRouteResult(ShellSocketRouteResult result)
{
    if (auto* reply = std::get_if<web::HttpReply>(&result))
        return std::move(*reply);
    return std::static_pointer_cast<WebSocketShellSocket>(std::get<std::shared_ptr<IShellSocket>>(result))->session();
}

ShellSocketFactory factoryOver(const std::shared_ptr<web::SslStream>& stream)
{
    return [stream](const std::string& name) -> std::shared_ptr<IShellSocket> {
        return WebSocketShellSocket::create(name, *stream);
    };
}

}  // namespace

web::WebSocketRouteResult attachAgentWebSocket(ShellCommanderHandler& handler, const web::HttpRequest& request,
                                               const std::shared_ptr<web::SslStream>& stream)
{
    return toRouteResult(handler.attachAgentSocket(request, factoryOver(stream)));
}

web::WebSocketRouteResult attachFrontendWebSocket(ShellCommanderHandler& handler, const web::HttpRequest& request,
                                                  const std::shared_ptr<web::SslStream>& stream)
{
    return toRouteResult(handler.attachFrontendSocket(request, factoryOver(stream)));
}

}  // namespace shell_commander
