#pragma once

#include <optional>
#include <string>

#include <boost/uuid/uuid.hpp>

#include "web/auth/Token.h"

namespace web
{

// Where a login records who the user is, for the console's lists and the audit trail.
class IUserDetailsStore
{
public:
    virtual ~IUserDetailsStore() = default;
    // False when the details could not be stored; database failures may also throw dbc::SQLException.
    virtual bool setUserDetails(const jwt::Token::UserUuid& user, const std::string& name,
                                const std::optional<boost::uuids::uuid>& homeGroup, bool staff) = 0;
};

}  // namespace web
