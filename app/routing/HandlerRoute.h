#pragma once

#include <string>
#include <variant>
#include <vector>

#include "web/auth/AuditHandler.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/auth/Token.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace application
{

// One route of a handler class, run behind the login gate with its rights on the pool of long requests: a
// plain member, or an audited one that also gets the audit context of the route's audit pair.
template <typename Handler>
struct HandlerRoute
{
    using Plain = web::HttpReply (Handler::*)(const web::HttpRequest&, web::HttpRequestBodyView, const jwt::Token&);
    using Audited = web::HttpReply (Handler::*)(const web::HttpRequest&, web::HttpRequestBodyView, const jwt::Token&,
                                                web::AuditHandler::AuditHelper&);

    const char* method;
    const char* path;
    std::vector<std::string> captures;
    std::variant<Plain, Audited> handler;
    web::RequestAuthHandler::Rights rights;
};

}  // namespace application
