/*
 * Checks that a computer found by its id leads upwards through parent links to its groups, and
 * that an unknown id gives null.
 */
#include <gtest/gtest.h>

#include "GroupsTestSupport.h"
#include "support/RecordingReporter.h"
#include "tasks/groups/ComputerGroupsLookup.h"
#include "tasks/groups/ListGroupsManager.h"

namespace
{

TEST(ComputerGroupsLookup, AComputersGroupsNearestFirst)
{
    vqtest::RecordingReporter log;
    groups::GroupsCache cache;
    const auto company = groupstest::uuid("bc000000-0000-0000-0000-000000000001");
    const auto site = groupstest::uuid("bc000000-0000-0000-0000-000000000002");
    const auto pc = groupstest::uuid("ac000000-0000-0000-0000-000000000001");
    // Site names Company as its parent and Company names none, so Company is placed under the root
    // All, which the manager adds by itself.
    groups::ListGroupsManager manager(log, {{u"Company", company, {}, 7, {}}, {u"Site", site, company, 6, {}}},
                                      {{u"PC", pc, site}}, &cache);
    groups::ComputerGroupsLookup lookup(manager);

    const auto computer = lookup.findComputer(cache.findByUuid(pc)->getId());
    ASSERT_TRUE(computer);
    std::vector<std::u16string> names;
    // The walk ends at the root, whose parent is null, so the nearest group comes first.
    for (auto group = computer->parent; group; group = group->parent)
        names.push_back(group->name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Site", u"Company", u"All"}));
    EXPECT_EQ(lookup.findComputer(4242), nullptr);
    EXPECT_FALSE(lookup.getComputerTags(cache.findByUuid(pc)->getId())) << "nothing is stored in memory";
}

}  // namespace
