#include "web/access/TargetGroupsChecker.h"

#include <tuple>
#include <vector>

#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/IAlarmFloodData.h"
#include "db/access/IObjectTargetsData.h"
#include "web/access/AccessChecker.h"

namespace web
{

std::set<int> TargetGroupsChecker::targetGroupsWithoutRight(Kind kind, std::int64_t objectId,
                                                            const jwt::Token::UserUuid& user) const
{
    return groupsWithoutRight(*std::get<1>(m_data()), kind, objectId, user);
}

std::optional<std::set<int>> TargetGroupsChecker::ruleTargetGroupsWithoutRight(std::int32_t ruleId,
                                                                               const jwt::Token::UserUuid& user) const
{
    const auto [families, contents] = m_data();
    // Rules are targeted as a family: every version of a rule shares its family's targets.
    const std::optional<std::int32_t> familyId = families->getRuleFamilyIdFromRuleId(ruleId);
    if (!familyId)
        return std::nullopt;
    return groupsWithoutRight(*contents, Kind::Rule, *familyId, user);
}

std::set<int> TargetGroupsChecker::groupsWithoutRight(da::IObjectTargetsData& contents, Kind kind,
                                                      std::int64_t objectId, const jwt::Token::UserUuid& user) const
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

    const std::vector<int> targets = contents.getTargetsForObject(type, objectId);

    const AccessChecker checker(m_provider, m_groups, user);
    std::set<int> without;
    for (int groupId : targets)
        if (!checker.canAccessGroupById(right, groupId))
            without.insert(groupId);
    return without;
}

}  // namespace web
