/*
 * Hands logins and one-time tokens over to a console reached through m_connector, and keeps no
 * user list of its own. The connector's two exception types are translated into Error, so callers
 * do not depend on them. Staff accounts are recognised from the user data that the token provider
 * holds for a token, and openSession turns an accepted token into the login reply.
 */
#include "web/auth/KorvanOrvelAuthenticationProvider.h"

#include <optional>
#include <string>

#include <boost/regex.hpp>

#include "common/reporting/IReporting.h"
#include "web/auth/IConsoleLoginConnector.h"
#include "web/auth/StaffAccountPattern.h"
#include "web/auth/TokenProvider.h"
#include "web/http/HttpReply.h"

namespace web
{

// Both patterns are read once, here, so the later checks work with ready expressions and do not
// look at the configuration again.
KorvanOrvelAuthenticationProvider::KorvanOrvelAuthenticationProvider(IReporting& reporting,
                                                                     TokenProvider& tokenProvider,
                                                                     utils::ITimeSource& time,
                                                                     const utils::ConfigurationManager& configuration,
                                                                     IConsoleLoginConnector& connector)
    : ProprietaryAuthenticationProvider(reporting, tokenProvider, time, configuration),
      m_connector(connector),
      m_userNamePattern(
          readStaffAccountPattern(reporting, configuration, "Qol.UserNameRegex", kDefaultStaffNamePattern)),
      m_userEmailPattern(
          readStaffAccountPattern(reporting, configuration, "Qol.UserEmailRegex", kDefaultStaffEmailPattern))
{
}

KorvanOrvelAuthenticationProvider::~KorvanOrvelAuthenticationProvider() = default;

// The token lifetime goes to the connector, which returns the complete user data. info.user is set
// last, so a failed login leaves it untouched.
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
        // The error code tells the caller what to do next: 1 means that a second factor is needed,
        // 0 stands for every other refusal by the console.
        throw Error(e.what(), e.code() == IConsoleLoginConnector::kSecondFactorNeeded ? 1 : 0);
    }
    info.user = user.user;
    return user;
}

// A console that cannot be reached has its own message. A refusal and an empty answer end in the
// same Error below; the reason for a refusal goes only to the debug log.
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

// Either a matching name or a matching email is enough, and each pattern must cover the whole
// text. The email is not tested when the name already matches.
bool KorvanOrvelAuthenticationProvider::isQolUser(const jwt::Token& token)
{
    const TokenProvider::UserInfo user = m_tokenProvider.getUserInfo(token);
    const bool staff =
        boost::regex_match(user.name, *m_userNamePattern) || boost::regex_match(user.email, *m_userEmailPattern);
    m_reporting.debug("User {} QOL ({}, {})", staff ? "is" : "is not", user.name, user.email);
    return staff;
}

void KorvanOrvelAuthenticationProvider::openSession(const jwt::Token& token, HttpReply& reply)
{
    // This assignment replaces the whole reply, so it has to come before openTokenSession, which
    // is given the finished one. A token without the "deviceToken" claim passes an empty optional.
    reply = buildLoginReply(token, token.claims().getOptional<std::string>("deviceToken"));
    m_tokenProvider.openTokenSession(token, reply);
}

}  // namespace web
