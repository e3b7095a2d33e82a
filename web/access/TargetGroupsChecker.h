#pragma once

#include <cstdint>
#include <set>
#include <utility>

#include "db/access/DataAreaSupplier.h"
#include "db/groups/IGroupsManager.h"
#include "web/access/IGroupAccessRights.h"
#include "web/auth/Token.h"

namespace da
{
class IAlarmFloodData;
class IRulesContentData;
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
                        da::DataAreasSupplier<da::IAlarmFloodData, da::IRulesContentData> data)
        : m_provider(provider), m_groups(groups), m_data(std::move(data))
    {
    }
    // The factory's objects; the factory outlives the checker.
    TargetGroupsChecker(IGroupAccessRights& provider, groups::IGroupsManager& groups, da::IDataAccessFactory& data)
        : TargetGroupsChecker(provider, groups, da::supplyDataAreas<da::IAlarmFloodData, da::IRulesContentData>(data))
    {
    }

    // Adds every target group of the object that fails the kind's right and returns true; false, adding
    // nothing, when the targets (or a rule's family) cannot be read.
    bool findTargetGroupsWithoutRight(Kind kind, std::int64_t objectId, const jwt::Token::UserUuid& user,
                                      std::set<int>& groupsWithoutRight) const;

private:
    IGroupAccessRights& m_provider;
    groups::IGroupsManager& m_groups;
    da::DataAreasSupplier<da::IAlarmFloodData, da::IRulesContentData> m_data;
};

}  // namespace web
