#include "web/auth/KorvanOrvelAuthenticationProvider.h"

#include <optional>
#include <stdexcept>

#include <boost/regex.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "web/auth/IConsoleLoginConnector.h"
#include "web/auth/TokenProvider.h"
#include "web/http/HttpReply.h"

namespace web
{

struct KorvanOrvelAuthenticationProvider::Patterns
{
    boost::regex userName;
    boost::regex userEmail;
};

namespace korvan_orvel_authentication_detail
{

boost::regex readStaffPattern(IReporting& reporting, const utils::ConfigurationManager& configuration, const char* path,
                              const char* defaultPattern)
{
    const std::optional<std::string> text = configuration.findStringAtPath(path);
    try
    {
        return boost::regex(text ? *text : std::string(defaultPattern), boost::regex::perl);
    }
    catch (const std::exception& e)
    {
        reporting.debug("Unable to use {} configuration value. {}", path, e.what());
        throw std::runtime_error(std::string("Unable to configure ") + path);
    }
}

}  // namespace korvan_orvel_authentication_detail

KorvanOrvelAuthenticationProvider::KorvanOrvelAuthenticationProvider(IReporting& reporting,
                                                                     TokenProvider& tokenProvider,
                                                                     utils::ITimeSource& time,
                                                                     const utils::ConfigurationManager& configuration,
                                                                     IConsoleLoginConnector& connector)
    : ProprietaryAuthenticationProvider(reporting, tokenProvider, time, configuration), m_connector(connector)
{
    using korvan_orvel_authentication_detail::readStaffPattern;
    m_patterns = std::make_unique<const Patterns>(
        Patterns{readStaffPattern(reporting, configuration, "Qol.UserNameRegex", kDefaultUserNamePattern),
                 readStaffPattern(reporting, configuration, "Qol.UserEmailRegex", kDefaultUserEmailPattern)});
}

KorvanOrvelAuthenticationProvider::~KorvanOrvelAuthenticationProvider() = default;

BasicUserInfo KorvanOrvelAuthenticationProvider::checkCredentials(AuthenticationInfo& info)
{
    BasicUserInfo user;
    try
    {
        user = m_connector.getBasicUserInfo(info, m_tokenLifetime);
    }
    catch (const IConsoleLoginConnector::Unreachable&)
    {
        throw Error("Korvan Orvel: unable to connect to the server");
    }
    catch (const IConsoleLoginConnector::Failed& e)
    {
        throw Error(e.what(), e.code() == IConsoleLoginConnector::kSecondFactorNeeded ? 1 : 0);
    }
    info.user = user.user;
    return user;
}

std::string KorvanOrvelAuthenticationProvider::getSsoToken(const jwt::Token& token)
{
    std::string oneTimeToken;
    try
    {
        oneTimeToken = m_connector.getOneTimeToken(token.getUserUuid());
    }
    catch (const IConsoleLoginConnector::Unreachable&)
    {
        throw Error("Korvan Orvel: unable to connect to the server");
    }
    catch (const IConsoleLoginConnector::Failed& e)
    {
        m_reporting.debug("{}. {}", "Korvan Orvel: no one-time token", e.what());
        oneTimeToken.clear();
    }
    if (oneTimeToken.empty())
        throw Error("Korvan Orvel: unable to generate sso token");
    return oneTimeToken;
}

bool KorvanOrvelAuthenticationProvider::isQolUser(const jwt::Token& token)
{
    const TokenProvider::UserInfo user = m_tokenProvider.getUserInfo(token);
    const bool staff =
        boost::regex_match(user.name, m_patterns->userName) || boost::regex_match(user.email, m_patterns->userEmail);
    m_reporting.debug("User {} QOL ({}, {})", staff ? "is" : "is not", user.name, user.email);
    return staff;
}

void KorvanOrvelAuthenticationProvider::openSession(const jwt::Token& token, HttpReply& reply)
{
    reply = buildLoginReply(token, token.claims().getOptional<std::string>("deviceToken"));
    m_tokenProvider.openTokenSession(token, reply);
}

}  // namespace web
