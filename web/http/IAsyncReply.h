#pragma once

#include "web/http/HttpReply.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{

// A reply produced later, off the listener thread: the asynchronous request pool hands one to the
// connection, which asks it for the reply over the body bytes it kept.
class IAsyncReply
{
public:
    virtual ~IAsyncReply() = default;
    virtual HttpReply getReply(HttpRequestBodyView body) = 0;
    // The request body the object kept, NUL after its last byte like a connection's buffer.
    virtual HttpRequestBodyView getBody() const = 0;
};

}  // namespace web
