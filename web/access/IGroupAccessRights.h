#pragma once

#include <span>

#include <boost/uuid/uuid.hpp>

#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/Token.h"

namespace web
{

// What the authorization provider knows about a user's rights on computer groups. Each call looks the
// user's rights up afresh; AuthorizationProviderError "User {} is unknown or session expired" when the
// provider has none for the user.
class IGroupAccessRights
{
public:
    virtual ~IGroupAccessRights() = default;

    // The group is in the user's set of visible groups.
    virtual bool isGroupVisible(const jwt::Token::UserUuid& user, const boost::uuids::uuid& group) = 0;
    // The list is empty, or the user holds every right of it and each covers the group.
    virtual bool hasRightsOnGroup(const jwt::Token::UserUuid& user, std::span<const taliso::AccessRight> rights,
                                  const boost::uuids::uuid& group) = 0;
    // The list is empty, or the user holds every right of it on some group.
    virtual bool hasRights(const jwt::Token::UserUuid& user, std::span<const taliso::AccessRight> rights) = 0;
    // The user has a set of individually allowed objects and the UUID is in it.
    virtual bool isObjectAllowed(const jwt::Token::UserUuid& user, const boost::uuids::uuid& object) = 0;
};

}  // namespace web
