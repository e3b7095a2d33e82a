#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/IRestApiLimiter.h"
#include "web/auth/RequestAuthResult.h"
#include "web/auth/Token.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/http/IConnection.h"

namespace utils
{
class ConfigurationManager;
}
namespace web
{
class IAuthenticationProvider;
class IAuthorizationProvider;
class IBearerSignOn;
}  // namespace web
class IReporting;

namespace web
{

// The one gate between the routes and the authentication and authorisation providers: finds the
// caller's token, decides whether it may call the route, and puts a fresh token on the reply. The route
// adapters below wrap handler methods in that sequence; a refused call becomes a stock reply, never an
// exception.
class RequestAuthHandler : public std::enable_shared_from_this<RequestAuthHandler>
{
public:
    using Rights = std::vector<taliso::AccessRight>;
    using UserUuid = jwt::Token::UserUuid;

    // configuration may be null (no login audit exclusions); activity and the REST limits are timed by time.
    RequestAuthHandler(IReporting& reporting, IAuthorizationProvider* authorizationProvider,
                       IAuthenticationProvider* authenticationProvider, IBearerSignOn* bearerSignOn,
                       std::unique_ptr<rest_limiter::IRestApiLimiter> restLimiter,
                       const utils::ConfigurationManager* configuration, utils::ITimeSource& time);
    ~RequestAuthHandler();

    RequestAuthHandler(const RequestAuthHandler&) = delete;
    RequestAuthHandler& operator=(const RequestAuthHandler&) = delete;

    // Never throws: every failure is a result.
    RequestAuthResult onUniversalRequest(bool updateToken, const jwt::Token& token,
                                         std::span<const taliso::AccessRight> rights);
    // 200, 401, 403, 429 or 500.
    int authorizeToStatus(const jwt::Token& token, bool updateToken, std::span<const taliso::AccessRight> rights);
    // For channels that hand over a raw "Authorization" value instead of a routed request.
    std::pair<RequestAuthResult, jwt::Token> authenticateHeader(std::string_view headerValue, bool updateToken,
                                                                std::span<const taliso::AccessRight> rights);
    // Adds "Cache-Control" and "X-Security-Token"; when no fresh token can be made the reply becomes 500.
    void addSecurityHeaders(bool updateToken, const jwt::Token& token, HttpReply& reply);

    // "x-token-update: skip" (any case) asks to keep the token as it is.
    static bool isTokenUpdateSkipped(const HttpRequest& request);
    // The token of the first "Authorization" header when it is "Bearer <token>", else empty.
    static std::string getAuthorizationBearer(const HttpRequest& request);
    // The bearer header, else the "bearer" member of a JSON body, else empty.
    static std::string getRequestToken(const HttpRequest& request, HttpRequestBodyView body);

    utils::TimePoint lastActivity() const noexcept { return utils::TimePoint(utils::Ticks(m_lastActivity.load())); }
    const std::vector<UserUuid>& loginAuditExclusions() const noexcept { return m_loginAuditExclusions; }

    // Outermost adapter of every authenticated route: reads the token once and hands it inwards.
    // Outer: (request, body, connection). Inner: (request, body, token, connection).
    template <typename Inner>
    auto getAccessToken(Inner inner)
    {
        return [inner = std::move(inner)](const HttpRequest& request, HttpRequestBodyView body,
                                          std::shared_ptr<IConnection> connection) -> HttpReply {
            const jwt::Token token = jwt::Token::fromRequestText(getRequestToken(request, body));
            return inner(request, body, token, std::move(connection));
        };
    }

