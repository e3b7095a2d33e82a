#include "web/auth/RequestAuthHandler.h"

#include <cstdint>
#include <optional>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/trace/TraceEvents.h"
#include "common/utils/UuidText.h"
#include "web/auth/AuthorizationProviderError.h"
#include "web/auth/IAuthenticationProvider.h"
#include "web/auth/IAuthorizationProvider.h"
#include "web/auth/IBearerSignOn.h"
#include "web/auth/SessionForLog.h"
#include "web/auth/TokenProviderError.h"
#include "web/http/ErrorReplies.h"
#include "web/util/TrimmedText.h"

namespace web
{

namespace
{

constexpr std::string_view bearerPrefix = "bearer ";

// The token of "Bearer <token>", empty for any other form.
std::string bearerOf(std::string_view value)
{
    value = trimmedText(value);
    if (value.size() < bearerPrefix.size() ||
        !boost::algorithm::iequals(value.substr(0, bearerPrefix.size()), bearerPrefix))
        return {};
    return std::string(trimmedText(value.substr(bearerPrefix.size())));
}

// Whether the token's own "exp" has passed; 0 stands for a token that never expires. A token refused although
// unexpired has lost its session: closed at logout, ended by the identity server's keep-alive, or gone.
bool hasExpired(const jwt::Token& token, utils::TimePoint now)
{
    const std::optional<std::int64_t> expiry = token.claims().getOptional<std::int64_t>("exp");
    return expiry && *expiry != 0 && token.getExpTime() <= now;
}

}  // namespace

RequestAuthHandler::RequestAuthHandler(IReporting& reporting, IAuthorizationProvider* authorizationProvider,
                                       IAuthenticationProvider* authenticationProvider, IBearerSignOn* bearerSignOn,
                                       std::unique_ptr<rest_limiter::IRestApiLimiter> restLimiter,
                                       const utils::ConfigurationManager* configuration, utils::ITimeSource& time)
    : m_reporting(reporting),
      m_authorizationProvider(authorizationProvider),
      m_authenticationProvider(authenticationProvider),
      m_bearerSignOn(bearerSignOn),
      m_restLimiter(std::move(restLimiter)),
      m_time(time)
{
    stampActivity();
    if (!configuration)
        return;
    std::optional<std::string> list = configuration->findStringAtPath("UuidList.ExcludedFromAuditLoginAction");
    if (!list)
        return;
    std::string text;
    for (char c : *list)
        if (c != '"')
            text.push_back(c);
    std::size_t start = 0;
    for (;;)
    {
        std::size_t end = text.find_first_of(",;", start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        try
        {
            m_loginAuditExclusions.emplace_back(utils::parseUuid(piece));
        }
        catch (const std::exception&)
        {
            m_reporting.error("Cannot recognize uuid: '{}' in configuration files.", piece);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

RequestAuthHandler::~RequestAuthHandler() = default;

void RequestAuthHandler::stampActivity()
{
    m_lastActivity.exchange(m_time.now().time_since_epoch().count());
}

std::string RequestAuthHandler::sessionOfToken(const jwt::Token& token)
{
    // The claims of a token that failed verification are the client's words: sessionForLog escapes them.
    std::optional<std::string> session = token.claims().getOptional<std::string>("sid");
    return "sid:" + (session ? sessionForLog(*session) : std::string("NONE"));
}

void RequestAuthHandler::logSessionAtDebug(const jwt::Token& token)
{
    m_reporting.debug("The token's session: {}", sessionOfToken(token));
}

RequestAuthResult RequestAuthHandler::onUniversalRequest(bool updateToken, const jwt::Token& token,
                                                         std::span<const taliso::AccessRight> rights)
{
    try
    {
        if (token.text().empty() || !token.hasClaims())
            return RequestAuthResult::Unauthorized;
        // Before anything is done with its claims: a forged token must not move its session's expiry nor
        // open a session.
        m_authenticationProvider->verifyToken(token);
        if (!m_authenticationProvider->updateSession(token))
        {
            if (!m_bearerSignOn || m_bearerSignOn->bearerLogin(token) != 200)
                return RequestAuthResult::Unauthorized;
        }
        m_authenticationProvider->disposeSessions([this](const UserUuid& user) {
            m_authorizationProvider->forgetUser(user);
            m_reporting.debug("All sessions of user {} are disposed", utils::toUuidString(user));
        });
        if (!m_authenticationProvider->isTokenActive(token, updateToken))
        {
            if (hasExpired(token, m_time.now()))
                m_reporting.info("User unauthorized: token has expired");
            else
                m_reporting.info("User unauthorized: the token's session has ended");
            logSessionAtDebug(token);
            return RequestAuthResult::Unauthorized;
        }
        return m_authorizationProvider->authorize(token.getUserUuid(), token.text(), rights)
                   ? RequestAuthResult::Ok
                   : RequestAuthResult::Forbidden;
    }
    catch (const TokenProviderError& e)
    {
        m_reporting.logWithException(Info, e, "User unauthorized: token verification error");
        logSessionAtDebug(token);
        return RequestAuthResult::Unauthorized;
    }
    catch (const jwt::Claims::Error& e)
    {
        m_reporting.logWithException(Info, e, "User unauthorized: malformed access token");
        logSessionAtDebug(token);
        return RequestAuthResult::Unauthorized;
    }
    catch (const AuthorizationProviderError& e)
    {
        m_reporting.logWithException(Debug, e, "User unauthorized ({})", sessionOfToken(token));
        return RequestAuthResult::Unauthorized;
    }
    catch (const std::exception& e)
    {
        m_reporting.logWithException(Debug, e, "Exception during onRequest ({})", sessionOfToken(token));
        return RequestAuthResult::Error;
    }
}

bool RequestAuthHandler::stampActivityAndAskLimiter(const jwt::Token& token)
{
    stampActivity();
    std::optional<UserUuid> user;
    try
    {
        user = token.getUserUuid();
    }
    catch (const std::exception&)
    {
        return true;
    }
    return m_restLimiter->isAllowed(*user, m_time.now());
}

int RequestAuthHandler::authorizeToStatus(const jwt::Token& token, bool updateToken,
                                          std::span<const taliso::AccessRight> rights)
{
    switch (onUniversalRequest(updateToken, token, rights))
    {
    case RequestAuthResult::Ok:
        // The user was read by the check that just passed, so this cannot fail on a missing claim.
        return stampActivityAndAskLimiter(token) ? 200 : 429;
    case RequestAuthResult::Unauthorized:
        return 401;
    case RequestAuthResult::Forbidden:
        return 403;
    case RequestAuthResult::Throttled:
        return 429;
    default:
        return 500;
    }
}

std::pair<RequestAuthResult, jwt::Token>
RequestAuthHandler::authenticateHeader(std::string_view headerValue, bool updateToken,
                                       std::span<const taliso::AccessRight> rights)
{
    jwt::Token token = jwt::Token::fromRequestText(bearerOf(headerValue));
    RequestAuthResult result = onUniversalRequest(updateToken, token, rights);
    if (result == RequestAuthResult::Ok && !stampActivityAndAskLimiter(token))
        result = RequestAuthResult::Throttled;
    return {result, token};
}

void RequestAuthHandler::addSecurityHeaders(bool updateToken, const jwt::Token& token, HttpReply& reply)
{
    try
    {
        std::optional<jwt::Token> fresh = m_authenticationProvider->refreshToken(token, updateToken);
        reply.addHeader("Cache-Control", "no-cache, no-store");
        reply.addHeader("X-Security-Token", fresh ? fresh->text() : token.text());
    }
    catch (const std::exception& e)
    {
        m_reporting.logWithException(Debug, e, "Unable to create fresh token");
        m_reporting.info("Cannot generate new token during creating response");
        logSessionAtDebug(token);
        reply = replyForErrorCode(utils::ErrorCode::Internal);
    }
}

bool RequestAuthHandler::isTokenUpdateSkipped(const HttpRequest& request)
{
    const std::string* value = request.findHeader("x-token-update");
    return value && boost::algorithm::iequals(*value, "skip");
}

std::string RequestAuthHandler::getAuthorizationBearer(const HttpRequest& request)
{
    const std::string* value = request.findHeader("Authorization");
    return value ? bearerOf(*value) : std::string();
}

std::string RequestAuthHandler::getRequestToken(const HttpRequest& request, HttpRequestBodyView body)
{
    std::string text = getAuthorizationBearer(request);
    if (!text.empty() || body.empty())
        return text;
    utils::JsonValuePtr root;
    try
    {
        root = utils::JsonValue::parseTextDefault(body.text());
    }
    catch (const utils::JsonParserError&)
    {
        return {};
    }
    if (!root || !root->isObject())
        return {};
    utils::JsonValuePtr bearer = root->asObject().find("bearer");
    return bearer && bearer->isString() ? bearer->text() : std::string();
}

void RequestAuthHandler::traceAuthorizedRequest(const HttpRequest& request, const jwt::Token& token) noexcept
{
    try
    {
        constexpr trace::Task task = trace::Task::SrvPerf_HTTP_REQUEST_MONITORING_W_USER;
        if (!trace::isEnabled(task))
            return;
        std::optional<std::string> user;
        try
        {
            user = utils::toUuidString(token.getUserUuid());
        }
        catch (const std::exception&)
        {
        }
        auto orNull = [](const std::string& text) { return text.empty() ? std::string("NULL") : text; };
        trace::writeInfo(task, {orNull(request.method), orNull(request.uri), user ? *user : std::string("NULL")});
    }
    catch (...)
    {
        // Tracing never changes the reply.
    }
}

}  // namespace web
