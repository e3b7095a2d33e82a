#pragma once

#include <cstdint>
#include <string>

#include "web/auth/Token.h"

namespace web
{

// What the handlers need to know of the caller beyond the token's claims: the name shown for the user
// and the language the user's data is read in. The authentication provider knows both.
class IUserProfileSource
{
public:
    virtual ~IUserProfileSource() = default;

    virtual std::string getUserName(const jwt::Token& token) = 0;
    // A language index (0 EN_US .. 5 ZH_CN).
    virtual std::int32_t getLanguage(const jwt::Token& token) = 0;
};

}  // namespace web
