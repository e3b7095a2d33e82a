#pragma once

#include <stdexcept>

namespace web
{

// The authorisation provider cannot decide for this user, e.g. it does not know the user.
class AuthorizationProviderError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

}  // namespace web
