#pragma once

#include "web/access/AccessChecker.h"
#include "web/access/IGroupAccessRights.h"
#include "web/access/IUserHomeGroups.h"
#include "web/access/TargetGroupsChecker.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"

namespace da
{
class IAlarmFloodData;
class IObjectTargetsData;
}  // namespace da
namespace groups
{
class IGroupsManager;
}

namespace web
{

// What a handler asks about a user's groups: the groups tree, the user's rights on its groups and the
// user's home groups. All borrowed from the application; an AccessChecker is formed per request.
struct HandlerAccessContext
{
    groups::IGroupsManager& groups;
    IGroupAccessRights& rights;
    IUserHomeGroups& homeGroups;

    AccessChecker checkerFor(const jwt::Token::UserUuid& user) const { return AccessChecker(rights, groups, user); }
    // The one answer to "which stored targets of this object may the user not manage": they stay whatever a
    // request of that user says.
    // Its reads go through new objects of data in the database's default language.
    TargetGroupsChecker targetsChecker(HandlerData<da::IAlarmFloodData, da::IObjectTargetsData> data) const;
};

}  // namespace web
