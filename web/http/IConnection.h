#pragma once

#include <functional>
#include <memory>
#include <string>

namespace web
{
class HttpReply;
class IAsyncReply;
}  // namespace web

namespace web
{

// The client connection shared by the listener and the handlers. It sends exactly one reply: a route
// that returns status 102 keeps the connection and answers later through reply or replyAsync, from any
// thread; whoever answers first wins and later answers are dropped.
class IConnection
{
public:
    virtual ~IConnection() = default;

    // Arms the deadline and starts reading.
    virtual void start(int timeoutSeconds) = 0;
    virtual void reply(const HttpReply& reply) = 0;
    virtual std::string remoteAddress() = 0;
    virtual bool isReplied() const = 0;
    // Status of the reply sent when the deadline passes first.
    virtual void setTimeoutStatus(int status) = 0;
    virtual void replyAsync(IAsyncReply& reply) = 0;
    // Runs the callback once the connection has sent its last bytes and closed its socket, on whichever
    // thread closes it, or at once when it is closed already. A handler that keeps the connection waiting
    // learns here that it has ended (its deadline answered it, say) and lets go of it. The callback must
    // not throw, and must not hold the connection: it runs from the connection itself.
    virtual void whenClosed(std::function<void()> callback) = 0;
};

using IConnectionPtr = std::shared_ptr<IConnection>;

}  // namespace web
