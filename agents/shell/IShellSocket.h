#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include <boost/system/error_code.hpp>

#include "web/http/HttpReply.h"

namespace shell_commander
{

// The server side of one live-terminal WebSocket ("agent" or "frontend") as the broker drives it. The
// listener's WebSocket session implements it; the broker only installs callbacks, sends and closes.
class IShellSocket
{
public:
    using OpenHandler = std::function<void()>;
    using MessageHandler = std::function<void(std::string& message)>;
    using CloseHandler = std::function<void(const boost::system::error_code& error)>;

    virtual ~IShellSocket() = default;

    // Queues one binary message; messages go out in order. Nothing happens on a closed socket.
    virtual void send(const std::string& message) = 0;
    // Starts the closing handshake with the code. Nothing happens on a closed socket.
    virtual void close(std::uint16_t code) = 0;
    // The code of the close frame the peer sent; 0 while it has sent none.
    virtual std::uint16_t peerCloseCode() const = 0;

    // Called once after the WebSocket handshake; the socket reads messages only after it returned.
    virtual void setOpenHandler(OpenHandler handler) = 0;
    // May be replaced while the socket runs; a message arriving while none is set is dropped.
    virtual void setMessageHandler(MessageHandler handler) = 0;
    // Called once when the socket ends, cleanly or not.
    virtual void setCloseHandler(CloseHandler handler) = 0;
};

// Creates the socket of an accepted upgrade, named "agent" or "frontend"; the listener binds the request's
// stream into it.
using ShellSocketFactory = std::function<std::shared_ptr<IShellSocket>(const std::string& name)>;

// A refusal of the upgrade, or the socket the listener completes the handshake on and then runs.
using ShellSocketRouteResult = std::variant<web::HttpReply, std::shared_ptr<IShellSocket>>;

}  // namespace shell_commander
