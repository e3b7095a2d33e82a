/*
 * Serves the public login by one of two paths: a bearer token checked by bearerLogin, or
 * credentials passed to the console's login. Success on either path ends as an empty JSON object,
 * with the session token left in a header. The call is counted first, so refused attempts count
 * too.
 */
#include "web/publicapi/PublicApiHandler.h"

#include <utility>

#include "web/auth/LoginHandler.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/http/ErrorReplies.h"
#include "web/publicapi/UsageCounter.h"

namespace web
{

PublicApiHandler::PublicApiHandler(PublicApiHandlerServices services) : m_services(std::move(services)) {}

void PublicApiHandler::countCall(std::string_view method) const
{
    api_helper::countPublicApiCall(m_services.telemetry, method);
}

HttpReply PublicApiHandler::login(const HttpRequest& request, HttpRequestBodyView body,
                                  std::shared_ptr<IConnection> connection, AuditHandler::AuditHelper&) const
{
    countCall("login");
    if (!m_services.login)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    HttpReply reply;
    const std::string bearer = RequestAuthHandler::getAuthorizationBearer(request);
    if (!bearer.empty())
    {
        const jwt::Token token = jwt::Token::fromRequestText(bearer);
        const int status = m_services.login->bearerLogin(token);
        // A refused token ends here; credentials in the body are not tried instead.
        if (status != 200)
            return HttpReply::stockReply(status);
        reply = HttpReply(200, std::string());
        if (m_services.gate)
            m_services.gate->addSecurityHeaders(true, token, reply);
        else
            reply.addHeader("X-Security-Token", bearer);
    }
    else
    {
        // The console's login writes its own audit record of every attempt.
        reply = m_services.login->login(request, body, std::move(connection));
    }
    if (reply.status != 200)
        return reply;
    // The session token travels in "X-Security-Token"; the console's profile document is not the public form.
    reply.content.assign(1, "{}");
    // The body was just replaced, so without this the length could still describe the console's
    // longer document.
    reply.setContentLength();
    return reply;
}

}  // namespace web
