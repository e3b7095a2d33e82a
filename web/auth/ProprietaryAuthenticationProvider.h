#pragma once

#include <string>

#include "common/utils/Ticks.h"
#include "web/auth/BaseAuthenticationProvider.h"
#include "web/auth/BasicUserInfo.h"

namespace utils
{
class ConfigurationManager;
}

namespace web
{

// The providers that check credentials themselves and have the server issue its own token.
class ProprietaryAuthenticationProvider : public BaseAuthenticationProvider
{
public:
    jwt::Token createToken(AuthenticationInfo& info) override;
    std::optional<jwt::Token> refreshToken(const jwt::Token& token, bool updateToken) override;
    std::string getUserName(const jwt::Token& token) override;
    Localization::Language getUserLanguage(const jwt::Token& token) override;
    bool isQolUser(const jwt::Token& token) override;
    void disposeSessions(const std::function<void(const jwt::Token::UserUuid&)>& onUserDisposed) override;

    // AuthenticationProvider::Error when the login is refused; fills info.user on success.
    virtual BasicUserInfo checkCredentials(AuthenticationInfo& info) = 0;

    utils::Ticks tokenLifetime() const noexcept { return m_tokenLifetime; }

protected:
    // The lifetime is Server.TokenExpirationTime in seconds, 3600 by default.
    ProprietaryAuthenticationProvider(IReporting& reporting, TokenProvider& tokenProvider, utils::ITimeSource& time,
                                      const utils::ConfigurationManager& configuration);

    const utils::Ticks m_tokenLifetime;
};

}  // namespace web
