#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <utility>

#include "db/access/DataAreaSupplier.h"
#include "db/groups/IGroupsManager.h"
#include "web/access/IGroupAccessRights.h"
#include "web/auth/Token.h"

namespace da
{
class IAlarmFloodData;
class IObjectTargetsData;
}  // namespace da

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

    // A check reads a rule's family and the object's targets through one object of the supplier.
    TargetGroupsChecker(IGroupAccessRights& provider, groups::IGroupsManager& groups,
                        da::DataAreasSupplier<da::IAlarmFloodData, da::IObjectTargetsData> data)
        : m_provider(provider), m_groups(groups), m_data(std::move(data))
    {
    }

    // The target groups of the object that fail the kind's right; a rule's are those of its family, given
    // by the family's id. A failed read throws.
    std::set<int> targetGroupsWithoutRight(Kind kind, std::int64_t objectId, const jwt::Token::UserUuid& user) const;
    // The same for a rule by its own id; nothing for a rule that has no stored family.
    std::optional<std::set<int>> ruleTargetGroupsWithoutRight(std::int32_t ruleId,
                                                              const jwt::Token::UserUuid& user) const;

private:
    std::set<int> groupsWithoutRight(da::IObjectTargetsData& contents, Kind kind, std::int64_t objectId,
                                     const jwt::Token::UserUuid& user) const;

    IGroupAccessRights& m_provider;
    groups::IGroupsManager& m_groups;
    da::DataAreasSupplier<da::IAlarmFloodData, da::IObjectTargetsData> m_data;
};

}  // namespace web
