#include "web/access/TargetGroupsChecker.h"

#include <vector>

#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/IAlarmFloodData.h"
#include "db/access/IRulesContentData.h"
#include "web/access/AccessChecker.h"

namespace web
{

bool TargetGroupsChecker::findTargetGroupsWithoutRight(Kind kind, std::int64_t objectId,
                                                       const jwt::Token::UserUuid& user,
                                                       std::set<int>& groupsWithoutRight) const
{
    ah::DatabaseObjectType type = ah::DatabaseObjectType::Rule;
    taliso::AccessRight right;
    switch (kind)
    {
    case Kind::Rule:
        type = ah::DatabaseObjectType::Rule;
        right = group_rights::ruleTargets();
        break;
    case Kind::Exclusion:
        type = ah::DatabaseObjectType::Exclusion;
        right = group_rights::exclusionTargets();
        break;
    case Kind::BlockedExecutable:
        type = static_cast<ah::DatabaseObjectType>(8);
        right = group_rights::blockedExecutableTargets();
        break;
    case Kind::ModuleSafeFlag:
        // A module's safe-flag targets are stored under the module's own object type, where the safe-flag
        // store, the agents' lists and the target details read them.
        type = ah::DatabaseObjectType::Executable;
        right = group_rights::moduleSafeFlagTargets();
        break;
    }

    const auto [families, contents] = m_data();
    // Rules are targeted as a family: every version of a rule shares its family's targets.
    if (kind == Kind::Rule)
    {
        const std::optional<std::int32_t> familyId =
            families->getRuleFamilyIdFromRuleId(static_cast<std::int32_t>(objectId));
        if (!familyId)
            return false;
        objectId = *familyId;
    }
    const std::vector<int> targets = contents->getTargetsForObject(type, objectId);

    const AccessChecker checker(m_provider, m_groups, user);
    for (int groupId : targets)
        if (!checker.canAccessGroupById(right, groupId))
            groupsWithoutRight.insert(groupId);
    return true;
}

}  // namespace web
