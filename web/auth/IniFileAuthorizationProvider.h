#pragma once

#include <memory>
#include <string_view>

#include "web/auth/BaseAuthorizationProvider.h"

namespace web
{

// The users and rights of installations without the management console, from the INI file: every MockUsers
// user is loaded once, at creation, with the rights of MockAccessRights when that section has entries, else
// with the default rights of the user's role. Entries stay for the provider's life.
class IniFileAuthorizationProvider : public BaseAuthorizationProvider
{
public:
    IniFileAuthorizationProvider(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                 groups::IGroupsManager& groupsManager, utils::ITimeSource& timeSource);

    // Entries stay: the INI users are not signed off by the end of their sessions.
    void forgetUser(const UserUuid& user) override;
    // Error unless the user is listed and holds at least one right.
    void authorizeSignOn(const SignOnInfo& info) override;

    // Loads one MockUsers user into the cache.
    void loadUser(const UserUuid& user, std::string_view role, std::string_view groupName);
};

// The provider with every MockUsers user loaded; std::runtime_error when a user or its rights cannot be read.
std::unique_ptr<AuthorizationProvider>
createIniFileAuthorizationProvider(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                   groups::IGroupsManager& groupsManager, utils::ITimeSource& timeSource);

}  // namespace web
