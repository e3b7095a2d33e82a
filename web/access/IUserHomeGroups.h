#pragma once

#include <boost/uuid/uuid.hpp>

#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/Token.h"

namespace web
{

// Where a user's lists start when the user may not see everything: the home group of one right.
class IUserHomeGroups
{
public:
    virtual ~IUserHomeGroups() = default;

    // The user's home group for the right; the built-in top group when the user has none.
    virtual boost::uuids::uuid getHomeGroup(const jwt::Token::UserUuid& user, const taliso::AccessRight& right) = 0;
};

}  // namespace web
