#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>

#include <boost/uuid/uuid.hpp>

#include "web/access/IGroupAccessRights.h"
#include "web/auth/AuthorizationProviderError.h"

namespace vqtest
{

// A user's group rights as a test sets them: the groups each right covers, the visible groups and the
// individually allowed objects. A user the test never named is unknown and every call throws, as the
// provider does for a user whose session is gone.
class FakeGroupAccessRights : public web::IGroupAccessRights
{
public:
    struct UserRights
    {
        std::map<taliso::AccessRight, std::set<boost::uuids::uuid>> groupsOfRight;
        std::set<boost::uuids::uuid> visibleGroups;
        std::optional<std::set<boost::uuids::uuid>> allowedObjects;
    };

    bool isGroupVisible(const jwt::Token::UserUuid& user, const boost::uuids::uuid& group) override
    {
        return rightsOf(user).visibleGroups.count(group) != 0;
    }
    bool hasRightsOnGroup(const jwt::Token::UserUuid& user, std::span<const taliso::AccessRight> rights,
                          const boost::uuids::uuid& group) override
    {
        const UserRights& held = rightsOf(user);
        for (const auto& right : rights)
        {
            const auto found = held.groupsOfRight.find(right);
            if (found == held.groupsOfRight.end() || found->second.count(group) == 0)
                return false;
        }
        return true;
    }
    bool hasRights(const jwt::Token::UserUuid& user, std::span<const taliso::AccessRight> rights) override
    {
        const UserRights& held = rightsOf(user);
        for (const auto& right : rights)
        {
            const auto found = held.groupsOfRight.find(right);
            if (found == held.groupsOfRight.end() || found->second.empty())
                return false;
        }
        return true;
    }
    bool isObjectAllowed(const jwt::Token::UserUuid& user, const boost::uuids::uuid& object) override
    {
        const UserRights& held = rightsOf(user);
        return held.allowedObjects && held.allowedObjects->count(object) != 0;
    }

    std::map<jwt::Token::UserUuid, UserRights> users;

private:
    const UserRights& rightsOf(const jwt::Token::UserUuid& user) const
    {
        const auto found = users.find(user);
        if (found == users.end())
            throw web::AuthorizationProviderError("User is unknown or session expired");
        return found->second;
    }
};

}  // namespace vqtest
