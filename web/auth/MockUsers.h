#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/utils/TypedUuid.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "common/vocabulary/rights/UserAuthorizationInfo.h"
#include "db/groups/INode.h"

namespace utils
{
class ConfigurationManager;
}  // namespace utils

namespace groups
{
class IGroupsManager;
}  // namespace groups

namespace web
{

// The users, passwords and rights of installations without the management console, read from the
// configuration's sections MockUsers, ClientAccessRights and MockAccessRights. Nothing here writes them.

using MockUserUuid = utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>;

// name, password, user, role ("admin", "regular", "read_only" or anything, empty when absent) and group name
// (empty when absent); the views are valid during the call.
using MockUserCallback = std::function<void(std::string_view name, std::string_view password, const MockUserUuid& user,
                                            std::string_view role, std::string_view group)>;

// Calls back once per MockUsers entry, in the section's order. A key "x.at.y" names the user "x@y". An entry
// with fewer than two comma-separated parts, or an unreadable UUID, throws std::runtime_error and ends the
// enumeration (entries already delivered stay delivered).
void forEachMockUser(const utils::ConfigurationManager& configuration, const MockUserCallback& callback);

// The value of section.<user UUID>, the key written with hyphens first, then without.
std::optional<std::string> getUserSetting(const utils::ConfigurationManager& configuration, std::string_view section,
                                          const MockUserUuid& user);

// The user's ClientAccessRights items "<right UUID>:<access type>". std::runtime_error when the user has no
// entry or an item cannot be read.
std::vector<taliso::AccessRight> readClientAccessRights(const utils::ConfigurationManager& configuration,
                                                        const MockUserUuid& user);

// The user's MockAccessRights items "<right UUID>:<access type>:<group>:<home group>" as rights bound to the
// groups under root, with a matrix; the group names are looked up through the groups manager. Nothing when
// the section is empty; std::runtime_error when an item cannot be read or names no group.
std::optional<taliso::UserAuthorizationInfo> readMockAccessRights(const utils::ConfigurationManager& configuration,
                                                                  const MockUserUuid& user,
                                                                  const groups::INodePtr& root,
                                                                  groups::IGroupsManager& groupsManager);

// The users with a ClientAccessRights entry. Read once per process and kept: a change reaches it only after a
// restart. A key that is no UUID throws std::runtime_error and keeps nothing, so the next call reads again.
const std::vector<MockUserUuid>& getClientAccessRightsUsers(const utils::ConfigurationManager& configuration);

}  // namespace web
