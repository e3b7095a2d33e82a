#include "web/auth/SelfIssuedTokenProvider.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <stdexcept>

#include <boost/uuid/random_generator.hpp>
#include <fmt/format.h>
#include <openssl/rand.h>

#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/json/JsonEscape.h"
#include "common/reporting/IReporting.h"
#include "common/utils/Base64.h"
#include "common/utils/Base64Url.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"
#include "web/auth/JwsSigning.h"
#include "web/auth/SessionForLog.h"

namespace web
{

namespace self_issued_token_detail
{

constexpr const char* issuer = "Korvan";
constexpr std::string_view secondaryKeySetting = "Server.SecondaryJwsKey";

// A uniformly drawn index below `bound` from the operating system's secure source.
std::size_t secureIndexBelow(std::size_t bound)
{
    const std::uint32_t limit = std::numeric_limits<std::uint32_t>::max() -
                                std::numeric_limits<std::uint32_t>::max() % static_cast<std::uint32_t>(bound);
    for (;;)
    {
        std::uint32_t value = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
            throw std::runtime_error("The secure random source failed");
        if (value < limit)  // rejection keeps every index equally likely
            return value % bound;
    }
}

// The process's signing key: the 62 letters and digits in a secure random order, made once and never
// written anywhere.
const std::string& processKey()
{
    static std::once_flag once;
    static std::string key;
    std::call_once(once, [] {
        std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (std::size_t i = letters.size() - 1; i > 0; --i)
            std::swap(letters[i], letters[secureIndexBelow(i + 1)]);
        key = std::move(letters);
    });
    return key;
}

boost::uuids::uuid randomUuid()
{
    thread_local boost::uuids::random_generator generator;
    return generator();
}

std::string jsonQuoted(std::string_view text)
{
    std::string out = "\"";
    utils::appendJsonEscaped(out, text);
    out += '"';
    return out;
}

std::string base64WithoutPadding(std::string_view bytes)
{
    std::string text = utils::encodeBase64(bytes);
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

std::string decodeUserName(const std::string& text)
{
    std::string padded = text;
    while (!padded.empty() && padded.back() == '=')
        padded.pop_back();
    while (padded.size() % 4 != 0)
        padded += '=';
    std::optional<std::string> name = utils::decodeBase64(padded);
    if (!name)
        throw base64::decode_error("The user name of the token is not base64");
    return *name;
}

std::int64_t seconds(utils::TimePoint time)
{
    return time.time_since_epoch().count() / utils::kTicksPerSecond;
}

}  // namespace self_issued_token_detail

SelfIssuedTokenProvider::SelfIssuedTokenProvider(IReporting& reporting,
                                                 const utils::ConfigurationManager& configuration,
                                                 utils::ITimeSource& time, utils::CredentialsStore* credentials)
    : TokenProviderBase(reporting, configuration, time, utils::Ticks(5 * utils::kTicksPerSecond)),
      m_keyId(utils::toUuidString(self_issued_token_detail::randomUuid())),
      m_key(self_issued_token_detail::processKey()),
      m_secondaryKey(readSecondaryKey(credentials))
{
}

std::optional<SelfIssuedTokenProvider::JwsKey> SelfIssuedTokenProvider::parseSecondaryKey(const std::string& text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos)
        return std::nullopt;
    return JwsKey{text.substr(0, colon), text.substr(colon + 1)};
}

std::optional<SelfIssuedTokenProvider::JwsKey>
SelfIssuedTokenProvider::readSecondaryKey(utils::CredentialsStore* credentials) const
{
    // The sealed store first; then a file only the service user can read, or (told in the log as a
    // weakness) the setting's own text.
    std::string user;
    std::string secret;
    bool found = credentials &&
                 credentials->read(utils::CredentialKind::SecondaryJwsKey, user, secret,
                                   utils::ConfigurationManager::Role::Server) &&
                 !secret.empty();
    if (!found)
        found = utils::readCredentialsFromConfiguration(&m_configuration, utils::CredentialKind::SecondaryJwsKey, user,
                                                        secret);
    if (!found)
        return std::nullopt;
    std::optional<JwsKey> key = parseSecondaryKey(secret);
    if (!key)
        m_reporting.debug("Invalid value in configuration '{}'", self_issued_token_detail::secondaryKeySetting);
    return key;
}

std::string SelfIssuedTokenProvider::claimsJson(const std::map<std::string, std::string>& claims)
{
    std::string json = "{";
    for (const auto& [name, value] : claims)
    {
        if (json.size() > 1)
            json += ',';
        json += '"';
        json += name;
        json += "\":";
        json += value;
    }
    json += '}';
    return json;
}

jwt::Token SelfIssuedTokenProvider::sign(const std::map<std::string, std::string>& claims) const
{
    jws::Signer signer(jws::algorithm::HS256);
    signer.header["\"typ\""] = "\"JWT\"";
    signer.header["\"kid\""] = self_issued_token_detail::jsonQuoted(m_keyId);
    signer.payload = claimsJson(claims);
    signer.key = m_key;
    return jwt::Token(signer.sign());
}

jwt::Token SelfIssuedTokenProvider::createToken(const AuthenticationInfo&)
{
    throw Error("Unable to create token for authorization info");
}

jwt::Token SelfIssuedTokenProvider::createUserToken(const UserUuid& user, utils::Ticks lifetime,
                                                    const std::string& userName,
                                                    const std::vector<std::string>& methods,
                                                    const std::optional<std::string>& deviceToken,
                                                    Localization::Language language)
{
    using namespace self_issued_token_detail;
    try
    {
        const SessionUuid session(randomUuid());
        const utils::TimePoint now = m_time.now();
        const std::int64_t lifetimeSeconds = lifetime.count() / utils::kTicksPerSecond;
        // Every string a caller gives is escaped: a user name must not be able to write a claim.
        std::string amr = "[";
        for (std::size_t i = 0; i < methods.size(); ++i)
            amr += (i ? "," : "") + jsonQuoted(methods[i]);
        if (methods.empty())
            amr += "\"\"";
        amr += ']';
        std::map<std::string, std::string> claims{
            {"amr", amr},
            {"dexp", std::to_string(lifetimeSeconds)},
            {"exp", std::to_string(lifetime.count() == 0 ? 0 : seconds(now + lifetime))},
            {"iss", jsonQuoted(issuer)},
            {"sid", jsonQuoted(utils::toUuidString(session))},
            {"sub", jsonQuoted(utils::toUuidString(user))},
            {"username", jsonQuoted(base64WithoutPadding(userName))},
        };
        if (deviceToken)
            claims.emplace("deviceToken", jsonQuoted(*deviceToken));
        TokenSessions::Record record{user, std::nullopt, language, userName, false};
        if (lifetime.count() != 0)
            record.expiresAt = now + lifetime;
        m_sessions.insertIfAbsent(session, std::move(record));
        return sign(claims);
    }
    catch (const Error&)
    {
        throw;
    }
    catch (const std::exception& e)
    {
        throw Error(e.what());
    }
}

void SelfIssuedTokenProvider::registerToken(const jwt::Token& token)
{
    std::string name = token.isApiScope()
                           ? getClientName(m_configuration, token)
                           : self_issued_token_detail::decodeUserName(token.claims().get<std::string>("username"));
    TokenSessions::Record record{token.getUserUuid(), token.getExpTime(), Localization::EN_US, std::move(name), false};
    if (m_sessions.registerOrReplace(token.getSessionUuid(), std::move(record)) ==
        TokenSessions::RegisterOutcome::RefusedClosed)
        throw Error(fmt::format("Unable to register token for recently closed session {}",
                                sessionForLog(utils::toUuidString(token.getSessionUuid()))));
}

jwt::Token SelfIssuedTokenProvider::createClientToken(std::string_view, std::string_view)
{
    throw Error("Unable to create token for client");
}

TokenProvider::UserInfo SelfIssuedTokenProvider::getUserInfo(const jwt::Token& token)
{
    std::optional<TokenSessions::Record> record = m_sessions.find(token.getSessionUuid());
    if (!record)
        throw Error(fmt::format("Unable to get user info for session {}",
                                sessionForLog(utils::toUuidString(token.getSessionUuid()))));
    return UserInfo{utils::toUuidString(token.getUserUuid()), record->userName, {}, record->language};
}

bool SelfIssuedTokenProvider::refreshToken(jwt::Token& token)
{
    try
    {
        std::map<std::string, std::string> claims = token.claims().values();
        const std::int64_t lifetimeSeconds = token.claims().get<std::int64_t>("dexp");
        const utils::TimePoint now = m_time.now();
        const utils::TimePoint until = now + utils::Ticks(lifetimeSeconds * utils::kTicksPerSecond);
        claims["exp"] = std::to_string(lifetimeSeconds == 0 ? 0 : self_issued_token_detail::seconds(until));
        token = sign(claims);
        if (!m_sessions.setExpiry(token.getSessionUuid(),
                                  lifetimeSeconds == 0 ? std::nullopt : std::optional<utils::TimePoint>(until)))
            throw Error(fmt::format("Unable to refresh token for session {}",
                                    sessionForLog(utils::toUuidString(token.getSessionUuid()))));
        return true;
    }
    catch (const Error&)
    {
        throw;
    }
    catch (const std::exception& e)
    {
        throw Error(e.what());
    }
}

bool SelfIssuedTokenProvider::refreshClientToken(jwt::Token&, std::string_view, std::string_view)
{
    throw Error("Unable to refresh token for client");
}

void SelfIssuedTokenProvider::verifyToken(const jwt::Token& token)
{
    try
    {
        jws::verify(token.text(), [this, &token](std::string_view input, std::string_view signature) {
            const std::string kid = token.getKeyId();
            const std::string* key = nullptr;
            if (kid == m_keyId)
                key = &m_key;
            else if (m_secondaryKey && kid == m_secondaryKey->kid)
                key = &m_secondaryKey->key;
            else
                throw Error(fmt::format("Unable to find jws key: {}", kid));
            return jws::constantTimeEquals(jws::hmacSha256(input, *key), signature);
        });
    }
    catch (const Error&)
    {
        throw;
    }
    catch (const std::exception& e)
    {
        throw Error(e.what());
    }
}

bool SelfIssuedTokenProvider::updateSession(const jwt::Token& token)
{
    return m_sessions.extendTo(token.getSessionUuid(), token.getExpTime());
}

bool SelfIssuedTokenProvider::isTokenActive(const jwt::Token& token, bool)
{
    const SessionUuid& session = token.getSessionUuid();
    token.getUserUuid();
    const utils::TimePoint now = m_time.now();
    if (!m_sessions.isOpen(session, now))
        return false;
    const std::int64_t expiry = token.claims().get<std::int64_t>("exp");
    if (expiry < 0 || expiry > std::numeric_limits<std::uint32_t>::max())
        throw jwt::Claims::Error("The token's \"exp\" is out of range");
    return expiry == 0 || self_issued_token_detail::seconds(now) < expiry;
}

bool SelfIssuedTokenProvider::closeSession(const jwt::Token& token)
{
    return m_sessions.close(token.getSessionUuid());
}

void SelfIssuedTokenProvider::purgeSessions(const std::function<void(const UserUuid&)>& onUserLeft)
{
    const utils::TimePoint now = m_time.now();
    const std::int64_t last = m_lastPurge.load();
    if (now.time_since_epoch().count() - last <= m_purgeInterval.count())
        return;
    m_lastPurge.store(now.time_since_epoch().count());
    m_sessions.purge(now, onUserLeft, [this](const SessionUuid& session) {
        m_reporting.debug("Session {} is disposed", sessionForLog(utils::toUuidString(session)));
    });
}

void SelfIssuedTokenProvider::openTokenSession(const jwt::Token&, HttpReply&) {}

void SelfIssuedTokenProvider::closeTokenSession(const jwt::Token&, HttpReply&) {}

bool SelfIssuedTokenProvider::isAvailable()
{
    return true;
}

}  // namespace web
