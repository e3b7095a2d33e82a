#pragma once

#include <atomic>
#include <map>
#include <optional>
#include <string>

#include "web/auth/TokenProviderBase.h"
#include "web/auth/TokenSessions.h"

namespace utils
{
class CredentialsStore;
}

namespace web
{

// The server signs its own tokens (JWS, HMAC-SHA-256) under a key made at start-up that lives only in
// memory: a restart ends every session, and tokens signed before it no longer verify. Only a
// configured secondary key (Server.SecondaryJwsKey, "kid:key") widens verification.
class SelfIssuedTokenProvider : public TokenProviderBase
{
public:
    struct JwsKey
    {
        std::string kid;
        std::string key;
    };

    // credentials: where the secondary key is kept sealed; null reads only the configuration (a file
    // named by Server.SecondaryJwsKeyFile that only the service user can read, or the setting itself).
    SelfIssuedTokenProvider(IReporting& reporting, const utils::ConfigurationManager& configuration,
                            utils::ITimeSource& time, utils::CredentialsStore* credentials = nullptr);

    jwt::Token createToken(const AuthenticationInfo& info) override;
    jwt::Token createUserToken(const UserUuid& user, utils::Ticks lifetime, const std::string& userName,
                               const std::vector<std::string>& methods, const std::optional<std::string>& deviceToken,
                               Localization::Language language) override;
    void registerToken(const jwt::Token& token) override;
    jwt::Token createClientToken(std::string_view credential, std::string_view scope) override;
    UserInfo getUserInfo(const jwt::Token& token) override;
    bool refreshToken(jwt::Token& token) override;
    bool refreshClientToken(jwt::Token& token, std::string_view credential, std::string_view scope) override;
    void verifyToken(const jwt::Token& token) override;
    bool updateSession(const jwt::Token& token) override;
    bool isTokenActive(const jwt::Token& token, bool keepAlive) override;
    bool closeSession(const jwt::Token& token) override;
    void purgeSessions(const std::function<void(const UserUuid&)>& onUserLeft) override;
    void openTokenSession(const jwt::Token& token, HttpReply& reply) override;
    void closeTokenSession(const jwt::Token& token, HttpReply& reply) override;
    bool isAvailable() override;

    const std::string& keyId() const noexcept { return m_keyId; }
    bool hasSecondaryKey() const noexcept { return m_secondaryKey.has_value(); }

    // "kid:key" split at every ':'; exactly two pieces make a key.
    static std::optional<JwsKey> parseSecondaryKey(const std::string& text);
    // The claims as the payload's JSON text, in the map's order, values as they are.
    static std::string claimsJson(const std::map<std::string, std::string>& claims);

private:
    jwt::Token sign(const std::map<std::string, std::string>& claims) const;
    std::optional<JwsKey> readSecondaryKey(utils::CredentialsStore* credentials) const;

    TokenSessions m_sessions;
    std::atomic<std::int64_t> m_lastPurge{0};
    const std::string m_keyId;
    const std::string& m_key;
    const std::optional<JwsKey> m_secondaryKey;
};

}  // namespace web
