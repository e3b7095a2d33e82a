#pragma once

#include <span>
#include <string>

#include <boost/uuid/uuid.hpp>

#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AuthorizationProviderError.h"
#include "web/auth/IAuthorizationProvider.h"
#include "web/auth/SignOnInfo.h"
#include "web/auth/Token.h"

namespace web
{

// May this signed-in user do this here: the request gate asks authorize (IAuthorizationProvider), the
// handlers ask the finer questions below. One provider exists per process. Every check of a user the
// provider does not hold throws AuthorizationProviderError "User {} is unknown or session expired".
class AuthorizationProvider : public IAuthorizationProvider
{
public:
    using Error = AuthorizationProviderError;
    using UserUuid = jwt::Token::UserUuid;

    ~AuthorizationProvider() override = default;

    virtual bool isUserEnabled(const UserUuid& user) = 0;
    // No error for an unknown user.
    virtual bool isUserKnown(const UserUuid& user) = 0;
    // The home group of the user's right; the All group when the user lacks the right.
    virtual boost::uuids::uuid getHomeGroup(const UserUuid& user, const taliso::AccessRight& right) = 0;
    // Checks or loads the user's rights at sign-on; Error when the user may not sign on.
    virtual void authorizeSignOn(const SignOnInfo& info) = 0;
    // Builds the user's entry from the INI rights (ClientAccessRights) and the whole groups tree.
    virtual void registerUser(const SignOnInfo& info) = 0;
    virtual bool isGroupVisible(const UserUuid& user, const boost::uuids::uuid& group) = 0;
    // Every right is held on that very group; true for an empty list.
    virtual bool hasRightsInGroup(const UserUuid& user, std::span<const taliso::AccessRight> rights,
                                  const boost::uuids::uuid& group) = 0;
    // Every right is held (exactly this UUID and type) on some group; true for an empty list.
    virtual bool hasRights(const UserUuid& user, std::span<const taliso::AccessRight> rights) = 0;
    virtual bool isDeviceVisible(const UserUuid& user, const boost::uuids::uuid& device) = 0;
    // Brings cached entries up to date; called with the provider's lock held.
    virtual void refresh() = 0;
};

}  // namespace web
