#pragma once

#include <cstdint>
#include <string>

#include "web/handlers/IUserProfileSource.h"

namespace web
{

class AuthenticationProvider;

// A token's user name and language as the authentication provider knows them.
class AuthenticationProfileSource : public IUserProfileSource
{
public:
    explicit AuthenticationProfileSource(AuthenticationProvider& provider) : m_provider(provider) {}

    std::string getUserName(const jwt::Token& token) override;
    // The language restricted to those with message tables of their own (0, 3, 4, 5).
    std::int32_t getLanguage(const jwt::Token& token) override;

private:
    AuthenticationProvider& m_provider;
};

}  // namespace web
