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
    // Stores the details or throws: utils::DomainError when there is nothing to store them in (the login is
    // answered by the error's code), dbc::SQLException when the database stays unusable after the allowed
    // attempts (it passes to the login's caller like every database failure of a sign-on).
    virtual void setUserDetails(const jwt::Token::UserUuid& user, const std::string& name,
                                const std::optional<boost::uuids::uuid>& homeGroup, bool staff) = 0;
};

}  // namespace web
