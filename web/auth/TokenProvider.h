#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/localization/Language.h"
#include "common/utils/Ticks.h"
#include "web/auth/Token.h"
#include "web/auth/TokenProviderError.h"

namespace web
{

struct AuthenticationInfo;
class HttpReply;

// Issues, verifies, refreshes and ends the bearer tokens of the console and the public API, and keeps
// the table of open login sessions. One exists per process; every failure is an Error unless an
// operation says otherwise. All operations are called from any thread.
class TokenProvider
{
public:
    using Error = TokenProviderError;
    using UserUuid = jwt::Token::UserUuid;
    using SessionUuid = jwt::Token::SessionUuid;

    struct UserInfo
    {
        std::string loginPublicId;
        std::string name;
        std::string email;
        Localization::Language languageId = Localization::EN_US;
    };

    virtual ~TokenProvider() = default;

    // A token for a login checked elsewhere (the identity server's code or credentials).
    virtual jwt::Token createToken(const AuthenticationInfo& info) = 0;
    // A signed token with a new session; a lifetime of zero never expires.
    virtual jwt::Token createUserToken(const UserUuid& user, utils::Ticks lifetime, const std::string& userName,
                                       const std::vector<std::string>& methods,
                                       const std::optional<std::string>& deviceToken,
                                       Localization::Language language) = 0;
    // Opens or renews the session of a token issued earlier.
    virtual void registerToken(const jwt::Token& token) = 0;
    virtual jwt::Token createClientToken(std::string_view credential, std::string_view scope) = 0;
    virtual UserInfo getUserInfo(const jwt::Token& token) = 0;
    // Replaces the token with a refreshed one; true when its session moved with it.
    virtual bool refreshToken(jwt::Token& token) = 0;
    virtual bool refreshClientToken(jwt::Token& token, std::string_view credential, std::string_view scope) = 0;
    // Returns when the signature is valid; Error otherwise. Expiry is isTokenActive's business.
    virtual void verifyToken(const jwt::Token& token) = 0;
    // True when the session exists; its expiry moves up to the token's.
    virtual bool updateSession(const jwt::Token& token) = 0;
    // The session is open and unexpired and the token unexpired. keepAlive: the request counts as the
    // user's activity.
    virtual bool isTokenActive(const jwt::Token& token, bool keepAlive) = 0;
    // True when this call closed the session.
    virtual bool closeSession(const jwt::Token& token) = 0;
    // Removes expired sessions now and then; onUserLeft hears of every user whose last session went.
    virtual void purgeSessions(const std::function<void(const UserUuid&)>& onUserLeft) = 0;
    // What the login reply and the logout reply carry beyond the token (cookies, a logout address).
    virtual void openTokenSession(const jwt::Token& token, HttpReply& reply) = 0;
    virtual void closeTokenSession(const jwt::Token& token, HttpReply& reply) = 0;
    virtual bool isAvailable() = 0;
};

}  // namespace web
