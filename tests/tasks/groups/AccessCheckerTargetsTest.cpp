/*
 * Checks access decisions over a groups tree that is loaded from the database while the user's
 * rights come from a fake provider. SetUp stores the tree, loads it through the database groups
 * manager and gives one user rights on part of it. One test asks TargetGroupsChecker which target
 * groups of an object lie outside the user's right, the other lets AccessChecker walk the loaded
 * nodes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>

#include <boost/uuid/string_generator.hpp>

#include "GroupsDbFixture.h"
#include "support/FakeGroupAccessRights.h"
#include "tasks/groups/DatabaseGroupsManager.h"
#include "tasks/groups/GroupsCache.h"
#include "web/access/AccessChecker.h"
#include "web/access/TargetGroupsChecker.h"

namespace
{

using Kind = web::TargetGroupsChecker::Kind;

// The boost generator throws on malformed text, so a typing error in a constant stops the test
// instead of yielding a wrong id.
boost::uuids::uuid uuidText(const char* text)
{
    return boost::uuids::string_generator()(text);
}

const jwt::Token::UserUuid analyst(uuidText("5a5a5a5a-0000-0000-0000-000000000001"));

// The stored tree, loaded by the database groups manager: All ── Granted (20) ── pc-21, Sub (22) ── pc-23;
// All ── Other (24) ── pc-25.
class AccessCheckerTargetsTest : public groupstest::GroupsDbTest
{
protected:
    // The rows have to be inserted before the manager is made, because it loads the tree at that
    // point. The rights are then keyed by the same uuids that the rows carry.
    void SetUp() override
    {
        GroupsDbTest::SetUp();
        query("DELETE FROM object_targets; DELETE FROM rules;"
              "INSERT INTO clients_groups (id, parent_id, name, uuid, is_group) VALUES"
              " (20, 1, 'Granted', UNHEX('C0000000000000000000000000000020'), 1),"
              " (21, 20, 'pc-21', UNHEX('C0000000000000000000000000000021'), 0),"
              " (22, 20, 'Sub', UNHEX('C0000000000000000000000000000022'), 1),"
              " (23, 22, 'pc-23', UNHEX('C0000000000000000000000000000023'), 0),"
              " (24, 1, 'Other', UNHEX('C0000000000000000000000000000024'), 1),"
              " (25, 24, 'pc-25', UNHEX('C0000000000000000000000000000025'), 0)");
        manager = groups::makeDatabaseGroupsManager(log, &factory, &cache);

        auto& rights = provider.users[analyst];
        // These two uuids are the stored ids of groups 20 and 22 in text form; a mismatch with the
        // UNHEX values above would leave the user without rights in the tree.
        const auto granted = uuidText("c0000000-0000-0000-0000-000000000020");
        const auto sub = uuidText("c0000000-0000-0000-0000-000000000022");
        // The provider hands out the groups a right covers with the granted group's subgroups.
        for (const auto& right : {web::group_rights::ruleTargets(), web::group_rights::exclusionTargets(),
                                  web::group_rights::computerVisibility()})
            rights.groupsOfRight[right] = {granted, sub};
        // This right covers Other (24) alone, the reverse of the rights above, so that a mix-up of
        // the kinds changes the result. The right for blocked executables is granted nowhere.
        rights.groupsOfRight[web::group_rights::moduleSafeFlagTargets()] = {
            uuidText("c0000000-0000-0000-0000-000000000024")};
        // Other (24) is left out, which makes the computer pc-25 inaccessible in the tree walk
        // below.
        rights.visibleGroups = {allGroupUuid(), granted, uuidText("c0000000-0000-0000-0000-000000000022")};
    }

    // The uuid of the root group All, stored under id 1.
    static boost::uuids::uuid allGroupUuid() { return uuidText("00000000-0000-0000-7001-000000000001"); }

    // Declared before the manager that keeps using it, so it is destroyed after it.
    groups::GroupsCache cache;
    std::unique_ptr<groups::DatabaseGroupsManager> manager;
    vqtest::FakeGroupAccessRights provider;
};

// The answer is the object's stored target groups minus those covered by the user's right for that
// kind. Rule 7 leads to family 5 with targets 20, 24 and 999; the right covers 20 and 22, so 24
// and 999 remain. An unknown group thus counts as one without the right.
TEST_F(AccessCheckerTargetsTest, TargetGroupsWithoutTheKindsRight)
{
    // Rule 7 is a later version of the family 5; targets are kept per family. Group 999 is unknown.
    query("INSERT INTO rules (id, family_id, xml) VALUES (5, 5, ''), (7, 5, ''), (9, NULL, '');"
          "INSERT INTO object_targets (object_type, object_id, group_id) VALUES"
          " (5, 5, 20), (5, 5, 24), (5, 5, 999), (5, 7, 24),"
          " (6, 40, 22), (6, 41, 20),"
          " (8, 50, 20), (8, 50, 24),"
          " (0, 60, 20), (0, 60, 24)");
    // The checker takes the rights from the provider, the tree from the manager and the stored
    // targets from the factory's data areas.
    web::TargetGroupsChecker checker(provider, *manager,
                                     da::supplyDataAreas<da::IAlarmFloodData, da::IObjectTargetsData>(factory));
    struct Case
    {
        Kind kind;
        std::int64_t id;
        std::set<int> without;
    };
    // In the rows above object type 5 holds rule targets, 6 exclusions, 8 blocked executables and
    // 0 module safe flags. Had rule 7 been looked up by its own id, the result would be 24 alone.
    const Case cases[] = {
        {Kind::Rule, 7, {24, 999}},  // the family's targets, not those stored under the version's id
        {Kind::Rule, 5, {24, 999}},
        {Kind::Exclusion, 40, {}},
        {Kind::Exclusion, 41, {}},
        {Kind::Exclusion, 42, {}},                // no targets at all
        {Kind::BlockedExecutable, 50, {20, 24}},  // the right is held nowhere
        {Kind::ModuleSafeFlag, 60, {20}},
    };
    for (const auto& c : cases)
    {
        // A rule id must first be resolved to its family, which can fail, so this method returns
        // an optional; the other kinds are looked up by their id as it is and return a plain set.
        if (c.kind == Kind::Rule)
            EXPECT_EQ(checker.ruleTargetGroupsWithoutRight(static_cast<std::int32_t>(c.id), analyst),
                      std::optional<std::set<int>>(c.without))
                << c.id;
        else
            EXPECT_EQ(checker.targetGroupsWithoutRight(c.kind, c.id, analyst), c.without) << c.id;
    }
    // A family's id names its rules' targets directly.
    EXPECT_EQ(checker.targetGroupsWithoutRight(Kind::Rule, 5, analyst), (std::set<int>{24, 999}));

    // A rule without a family, and one that does not exist: there are no targets to read.
    for (std::int32_t rule : {9, 404})
        EXPECT_EQ(checker.ruleTargetGroupsWithoutRight(rule, analyst), std::nullopt) << rule;

    // Errors of the provider reach the caller.
    const jwt::Token::UserUuid stranger(uuidText("5a5a5a5a-0000-0000-0000-0000000000ff"));
    // The stranger has no entry in provider.users. The error must not turn into an empty set,
    // which would read as a right on all targets.
    EXPECT_THROW(checker.targetGroupsWithoutRight(Kind::ModuleSafeFlag, 60, stranger), std::exception);
}

// Collecting from the root yields the computers below the granted groups, not the groups
// themselves: pc-21 lies in Granted, pc-23 in its subgroup Sub, and pc-25 is left out with Other.
TEST_F(AccessCheckerTargetsTest, WalksTheStoredTree)
{
    // Unlike the targets checker, this object is bound to one user when it is built.
    const web::AccessChecker checker(provider, *manager, analyst);
    std::set<int> computers;
    for (const auto& node : checker.getAccessibleGroups(manager->getRoot(), web::group_rights::ruleTargets(),
                                                        web::AccessChecker::Collect::SubtreeComputers))
        computers.insert(node->getId());
    EXPECT_EQ(computers, (std::set<int>{21, 23}));
    // Computer 23 lies in Sub, which is visible and covered by the visibility right; computer 25
    // lies in Other, which is neither.
    EXPECT_TRUE(checker.canAccessObject(manager->findById(23)));
    EXPECT_FALSE(checker.canAccessObject(manager->findById(25)));
    // The rule right covers Granted and Sub, so group 24 fails here and group 20 passes below.
    EXPECT_FALSE(checker.hasAllRightsOnGroup(24, std::vector{web::group_rights::ruleTargets()}));
    EXPECT_TRUE(checker.canAccessGroupById(web::group_rights::ruleTargets(), 20));
}

}  // namespace
