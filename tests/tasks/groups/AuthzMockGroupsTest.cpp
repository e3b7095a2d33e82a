/*
 * Builds a groups tree and an authorization provider from one INI file and checks that the rights
 * of the INI users follow that tree. The configuration is read first, the volatile groups manager
 * turns its group sections into nodes, and the provider then resolves each user's group against
 * that manager. Two users with different roles and groups show how far a right reaches and where
 * it ends.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "GroupsTestSupport.h"
#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tasks/groups/VolatileGroupsManager.h"
#include "tests/support/RealTime.h"
#include "web/auth/AccessRights.h"
#include "web/auth/IniFileAuthorizationProvider.h"

namespace
{

using taliso::AccessRight;
using taliso::AccessType;
using UserUuid = web::AuthorizationProvider::UserUuid;

// The INI users and their rights over the groups tree that the same INI file describes (MockGroups), as a
// server without the management console runs them.
TEST(AuthzMockGroups, IniRightsHoldOnTheGroupsOfTheMockTree)
{
    vqtest::TempDir dir("vq-authz-groups");
    vqtest::RecordingReporter reporter;
    // A section [Group-N] lists the children of the entry numbered N, so Finance and Plant lie
    // under All, and Payroll and FIN-PC under Finance. A user line ends with the role and the name
    // of the group the rights apply to.
    std::ofstream(dir / "VqServer.ini") << "[MockGroups]\n"
                                           "1=All:00000000-0000-0000-7001-000000000001,1,0\n"
                                           "[Group-1]\n"
                                           "2=Finance:f1000000-0000-0000-0000-000000000002,1,7\n"
                                           "3=Plant:f1000000-0000-0000-0000-000000000003,1,7\n"
                                           "[Group-2]\n"
                                           "4=Payroll:f1000000-0000-0000-0000-000000000004,1,0\n"
                                           "5=FIN-PC:f1000000-0000-0000-0000-000000000005,0,0\n"
                                           "[MockUsers]\n"
                                           "fiona=pw,f0000000-0000-0000-0000-000000000001,regular,finance\n"
                                           "paul=pw,f0000000-0000-0000-0000-000000000002,admin,Plant\n";
    utils::ConfigurationManager configuration(reporter, dir / "VqServer.ini",
                                              utils::ConfigurationManager::Role::Server);
    // The cache is handed over by address and has to outlive the tree.
    groups::GroupsCache cache;
    auto tree = groups::makeVolatileGroupsManager(reporter, &configuration, &cache);
    // The user line for fiona spells the group as finance while the tree has Finance, so her
    // rights depend on this lookup ignoring case.
    ASSERT_EQ(tree->findNodesByName(u"FINANCE").size(), 1u) << "names are found ignoring case";
    EXPECT_TRUE(tree->findNodesByName(u"Nowhere").empty());

    auto provider = web::createIniFileAuthorizationProvider(reporter, configuration, *tree, vqtest::realTime());
    const UserUuid fiona(groupstest::uuid("f0000000-0000-0000-0000-000000000001"));
    const UserUuid paul(groupstest::uuid("f0000000-0000-0000-0000-000000000002"));
    const auto finance = groupstest::uuid("f1000000-0000-0000-0000-000000000002");
    const auto plant = groupstest::uuid("f1000000-0000-0000-0000-000000000003");
    const auto payroll = groupstest::uuid("f1000000-0000-0000-0000-000000000004");
    const auto financePc = groupstest::uuid("f1000000-0000-0000-0000-000000000005");

    const std::vector<AccessRight> rules{{web::rights::createManageRules, AccessType::Write}};
    // Payroll is a subgroup of Finance, so the right given on Finance reaches down to it, but not
    // across to its sibling Plant.
    EXPECT_TRUE(provider->hasRightsInGroup(fiona, rules, payroll));
    EXPECT_FALSE(provider->hasRightsInGroup(fiona, rules, plant));
    EXPECT_TRUE(provider->isDeviceVisible(fiona, financePc));
    EXPECT_FALSE(provider->isGroupVisible(fiona, plant));
    // The home group is the group named in the user line, not the root and not a subgroup.
    EXPECT_EQ(provider->getHomeGroup(fiona, {web::rights::groupsAndComputers, AccessType::Read}), finance);

    const std::vector<AccessRight> isolate{{web::consoleRightId(0x7004, 0x2043), AccessType::Write}};
    // The admin role is bound to the user's group as well: paul holds this right on Plant but not
    // on Finance.
    EXPECT_TRUE(provider->hasRightsInGroup(paul, isolate, plant));
    EXPECT_FALSE(provider->hasRightsInGroup(paul, isolate, finance));
    // No group is named in this call, so the regular role is refused the right as such.
    EXPECT_FALSE(provider->authorize(fiona, "t", isolate));
}

}  // namespace
