#include "web/auth/ProprietaryAuthenticationProvider.h"

#include "common/config/ConfigurationManager.h"
#include "web/auth/TokenProvider.h"

namespace web
{

ProprietaryAuthenticationProvider::ProprietaryAuthenticationProvider(IReporting& reporting,
                                                                     TokenProvider& tokenProvider,
                                                                     utils::ITimeSource& time,
                                                                     const utils::ConfigurationManager& configuration)
    : BaseAuthenticationProvider(reporting, tokenProvider, time),
      m_tokenLifetime(configuration.getSectionInt("Server", "TokenExpirationTime", 3600) * utils::kTicksPerSecond)
{
}

jwt::Token ProprietaryAuthenticationProvider::createToken(AuthenticationInfo& info)
{
    const BasicUserInfo user = checkCredentials(info);
    if (user.user.is_nil())
        return {};
    const std::vector<std::string> methods{info.hasSecondFactor() ? "tfa" : "pwd"};
    return m_tokenProvider.createUserToken(user.user, user.tokenLifetime, user.name, methods, user.deviceToken,
                                           info.language.value_or(Localization::EN_US));
}

std::optional<jwt::Token> ProprietaryAuthenticationProvider::refreshToken(const jwt::Token& token, bool updateToken)
{
    if (!updateToken)
        return std::nullopt;
    jwt::Token copy = token;
    m_tokenProvider.refreshToken(copy);
    return copy;
}

std::string ProprietaryAuthenticationProvider::getUserName(const jwt::Token& token)
{
    return m_tokenProvider.getUserInfo(token).name;
}

Localization::Language ProprietaryAuthenticationProvider::getUserLanguage(const jwt::Token& token)
{
    return m_tokenProvider.getUserInfo(token).languageId;
}

bool ProprietaryAuthenticationProvider::isQolUser(const jwt::Token&)
{
    return false;
}

void ProprietaryAuthenticationProvider::disposeSessions(
    const std::function<void(const jwt::Token::UserUuid&)>& onUserDisposed)
{
    m_tokenProvider.purgeSessions(onUserDisposed);
}

}  // namespace web
