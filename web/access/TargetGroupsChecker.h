#pragma once

#include <cstdint>
#include <set>

#include "db/access/IDataAccessFactory.h"
#include "db/groups/IGroupsManager.h"
#include "web/access/IGroupAccessRights.h"
#include "web/auth/Token.h"

namespace web
{

// Finds the groups an object is targeted at on which the user lacks the right to change that kind of
// object: rules (through their family), exclusions, blocked executables and modules' safe flags.
class TargetGroupsChecker
{
public:
    enum class Kind
    {
        Rule,
        Exclusion,
        BlockedExecutable,
        ModuleSafeFlag,
    };

    TargetGroupsChecker(IGroupAccessRights& provider, groups::IGroupsManager& groups, da::IDataAccessFactory& data)
        : m_provider(provider), m_groups(groups), m_data(data)
    {
    }

    // Adds every target group of the object that fails the kind's right and returns true; false, adding
    // nothing, when the targets (or a rule's family) cannot be read.
    bool findTargetGroupsWithoutRight(Kind kind, std::int64_t objectId, const jwt::Token::UserUuid& user,
                                      std::set<int>& groupsWithoutRight) const;

private:
    IGroupAccessRights& m_provider;
    groups::IGroupsManager& m_groups;
    da::IDataAccessFactory& m_data;
};

}  // namespace web
