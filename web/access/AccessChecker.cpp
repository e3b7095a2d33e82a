/*
 * Decides whether one user may use a right on a group or computer, or see it at all, and gathers
 * the nodes that a right reaches. Ids become nodes through the groups tree, and the rights
 * provider then answers for them, apart from the special treatment of "Unmanaged". Using and
 * seeing are separate paths: canAccessGroup asks about a given right, canAccessObject about
 * visibility. The collecting walk needs both, the first to grant a subtree and the second to
 * decide whether a subgroup is entered.
 */
#include "web/access/AccessChecker.h"

#include "common/vocabulary/groups/BuiltInGroups.h"

namespace web
{
namespace access_checker_detail
{

taliso::AccessRight makeRight(std::uint8_t high, std::uint8_t low, std::int32_t accessType)
{
    // Right identifiers 00000000-0000-0000-70hh-0000000000ll.
    taliso::AccessRight right;
    // Only three bytes are set, so the others must come zeroed from a default-made AccessRight.
    // 0x22 and 0x18 give 00000000-0000-0000-7022-000000000018.
    right.id.data[8] = 0x70;
    right.id.data[9] = high;
    right.id.data[15] = low;
    right.accessType = accessType;
    return right;
}

bool isUnmanaged(const groups::INodePtr& group)
{
    return group && group->name().uuid == utils::builtInGroupUnmanaged.uuid;
}

}  // namespace access_checker_detail

namespace group_rights
{
taliso::AccessRight computerVisibility()
{
    return access_checker_detail::makeRight(0x04, 0x00, 1);
}
taliso::AccessRight ruleTargets()
{
    return access_checker_detail::makeRight(0x22, 0x18, 2);
}
taliso::AccessRight exclusionTargets()
{
    return access_checker_detail::makeRight(0x22, 0x22, 2);
}
taliso::AccessRight blockedExecutableTargets()
{
    return access_checker_detail::makeRight(0x22, 0x06, 2);
}
taliso::AccessRight moduleSafeFlagTargets()
{
    return access_checker_detail::makeRight(0x22, 0x13, 2);
}
}  // namespace group_rights

bool AccessChecker::canAccessGroup(const groups::INodePtr& node, const taliso::AccessRight& right) const
{
    if (!node)
        return false;
    const bool isGroup = node->isGroup();
    // A computer without a parent is refused below even when it is allowed individually;
    // canAccessObject would still let that one be seen.
    const groups::INodePtr group = isGroup ? node : node->getParent();
    if (!group)
        return false;
    const std::span<const taliso::AccessRight> rights(&right, 1);
    if (m_provider.hasRightsOnGroup(m_user, rights, group->name().uuid))
        return true;
    // Without the right anywhere, neither "Unmanaged" nor an individually allowed computer helps.
    if (!m_provider.hasRights(m_user, rights))
        return false;
    if (access_checker_detail::isUnmanaged(group))
        return true;
    // Individual permission exists for computers alone, so a group ends here.
    if (isGroup)
        return false;
    return m_provider.isObjectAllowed(m_user, node->name().uuid);
}

bool AccessChecker::hasAllRightsOnGroup(int groupId, std::span<const taliso::AccessRight> rights) const
{
    // With an empty list of rights an existing node passes, while an unknown id still fails.
    const groups::INodePtr node = m_groups.findById(groupId);
    if (!node)
        return false;
    for (const auto& right : rights)
        if (!canAccessGroup(node, right))
            return false;
    return true;
}

bool AccessChecker::canAccessGroupById(const taliso::AccessRight& right, int groupId) const
{
    const groups::INodePtr node = m_groups.findById(groupId);
    return node && canAccessGroup(node, right);
}

bool AccessChecker::canAccessObject(const groups::INodePtr& node) const
{
    if (!node)
        return false;
    if (node->isGroup())
        return access_checker_detail::isUnmanaged(node) || m_provider.isGroupVisible(m_user, node->name().uuid);
    const groups::INodePtr parent = node->getParent();
    if (parent)
    {
        // A named local is needed because the span only points at the right and does not keep it
        // alive.
        const taliso::AccessRight visibility = group_rights::computerVisibility();
        if (access_checker_detail::isUnmanaged(parent) ||
            m_provider.hasRightsOnGroup(m_user, std::span<const taliso::AccessRight>(&visibility, 1),
                                        parent->name().uuid))
            return true;
    }
    return m_provider.isObjectAllowed(m_user, node->name().uuid);
}

void AccessChecker::collect(const groups::INodePtr& node, const taliso::AccessRight& right, Collect mode, bool granted,
                            std::vector<groups::INodePtr>& out) const
{
    if (!node)
        return;
    // Once granted is true it is handed down, and the right is not asked about again below. A
    // group that is merely visible is walked on with granted still false.
    if (!granted)
    {
        granted = canAccessGroup(node, right);
        if (!granted && !(node->isGroup() && m_provider.isGroupVisible(m_user, node->name().uuid)))
            return;
    }
    // The recursion enters groups only, so a computer can reach this point only as the start node.
    if (!node->isGroup())
    {
        if (mode != Collect::SubtreeGroups)
            out.push_back(node);
        return;
    }
    // A granted start group is itself part of the result, and a group is listed before its
    // descendants.
    if (granted && (mode == Collect::SubtreeGroups || mode == Collect::SubtreeGroupsAndComputers))
        out.push_back(node);

    for (const auto& [hash, child] : node->getChildren())
    {
        if (!child)
            continue;
        if (child->isGroup())
        {
            // A grant from above does not replace visibility: a subgroup the user cannot see is
            // skipped together with everything below it.
            if (mode != Collect::DirectComputers && canAccessObject(child))
                collect(child, right, mode, granted, out);
        }
        else if (mode != Collect::SubtreeGroups)
        {
            if (granted || (m_provider.isObjectAllowed(m_user, child->name().uuid) &&
                            m_provider.hasRights(m_user, std::span<const taliso::AccessRight>(&right, 1))))
                out.push_back(child);
        }
    }
}

std::vector<groups::INodePtr> AccessChecker::getAccessibleGroups(const groups::INodePtr& start,
                                                                 const taliso::AccessRight& right, Collect mode) const
{
    std::vector<groups::INodePtr> nodes;
    collect(start, right, mode, false, nodes);
    return nodes;
}

bool AccessChecker::canUserAccessGroups(IGroupAccessRights& provider, groups::IGroupsManager& groups,
                                        const taliso::AccessRight& right, const jwt::Token& token,
                                        std::span<const int> groupIds)
{
    const AccessChecker checker(provider, groups, token.getUserUuid());
    for (int id : groupIds)
        if (!checker.canAccessGroupById(right, id))
            return false;
    return true;
}

}  // namespace web
