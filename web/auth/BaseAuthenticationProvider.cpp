/*
 * Implements the session and token operations that login providers share, mostly by forwarding to
 * the token provider. Opening a session builds the login reply first and then passes it to the
 * token provider together with the token. Closing also passes the reply on first, and then tries
 * to close the session itself.
 */
#include "web/auth/BaseAuthenticationProvider.h"

#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/ProductIdentity.h"
#include "common/utils/UuidText.h"
#include "web/auth/SessionForLog.h"
#include "web/auth/TokenProvider.h"
#include "web/http/HttpReply.h"

namespace web
{

BaseAuthenticationProvider::BaseAuthenticationProvider(IReporting& reporting, TokenProvider& tokenProvider,
                                                       utils::ITimeSource& time)
    : m_reporting(reporting), m_tokenProvider(tokenProvider), m_time(time)
{
}

AuthenticationInfo BaseAuthenticationProvider::registerToken(const jwt::Token& token)
{
    // The comparison is strict, so a token expiring exactly now is still accepted. The check comes
    // first so that an expired token is not handed to the token provider.
    if (token.getExpTime() < m_time.now())
        throw Error("Unable to register token because it has expired");
    m_tokenProvider.registerToken(token);
    AuthenticationInfo info{TokenLogin{token.text()}, token.getUserUuid(), std::nullopt};
    return info;
}

void BaseAuthenticationProvider::verifyToken(const jwt::Token& token)
{
    m_tokenProvider.verifyToken(token);
}

Localization::Language BaseAuthenticationProvider::getLanguage(const jwt::Token& token)
{
    const Localization::Language language = getUserLanguage(token);
    switch (language)
    {
    case Localization::EN_US:
    case Localization::JA_JP:
    case Localization::UK_UA:
    case Localization::ZH_CN:
        return language;
    default:
        return Localization::EN_US;
    }
}

std::string BaseAuthenticationProvider::getSsoToken(const jwt::Token& token)
{
    return token.text();
}

HttpReply BaseAuthenticationProvider::buildLoginReply(const jwt::Token& token,
                                                      const std::optional<std::string>& deviceToken)
{
    utils::JsonSerializer json(false, "");
    json.beginObject();
    json.writeName("serverVersion");
    json.writeString(utils::productVersion());
    // An absent optional omits the member, while an empty string is still written as deviceToken.
    if (deviceToken)
    {
        json.writeName("deviceToken");
        json.writeString(*deviceToken);
    }
    json.endObject();
    HttpReply reply = HttpReply::jsonReply(200, json.takeText());
    reply.addHeader("Cache-Control", "no-cache, no-store");
    if (!token.isApiScope())
        reply.addHeader("X-Security-Token", token.text());
    return reply;
}

void BaseAuthenticationProvider::openSession(const jwt::Token& token, HttpReply& reply)
{
    m_reporting.debug("Open session {} (sub: {})", sessionForLog(utils::toUuidString(token.getSessionUuid())),
                      utils::toUuidString(token.getUserUuid()));
    // The assignment replaces whatever the caller had put in reply, so it must come before
    // openTokenSession; in the other order anything the token provider set on the reply would be
    // lost.
    reply = buildLoginReply(token);
    m_tokenProvider.openTokenSession(token, reply);
}

bool BaseAuthenticationProvider::updateSession(const jwt::Token& token)
{
    return m_tokenProvider.updateSession(token);
}

bool BaseAuthenticationProvider::isTokenActive(const jwt::Token& token, bool updateToken)
{
    return m_tokenProvider.isTokenActive(token, updateToken);
}

bool BaseAuthenticationProvider::closeSession(const jwt::Token& token, HttpReply& reply)
{
    // This runs whether or not a session is then closed, so reply may be changed even when the
    // result is false. The log line is written only when closeSession reports success.
    m_tokenProvider.closeTokenSession(token, reply);
    if (!m_tokenProvider.closeSession(token))
        return false;
    m_reporting.debug("Close session {} (sub: {})", sessionForLog(utils::toUuidString(token.getSessionUuid())),
                      utils::toUuidString(token.getUserUuid()));
    return true;
}

}  // namespace web
