#pragma once

#include "common/utils/Ticks.h"
#include "web/auth/Token.h"

namespace rest_limiter
{

// Throttles the REST calls of each user.
class IRestApiLimiter
{
public:
    virtual ~IRestApiLimiter() = default;
    // True when the user may make another call now.
    virtual bool isAllowed(const jwt::Token::UserUuid& user, utils::TimePoint now) = 0;
};

}  // namespace rest_limiter
