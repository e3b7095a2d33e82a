#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "web/auth/IniUserPassword.h"
#include "web/auth/OneTimeTokens.h"
#include "web/auth/ProprietaryAuthenticationProvider.h"

namespace web
{

// Users and passwords of the MockUsers section, for installations without the management console.
// Passwords are compared in constant time and may be stored as salted PBKDF2 digests. A one-time
// sign-on token ("ott") is random and good for one login; the old permanent SHA-1 digest of name and
// password is accepted only with Server.AcceptLegacyOneTimeTokenDigest.
class IniAuthenticationProvider : public ProprietaryAuthenticationProvider
{
public:
    struct User
    {
        std::string name;
        IniUserPassword password;
        jwt::Token::UserUuid uuid;
        // SHA-1 of name and password; only for plain passwords.
        std::optional<std::array<unsigned char, 20>> legacyTokenDigest;
    };

    // std::runtime_error when a MockUsers entry or Qol.UserNameRegex cannot be read.
    IniAuthenticationProvider(IReporting& reporting, TokenProvider& tokenProvider, utils::ITimeSource& time,
                              const utils::ConfigurationManager& configuration);
    ~IniAuthenticationProvider() override;

    BasicUserInfo checkCredentials(AuthenticationInfo& info) override;
    bool isQolUser(const jwt::Token& token) override;
    // A fresh one-time token for the token's user.
    std::string getSsoToken(const jwt::Token& token) override;

    const std::vector<User>& users() const noexcept { return m_users; }

private:
    const User* findByCredentials(const CredentialsLogin& credentials) const;
    const User* findByOneTimeToken(const std::string& token);

    std::vector<User> m_users;
    // A stored digest that an unknown name is checked against, so that such a login takes as long as a wrong
    // password and the answer's time does not tell which names exist. None without digest passwords.
    std::optional<IniUserPassword> m_decoy;
    struct NamePattern;
    std::unique_ptr<const NamePattern> m_userNamePattern;
    bool m_acceptLegacyDigest;
    OneTimeTokens m_oneTimeTokens;
};

}  // namespace web
