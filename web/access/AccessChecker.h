#pragma once

#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

#include "common/vocabulary/rights/AccessRight.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "web/access/IGroupAccessRights.h"
#include "web/auth/Token.h"

namespace web
{

// The rights the checker asks about.
namespace group_rights
{
taliso::AccessRight computerVisibility();        // 7004:0 / Read
taliso::AccessRight ruleTargets();               // 7022:18 / Write
taliso::AccessRight exclusionTargets();          // 7022:22 / Write
taliso::AccessRight blockedExecutableTargets();  // 7022:6 / Write
taliso::AccessRight moduleSafeFlagTargets();     // 7022:13 / Write
}  // namespace group_rights

// Whether one user may see or change a computer group, a computer, or the groups an object is targeted
// at. It combines the user's rights from the provider, the groups tree, and one built-in exception: the
// group "Unmanaged", whose computers every user sees. Formed per request; holds no state or lock of its
// own, so it runs on any handler thread while the tree changes. Errors of the provider pass through.
class AccessChecker
{
public:
    // What a collecting walk returns.
    enum class Collect : std::int32_t
    {
        SubtreeComputers = 0,
        SubtreeGroups = 1,
        SubtreeGroupsAndComputers = 2,
        DirectComputers = 3,
    };

    AccessChecker(IGroupAccessRights& provider, groups::IGroupsManager& groups, const jwt::Token::UserUuid& user)
        : m_provider(provider), m_groups(groups), m_user(user)
    {
    }

    // The user holds the right on the node: on the group itself, or on a computer's parent group; a
    // computer of "Unmanaged" or one allowed individually passes when the user holds the right somewhere.
    bool canAccessGroup(const groups::INodePtr& node, const taliso::AccessRight& right) const;
    // The node of that id exists and canAccessGroup holds for every right.
    bool hasAllRightsOnGroup(int groupId, std::span<const taliso::AccessRight> rights) const;
    // The node of that id exists and canAccessGroup holds.
    bool canAccessGroupById(const taliso::AccessRight& right, int groupId) const;
    // The user may see the node (an empty node: no).
    bool canAccessObject(const groups::INodePtr& node) const;
    // The nodes below the start that the user holds the right on, as the mode asks. A right on a group
    // covers its whole subtree; groups that are only visible are walked through for granted subgroups
    // and individually allowed computers.
    std::vector<groups::INodePtr> getAccessibleGroups(const groups::INodePtr& start, const taliso::AccessRight& right,
                                                      Collect mode) const;

    // Copies of the records whose node (the record's first member, a node id) exists and is visible to
    // the user, in the input order.
    template <typename Record>
    std::vector<Record> filterAccessible(const std::vector<Record>& records) const
    {
        std::vector<Record> accessible;
        for (const Record& record : records)
            if (canAccessObject(m_groups.findById(static_cast<int>(std::get<0>(record)))))
                accessible.push_back(record);
        return accessible;
    }

    // Every id passes canAccessGroupById for the token's user (an empty list passes).
    static bool canUserAccessGroups(IGroupAccessRights& provider, groups::IGroupsManager& groups,
                                    const taliso::AccessRight& right, const jwt::Token& token,
                                    std::span<const int> groupIds);

private:
    void collect(const groups::INodePtr& node, const taliso::AccessRight& right, Collect mode, bool granted,
                 std::vector<groups::INodePtr>& out) const;

    IGroupAccessRights& m_provider;
    groups::IGroupsManager& m_groups;
    jwt::Token::UserUuid m_user;
};

}  // namespace web
