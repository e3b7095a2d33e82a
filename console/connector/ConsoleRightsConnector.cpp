#include "console/connector/ConsoleRightsConnector.h"

#include <variant>

#include "console/connector/AuthenticationInfo.h"
#include "console/connector/IKorvanOrvelConnector.h"

namespace console::console_rights_detail
{

AuthenticationInfo toAuthenticationInfo(const web::SignOnInfo& info)
{
    AuthenticationInfo converted;
    if (const auto* credentials = std::get_if<web::SignOnCredentials>(&info.credentials))
        converted.credentials = UserNameCredentials{credentials->userName, credentials->password,
                                                    credentials->domainUser, credentials->secondFactorCode};
    else
        converted.credentials = OneTimeTokenCredentials{std::get<web::SignOnToken>(info.credentials).token};
    converted.userUuid = info.user;
    converted.languageId = info.language;
    return converted;
}

}  // namespace console::console_rights_detail

namespace console
{

std::optional<int> ConsoleRightsConnector::getExtendedAccessRightsSupport() const
{
    return m_connector.extendedAccessRightsLevel();
}

utils::Ticks ConsoleRightsConnector::getRequestTimeout() const
{
    return m_connector.getRequestTimeout();
}

std::future<std::vector<ConsoleRightsConnector::UserUuid>> ConsoleRightsConnector::getEnabledUsers()
{
    return m_connector.getEnabledUsers();
}

std::future<taliso::UserAuthorizationInfo> ConsoleRightsConnector::getUserAuthorizationInfo(const web::SignOnInfo& info)
{
    return m_connector.getUserAuthorizationInfo(console_rights_detail::toAuthenticationInfo(info));
}

std::future<std::pair<std::string, utils::TimePoint>> ConsoleRightsConnector::getOneTimeToken(const UserUuid& user)
{
    return m_connector.getOneTimeToken(user);
}

void ConsoleRightsConnector::forgetUserSession(const UserUuid& user)
{
    m_connector.forgetUserSession(user);
}

}  // namespace console
