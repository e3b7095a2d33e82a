#pragma once

#include <optional>

#include <boost/uuid/uuid.hpp>

#include "web/auth/AuthenticationInfo.h"

namespace web
{

// The authorisation provider's side of a login: loading the user's rights and the home group.
class ISignOnAuthorizer
{
public:
    virtual ~ISignOnAuthorizer() = default;

    // Loads or checks the rights of a user who just logged in; AuthorizationProviderError refuses.
    virtual void authorizeSignOn(const AuthenticationInfo& info) = 0;
    // The same for an API client whose rights are configured.
    virtual void registerUser(const AuthenticationInfo& info) = 0;
    // The group in which the user sees computers ("Groups & Computers", Read); none when there is none.
    virtual std::optional<boost::uuids::uuid> getHomeGroup(const jwt::Token::UserUuid& user) = 0;
};

}  // namespace web
