#pragma once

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
};

using IConnectionPtr = std::shared_ptr<IConnection>;

}  // namespace web