    // Outer: (request, body, token, connection [, audit context]). Inner: (request, body, token
    // [, audit context]); the connection is not passed on. Refusals carry no security headers.
    template <typename Inner>
    auto authorize(Inner inner, Rights rights)
    {
        return [self = shared_from_this(), inner = std::move(inner), rights = std::move(rights)](
                   const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                   std::shared_ptr<IConnection>, auto&... auditContext) -> HttpReply {
            const bool updateToken = !isTokenUpdateSkipped(request);
            const int status = self->authorizeToStatus(token, updateToken, rights);
            if (status == 200 || status == 403 || status == 429)
                noteVerifiedUser(token, auditContext...);
            if (status != 200)
                return HttpReply::stockReply(status);
            self->traceAuthorizedRequest(request, token);
            HttpReply reply = inner(request, body, token, auditContext...);
            self->addSecurityHeaders(updateToken, token, reply);
            return reply;
        };
    }

    // Outer: (request, body, token, connection [, audit context]). Inner: the same. Every reply but 401
    // and the limiter's 429 carries the security headers, refusals included.
    template <typename Inner>
    auto authorizeWithConn(Inner inner, Rights rights)
    {
        return [self = shared_from_this(), inner = std::move(inner), rights = std::move(rights)](
                   const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                   std::shared_ptr<IConnection> connection, auto&... auditContext) -> HttpReply {
            const bool updateToken = !isTokenUpdateSkipped(request);
            const RequestAuthResult result = self->onUniversalRequest(updateToken, token, rights);
            if (result == RequestAuthResult::Unauthorized)
                return replyForErrorCode(utils::ErrorCode::Unauthenticated);
            if (result == RequestAuthResult::Ok || result == RequestAuthResult::Forbidden ||
                result == RequestAuthResult::Throttled)
                noteVerifiedUser(token, auditContext...);
            if (!self->stampActivityAndAskLimiter(token))
                return replyForErrorCode(utils::ErrorCode::Busy);
            HttpReply reply;
            switch (result)
            {
            case RequestAuthResult::Ok:
                reply = inner(request, body, token, std::move(connection), auditContext...);
                break;
            case RequestAuthResult::Forbidden:
                reply = replyForErrorCode(utils::ErrorCode::Forbidden);
                break;
            case RequestAuthResult::Throttled:
                reply = replyForErrorCode(utils::ErrorCode::Busy);
                break;
            default:
                reply = replyForErrorCode(utils::ErrorCode::Internal);
                break;
            }
            self->addSecurityHeaders(updateToken, token, reply);
            return reply;
        };
    }

private:
    // The audit context learns the user only from a token that passed verification, so that a forged
    // token cannot put another user's name on an audit record.
    template <typename... Context>
    static void noteVerifiedUser(const jwt::Token& token, Context&... context)
    {
        if constexpr (sizeof...(Context) > 0)
        {
            try
            {
                const UserUuid& user = token.getUserUuid();
                (context.setUserUuid(user), ...);
            }
            catch (const std::exception&)
            {
                // No user claim: the context stays without a user and writes nothing.
            }
        }
    }

    // Stamps the last activity and asks the limiter about the token's user; true when the call may go
    // on. A token without a user is not the limiter's business: the caller answers it anyway.
    bool stampActivityAndAskLimiter(const jwt::Token& token);
    void stampActivity();
    // The request-monitoring trace event; never throws.
    void traceAuthorizedRequest(const HttpRequest& request, const jwt::Token& token) noexcept;
    // "sid:" and the first characters of the token's session for Debug lines; never the token text. Lines at
    // Info and above name no session.
    static std::string sessionOfToken(const jwt::Token& token);
    // The Debug line that follows a line about the token logged without its session.
    void logSessionAtDebug(const jwt::Token& token);

    IReporting& m_reporting;
    IAuthorizationProvider* m_authorizationProvider;
    IAuthenticationProvider* m_authenticationProvider;
    IBearerSignOn* m_bearerSignOn;
    std::unique_ptr<rest_limiter::IRestApiLimiter> m_restLimiter;
    utils::ITimeSource& m_time;
    std::atomic<std::int64_t> m_lastActivity{0};
    std::vector<UserUuid> m_loginAuditExclusions;
};

}  // namespace web
