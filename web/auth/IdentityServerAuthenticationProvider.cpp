#include "web/auth/IdentityServerAuthenticationProvider.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "web/auth/StaffAccountPattern.h"

namespace web
{

namespace identity_authentication_detail
{

constexpr std::int64_t kApiClientProfileAge = 864'000'000'000;  // one day

}  // namespace identity_authentication_detail

IdentityServerAuthenticationSettings
IdentityServerAuthenticationSettings::read(IReporting& reporting, const utils::ConfigurationManager& configuration)
{
    IdentityServerAuthenticationSettings settings;
    settings.userInfoRefresh =
        configuration.getDurationAtPath("IdentityServerClient.UserInfoRefresh", settings.userInfoRefresh);
    settings.userNamePattern =
        readStaffAccountPattern(reporting, configuration, "Qol.UserNameRegex", kDefaultUserNamePattern);
    settings.userEmailPattern =
        readStaffAccountPattern(reporting, configuration, "Qol.UserEmailRegex", kDefaultUserEmailPattern);
    return settings;
}

IdentityServerAuthenticationProvider::IdentityServerAuthenticationProvider(
    IReporting& reporting, TokenProvider& tokenProvider, utils::ITimeSource& time,
    IdentityServerAuthenticationSettings settings)
    : BaseAuthenticationProvider(reporting, tokenProvider, time), m_settings(std::move(settings))
{
}

jwt::Token IdentityServerAuthenticationProvider::createToken(AuthenticationInfo& info)
{
    jwt::Token token = m_tokenProvider.createToken(info);
    info = AuthenticationInfo{TokenLogin{token.text()}, token.getUserUuid(), std::nullopt};
    return token;
}

std::optional<jwt::Token> IdentityServerAuthenticationProvider::refreshToken(const jwt::Token& token, bool)
{
    jwt::Token copy = token;
    if (!m_tokenProvider.refreshToken(copy))
        return std::nullopt;
    verifyToken(copy);
    return copy;
}

IdentityServerAuthenticationProvider::ActiveUserInfo
IdentityServerAuthenticationProvider::fetchActiveUserInfo(const jwt::Token& token)
{
    ActiveUserInfo active;
    active.info = m_tokenProvider.getUserInfo(token);
    const bool byName = m_settings.userNamePattern && boost::regex_match(active.info.name, *m_settings.userNamePattern);
    const bool byEmail =
        m_settings.userEmailPattern && boost::regex_match(active.info.email, *m_settings.userEmailPattern);
    active.isQol = byName || byEmail;
    m_reporting.debug("User {} QOL ({}, {})", active.isQol ? "is" : "is not", active.info.name, active.info.email);
    active.refreshedAt = m_time.now();
    if (token.isApiScope())
        active.refreshedAt += utils::Ticks(identity_authentication_detail::kApiClientProfileAge);
    return active;
}

IdentityServerAuthenticationProvider::ActiveUserInfo
IdentityServerAuthenticationProvider::activeUserInfo(const jwt::Token& token)
{
    const jwt::Token::UserUuid& user = token.getUserUuid();
    std::shared_ptr<CacheEntry> entry = std::make_shared<CacheEntry>();
    m_cache.insertOrVisit(user, entry, [&entry](std::shared_ptr<CacheEntry>& present) { entry = present; });
    // Requests of one user wait here for one fetch instead of each asking the identity server.
    std::lock_guard lock(entry->mutex);
    if (!entry->value || m_time.now() - entry->value->refreshedAt > m_settings.userInfoRefresh)
    {
        try
        {
            entry->value = fetchActiveUserInfo(token);
        }
        catch (...)
        {
            // A first fetch that failed leaves no entry, so that the next request tries again; an
            // entry that failed to refresh keeps its old values.
            if (!entry->value)
                m_cache.eraseIf([&entry](const jwt::Token::UserUuid&, const std::shared_ptr<CacheEntry>& present) {
                    return present == entry;
                });
            throw;
        }
    }
    return *entry->value;
}

std::string IdentityServerAuthenticationProvider::getUserName(const jwt::Token& token)
{
    return activeUserInfo(token).info.name;
}

Localization::Language IdentityServerAuthenticationProvider::getUserLanguage(const jwt::Token& token)
{
    return activeUserInfo(token).info.languageId;
}

bool IdentityServerAuthenticationProvider::isQolUser(const jwt::Token& token)
{
    return activeUserInfo(token).isQol;
}

void IdentityServerAuthenticationProvider::disposeSessions(
    const std::function<void(const jwt::Token::UserUuid&)>& onUserDisposed)
{
    m_tokenProvider.purgeSessions([&](const jwt::Token::UserUuid& user) {
        if (onUserDisposed)
            onUserDisposed(user);
        m_cache.erase(user);
    });
}

std::unique_ptr<AuthenticationProvider>
makeIdentityServerAuthenticationProvider(IReporting& reporting, TokenProvider& tokenProvider, utils::ITimeSource& time,
                                         const utils::ConfigurationManager& configuration)
{
    return std::make_unique<IdentityServerAuthenticationProvider>(
        reporting, tokenProvider, time, IdentityServerAuthenticationSettings::read(reporting, configuration));
}

}  // namespace web
