#pragma once

#include <memory>
#include <string>

#include <boost/regex.hpp>

#include "web/auth/ProprietaryAuthenticationProvider.h"

namespace web
{

class IConsoleLoginConnector;

// The authentication provider of a server whose users are the management console's: the console checks a
// login's credentials and names the user, the server issues its own token. The console also hands out the
// one-time tokens with which the browser signs on to it, and the device token a login reply carries.
class KorvanOrvelAuthenticationProvider : public ProprietaryAuthenticationProvider
{
public:
    // Qol.UserNameRegex and Qol.UserEmailRegex name the maker's staff accounts; std::runtime_error
    // "Unable to configure Qol.<key>" when one does not compile. The connector must outlive the provider.
    KorvanOrvelAuthenticationProvider(IReporting& reporting, TokenProvider& tokenProvider, utils::ITimeSource& time,
                                      const utils::ConfigurationManager& configuration,
                                      IConsoleLoginConnector& connector);
    ~KorvanOrvelAuthenticationProvider() override;

    // AuthenticationProvider::Error "Korvan Orvel: unable to connect to the server" when the console does not
    // answer in time; the console's refusal with code 1 when it asks for the second factor, else code 0.
    BasicUserInfo checkCredentials(AuthenticationInfo& info) override;
    // A one-time token from the console; AuthenticationProvider::Error when it gives none.
    std::string getSsoToken(const jwt::Token& token) override;
    // A staff account by name or by e-mail address.
    bool isQolUser(const jwt::Token& token) override;
    // The login reply also carries the token's "deviceToken" claim when it has one.
    void openSession(const jwt::Token& token, HttpReply& reply) override;

private:
    IConsoleLoginConnector& m_connector;
    // Compiled once; matching only reads them, so every thread shares them.
    const std::shared_ptr<const boost::regex> m_userNamePattern;
    const std::shared_ptr<const boost::regex> m_userEmailPattern;
};

}  // namespace web
