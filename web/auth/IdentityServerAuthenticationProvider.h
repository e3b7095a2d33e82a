#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/regex.hpp>

#include "common/containers/ShardedMap.h"
#include "common/utils/Ticks.h"
#include "web/auth/BaseAuthenticationProvider.h"
#include "web/auth/StaffAccountPattern.h"
#include "web/auth/TokenProvider.h"

namespace utils
{
class ConfigurationManager;
}

namespace web
{

// How long a user's profile is trusted, and the patterns of the maker's staff accounts.
struct IdentityServerAuthenticationSettings
{
    utils::Ticks userInfoRefresh{60 * utils::kTicksPerSecond};
    std::shared_ptr<const boost::regex> userNamePattern;
    std::shared_ptr<const boost::regex> userEmailPattern;

    // IdentityServerClient.UserInfoRefresh, Qol.UserNameRegex and Qol.UserEmailRegex; std::runtime_error
    // "Unable to configure Qol.<key>" when a pattern does not compile.
    static IdentityServerAuthenticationSettings read(IReporting& reporting,
                                                     const utils::ConfigurationManager& configuration);

    static constexpr const char* kDefaultUserNamePattern = kDefaultStaffNamePattern;
    static constexpr const char* kDefaultUserEmailPattern = kDefaultStaffEmailPattern;
};

// The authentication provider of a server whose users log in at an identity server. Logins, checks and
// refreshes go to the identity server's token provider; what this adds is a cache of the users' profiles,
// which the request gate and the console ask for on almost every request: at most one user-info request
// per user per refresh interval (per day for API clients).
class IdentityServerAuthenticationProvider : public BaseAuthenticationProvider
{
public:
    IdentityServerAuthenticationProvider(IReporting& reporting, TokenProvider& tokenProvider, utils::ITimeSource& time,
                                         IdentityServerAuthenticationSettings settings);

    jwt::Token createToken(AuthenticationInfo& info) override;
    std::optional<jwt::Token> refreshToken(const jwt::Token& token, bool updateToken) override;
    std::string getUserName(const jwt::Token& token) override;
    Localization::Language getUserLanguage(const jwt::Token& token) override;
    bool isQolUser(const jwt::Token& token) override;
    void disposeSessions(const std::function<void(const jwt::Token::UserUuid&)>& onUserDisposed) override;

private:
    struct ActiveUserInfo
    {
        TokenProvider::UserInfo info;
        bool isQol = false;
        utils::TimePoint refreshedAt{};
    };
    struct CacheEntry
    {
        std::mutex mutex;
        std::optional<ActiveUserInfo> value;
    };

    ActiveUserInfo fetchActiveUserInfo(const jwt::Token& token);
    // The user's cached profile, fetched first when there is none or it is older than the interval.
    ActiveUserInfo activeUserInfo(const jwt::Token& token);

    IdentityServerAuthenticationSettings m_settings;
    containers::ShardedMap<jwt::Token::UserUuid, std::shared_ptr<CacheEntry>> m_cache;
};

// The maker that createAuthenticationProvider takes.
std::unique_ptr<AuthenticationProvider>
makeIdentityServerAuthenticationProvider(IReporting& reporting, TokenProvider& tokenProvider, utils::ITimeSource& time,
                                         const utils::ConfigurationManager& configuration);

}  // namespace web
