#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "agents/shell/IShellSocket.h"
#include "web/http/RouteCallables.h"

namespace shell_commander
{

class ShellCommanderHandler;

// A listener's WebSocket session seen as a live-terminal socket. The session's callbacks keep this object
// alive; it keeps the session until the session ends, so neither outlives the connection.
class WebSocketShellSocket final : public IShellSocket, public std::enable_shared_from_this<WebSocketShellSocket>
{
public:
    // Takes the upgraded TLS stream over (it is empty afterwards) into a new server session.
    static std::shared_ptr<WebSocketShellSocket> create(const std::string& name, web::SslStream& stream);

    explicit WebSocketShellSocket(std::shared_ptr<websocket::ServerSession> session);

    // The session the listener completes the handshake on; empty once it ended.
    std::shared_ptr<websocket::ServerSession> session() const;

    void send(const std::string& message) override;
    void close(std::uint16_t code) override;
    std::uint16_t peerCloseCode() const override;
    void setOpenHandler(OpenHandler handler) override;
    void setMessageHandler(MessageHandler handler) override;
    void setCloseHandler(CloseHandler handler) override;

private:
    void attachToSession();

    mutable std::mutex m_mutex;
    std::shared_ptr<websocket::ServerSession> m_session;
    std::atomic<std::uint16_t> m_peerCloseCode{0};
    OpenHandler m_open;
    MessageHandler m_message;
    CloseHandler m_close;
    bool m_ended = false;
};

// The live terminal's WebSocket routes as the listeners bind them.
web::WebSocketRouteResult attachAgentWebSocket(ShellCommanderHandler& handler, const web::HttpRequest& request,
                                               const std::shared_ptr<web::SslStream>& stream);
web::WebSocketRouteResult attachFrontendWebSocket(ShellCommanderHandler& handler, const web::HttpRequest& request,
                                                  const std::shared_ptr<web::SslStream>& stream);

}  // namespace shell_commander
