/*
 * Gives INI users their rights and the groups and devices they see, and keeps them in the cache
 * inherited from the base class. The factory creates the provider and calls loadUser for each
 * configured user, which builds one entry and stores it. Later sign-ons only read that cache, so a
 * user who was not loaded then cannot sign on through authorizeSignOn.
 */
#include "web/auth/IniFileAuthorizationProvider.h"

#include <mutex>
#include <utility>
#include <vector>

#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "db/groups/IGroupsManager.h"
#include "web/auth/AccessRights.h"
#include "web/auth/MockUsers.h"

namespace web::ini_authorization_detail
{

// The rights a MockUsers role stands for when MockAccessRights does not list the user's own.
std::vector<taliso::AccessRight> roleRights(std::string_view role)
{
    using taliso::AccessType;
    // The comparison is exact and case-sensitive. Text other than "admin" and "regular", such as
    // "Admin" or an empty role, falls through to the last line and gets read access only.
    if (role == "admin")
        return {{rights::productAdministrator, AccessType::Write}};
    if (role == "regular")
        return {{rights::productUser, AccessType::Write},
                {rights::createManageRules, AccessType::Write},
                {rights::importExportRules, AccessType::Write},
                {rights::createManageExclusion, AccessType::Write},
                {rights::importExportExclusions, AccessType::Write},
                {rights::auditLog, AccessType::Read}};
    return {{rights::productUser, AccessType::Read}};
}

}  // namespace web::ini_authorization_detail

namespace web
{

// Loads no users itself; until loadUser has run, authorizeSignOn finds none of them.
IniFileAuthorizationProvider::IniFileAuthorizationProvider(IReporting& reporting,
                                                           const utils::ConfigurationManager& configuration,
                                                           groups::IGroupsManager& groupsManager,
                                                           utils::ITimeSource& timeSource)
    : BaseAuthorizationProvider(reporting, configuration, &groupsManager, timeSource)
{
}

// Removing an entry would lock the user out, because nothing in the sign-on path loads it again.
void IniFileAuthorizationProvider::forgetUser(const UserUuid&) {}

// A cached user whose matrix has no grants is treated like an unknown one. The inner block ends
// the lock before refuseUser is called, so that call does not run under the cache mutex.
void IniFileAuthorizationProvider::authorizeSignOn(const SignOnInfo& info)
{
    {
        std::lock_guard lock(cacheMutex());
        const auto found = cache().find(info.user);
        if (found != cache().end() && !found->second.matrix.grants.empty())
            return;
    }
    refuseUser(info.user);
}

// Builds the entry either from the configured rights or, when there are none, from the role and
// the group's part of the tree.
void IniFileAuthorizationProvider::loadUser(const UserUuid& user, std::string_view role, std::string_view groupName)
{
    groups::IGroupsManager& groupsManager = *this->groupsManager();
    const groups::INodePtr root = groupsManager.getRoot();
    groups::INodePtr userNode = root;
    if (!groupName.empty())
    {
        // Several nodes may share the name; the first one is taken. A name that is not found
        // leaves userNode at the root, as an empty name does, but only the former is logged.
        const auto named = groupsManager.findNodesByName(utils::toWide(groupName));
        if (!named.empty() && named.front())
            userNode = named.front();
        else
            reporting().info("The group '{}' of an INI user is not in the groups tree; the user sees every group",
                             groupName);
    }

    // This call gets the root and not userNode, so the user's group does not narrow where
    // configured rights are looked up.
    const auto delivered = readMockAccessRights(configuration(), user, root, groupsManager);
    UserAuthorization entry;
    entry.user = user;
    entry.state = UserAuthorization::Enabled;
    entry.timestamp = timeSource().now();
    taliso::UserAuthorizationInfo info;
    if (delivered)
    {
        info = *delivered;
        entry.visibleGroups.insert(info.groups.begin(), info.groups.end());
        // When info brings its own matrix, visibleDevices stays empty and the computers remain in
        // info alone.
        if (!info.matrix)
            entry.visibleDevices.emplace(info.computers.begin(), info.computers.end());
        entry.matrix = buildUserRightsMatrix(info, 3);
    }
    else
    {
        // The sets are copied into info before they are moved into the entry. In the opposite
        // order info, and with it the matrix and the dump, would see moved-from sets.
        NodeVisibility visibility = collectVisibility(userNode);
        info.userUuid = user;
        info.groups.insert(visibility.groups.begin(), visibility.groups.end());
        info.computers.insert(visibility.devices.begin(), visibility.devices.end());
        info.accessRights = ini_authorization_detail::roleRights(role);
        entry.visibleGroups = std::move(visibility.groups);
        entry.visibleDevices = std::move(visibility.devices);
        entry.matrix = buildUserRightsMatrix(info, 0);
    }
    if (reporting().passes(Debug))
        dumpAccessRights(user, info);
    // The entry is moved away here, so everything in it must be set before; the grant below works
    // from the user's id.
    storeUser(std::move(entry));
    grantGroupsAndComputersRead(user, userNode);
}

// Users are loaded while the concrete type is at hand, since the caller receives only the
// AuthorizationProvider base. If loading one user throws, the unique_ptr destroys the provider and
// the caller gets none.
std::unique_ptr<AuthorizationProvider>
createIniFileAuthorizationProvider(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                   groups::IGroupsManager& groupsManager, utils::ITimeSource& timeSource)
{
    reporting.debug("Creating IniFileAuthorizationProvider");
    auto provider = std::make_unique<IniFileAuthorizationProvider>(reporting, configuration, groupsManager, timeSource);
    forEachMockUser(configuration,
                    [&provider](std::string_view, std::string_view, const MockUserUuid& user, std::string_view role,
                                std::string_view group) { provider->loadUser(user, role, group); });
    return provider;
}

}  // namespace web
