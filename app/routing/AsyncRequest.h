#pragma once

#include <memory>
#include <utility>

#include "web/auth/Token.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/http/IConnection.h"
#include "web/rest/AsyncRequestsHandler.h"

namespace application
{

// Moves the call onto the asynchronous request pool while the pool runs; without a pool, before it
// starts or after it stops the call runs right here on the listener thread.
// Outer and inner: (request, body, token, connection).
template <typename Inner>
auto asyncRequest(Inner inner, bool acceptInBackground, web::AsyncRequestsHandler* pool)
{
    return [inner = std::move(inner), acceptInBackground,
            pool](const web::HttpRequest& request, web::HttpRequestBodyView body, const jwt::Token& token,
                  std::shared_ptr<web::IConnection> connection) -> web::HttpReply {
        if (pool && pool->isStarted())
            return pool->execute(inner, request, body, token, std::move(connection), acceptInBackground);
        return inner(request, body, token, std::move(connection));
    };
}

}  // namespace application
