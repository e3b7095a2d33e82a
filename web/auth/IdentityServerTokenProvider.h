#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/containers/ShardedMap.h"
#include "web/auth/IdentityServerClient.h"
#include "web/auth/TokenProviderBase.h"

struct evp_pkey_st;

namespace web
{

// The token provider of a server whose users log in at an OpenID Connect identity server: tokens come
// from the identity server and are verified against its published RSA keys, its issuer and this
// client's audience. A session also holds the identity server's tokens and cookies and the state of the
// keep-alive pings that tell the identity server which users are still active.
class IdentityServerTokenProvider : public TokenProviderBase
{
public:
    static constexpr std::int64_t kDefaultPurgeInterval = 60 * utils::kTicksPerSecond;

    IdentityServerTokenProvider(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                utils::ITimeSource& time, IdentityServerClient::Configuration clientConfiguration,
                                IdentityServerClient::Waiter waiter = {});
    ~IdentityServerTokenProvider() override;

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

    IdentityServerClient& client() noexcept { return m_client; }

private:
    struct Session
    {
        std::mutex mutex;
        std::string idToken;
        std::string accessToken;
        std::string refreshToken;
        UserUuid user;
        utils::TimePoint expiresAt{};
        bool keepAlive = true;
        utils::TimePoint lastPing{};
        bool logoutByRedirect = false;
        std::vector<std::string> cookies;
        bool closed = false;
    };
    using SessionPtr = std::shared_ptr<Session>;
    using KeyPtr = std::shared_ptr<evp_pkey_st>;

    SessionPtr findSession(const SessionUuid& session) const;
    KeyPtr findKey(const std::string& keyId) const;
    KeyPtr fetchKey(const std::string& keyId);
    void verifySignature(const std::string& text, evp_pkey_st& key) const;
    // The claims that make a token ours: the identity server's issuer, our audience, our client as the
    // authorised party.
    void verifyClaims(const jwt::Token& token, const std::string& audience) const;
    jwt::Token parseAccessToken(const std::string& text) const;

    IdentityServerClient m_client;
    containers::ShardedMap<SessionUuid, SessionPtr> m_sessions;
    mutable std::shared_mutex m_keysMutex;
    std::unordered_map<std::string, KeyPtr> m_keys;
    // One key fetch at a time: concurrent first uses of a new key id fetch it once.
    std::mutex m_keyFetchMutex;
    std::atomic<std::int64_t> m_lastPurge{0};
};

// The maker that createTokenProvider takes: the identity-server client's settings, checked
// (std::runtime_error when they are inconsistent).
std::unique_ptr<TokenProvider> makeIdentityServerTokenProvider(IReporting& reporting,
                                                               const utils::ConfigurationManager& configuration,
                                                               utils::ITimeSource& time);

}  // namespace web
