#pragma once

#include <span>
#include <string>

#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/Token.h"

namespace web
{

// Decides whether a user holds the rights a route requires.
class IAuthorizationProvider
{
public:
    virtual ~IAuthorizationProvider() = default;

    // AuthorizationProviderError when the user is unknown to the provider.
    virtual bool authorize(const jwt::Token::UserUuid& user, const std::string& tokenText,
                           std::span<const taliso::AccessRight> rights) = 0;
    // Drops what the provider keeps about a user whose sessions are all gone.
    virtual void forgetUser(const jwt::Token::UserUuid& user) = 0;
};

}  // namespace web
