#include <gtest/gtest.h>

#include <set>

#include "GroupsTestSupport.h"
#include "support/RecordingReporter.h"
#include "tasks/groups/GroupsTree.h"
#include "tasks/groups/ListGroupsManager.h"
#include "tasks/groups/Node.h"

namespace
{

using groups::INodePtr;
using groupstest::tenant;
using groupstest::TreeBuilder;

const da::NodeUuid kTenantT = tenant("11111111-0000-0000-0000-000000000001");
const da::NodeUuid kTenantOther = tenant("22222222-0000-0000-0000-000000000002");

TEST(Node, BuiltInKeysCarryTheirFixedUuids)
{
    EXPECT_EQ(groups::rootKey().toUtf8String(), "All:00000000-0000-0000-7001-000000000001");
    EXPECT_EQ(groups::unmanagedKey().toUtf8String(), "Unmanaged:0ca0614c-f6d2-4948-b79c-597f9d8e4549");
    EXPECT_EQ(groups::lostAndFoundKey().toUtf8String(), "Lost & Found:00000000-0000-0000-7001-000000000002");
    EXPECT_EQ(groups::rootKey().uuid, da::rootGroupUuid);
}

TEST(Node, CompanyGroupFollowsTenantsAndCompanyLocations)
{
    TreeBuilder t;
    auto root = t.group(u"All");
    // Outside tenants: the nearest company location upwards.
    auto company = t.group(u"Company", root, 3);
    auto customer = t.group(u"Customer", company, 4);
    auto site = t.group(u"Site", customer, 6);
    auto pc = t.machine(u"PC", site);
    // Inside a tenant: the topmost group of that tenant.
    auto other = t.group(u"Other tenant", root, 7, kTenantOther);
    auto top = t.group(u"Tenant top", other, 6, kTenantT);
    auto inner = t.group(u"Tenant inner", top, 6, kTenantT);
    auto alone = t.group(u"Alone", root, 0, kTenantT);
    auto orphan = t.machine(u"Orphan");

    struct Case
    {
        const char* what;
        INodePtr node;
        INodePtr expected;
    };
    const Case cases[] = {
        {"nil tenant under types 4 then 3 gives the type 4 group", site, customer},
        {"a computer starts at its group", pc, customer},
        {"a company location is its own company group", company, company},
        {"tenant group under the same tenant under another gives the middle one", inner, top},
        {"a tenant shared by no ancestor gives the group itself", alone, alone},
        {"no company location at all", root, nullptr},
        {"a computer without a parent has none", orphan, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.node->getCompanyGroup(), c.expected) << c.what;
}

TEST(Node, ChildrenAreUniqueByKeyAndRemovedByIdentity)
{
    TreeBuilder t;
    auto root = t.group(u"All");
    auto a = t.machine(u"A", root);
    auto stranger = t.machine(u"Stranger");
    auto& rootNode = static_cast<groups::Node&>(*root);

    rootNode.addChild(a);
    EXPECT_EQ(root->getChildren().size(), 1u);

    // Another object with an equal key (names ignore case) does not enter beside it.
    auto twin = t.machine(u"a");
    rootNode.addChild(twin);
    ASSERT_EQ(root->getChildren().size(), 1u);
    EXPECT_EQ(root->getChildren().begin()->second, a);

    root->removeChild(stranger);
    EXPECT_EQ(root->getChildren().size(), 1u);
    root->removeChild(twin);
    EXPECT_EQ(root->getChildren().size(), 1u);
    root->removeChild(a);
    EXPECT_TRUE(root->getChildren().empty());
}

TEST(Node, TreeWalks)
{
    TreeBuilder t;
    auto root = t.group(u"All");
    auto g1 = t.group(u"G1", root);
    auto g2 = t.group(u"G2", g1);
    auto pc1 = t.machine(u"PC1", g1);
    auto pc2 = t.machine(u"PC2", g2);

    std::vector<INodePtr> visited;
    groups::forEachAncestorOrSelf(root, [&](const INodePtr& n) { visited.push_back(n); });
    EXPECT_EQ(visited, std::vector<INodePtr>{root});
    visited.clear();
    groups::forEachAncestorOrSelf(pc2, [&](const INodePtr& n) { visited.push_back(n); });
    EXPECT_EQ(visited, (std::vector<INodePtr>{pc2, g2, g1, root}));

    EXPECT_TRUE(groups::collectSubtree(pc1, false).empty());
    EXPECT_EQ(groups::collectSubtree(pc1, true), std::vector<INodePtr>{pc1});
    EXPECT_EQ(groups::collectSubtree(g1, false), (std::vector<INodePtr>{g1, g2}));
    const auto all = groups::collectSubtree(root, true);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all.front(), root);
    // Pre-order: every node comes after its parent.
    for (std::size_t i = 1; i < all.size(); ++i)
    {
        const auto parentAt = std::find(all.begin(), all.end(), all[i]->getParent());
        EXPECT_LT(parentAt - all.begin(), static_cast<std::ptrdiff_t>(i));
    }
}

TEST(Node, NearestGroupOrRootFallsBackToTheManagersRoot)
{
    vqtest::RecordingReporter log;
    groups::GroupsCache cache;
    groups::ListGroupsManager manager(
        log, {{u"Company", groupstest::uuid("33333333-0000-0000-0000-000000000003"), {}, 7, {}}},
        {{u"PC1", groupstest::uuid("44444444-0000-0000-0000-000000000004"), {}},
         {u"PC2", groupstest::uuid("55555555-0000-0000-0000-000000000005"),
          groupstest::uuid("33333333-0000-0000-0000-000000000003")}},
        &cache);
    auto pc1 = cache.findByUuid(groupstest::uuid("44444444-0000-0000-0000-000000000004"));
    auto pc2 = cache.findByUuid(groupstest::uuid("55555555-0000-0000-0000-000000000005"));
    EXPECT_EQ(groups::nearestGroupOrRoot(manager, pc1), manager.getRoot());
    EXPECT_EQ(groups::nearestGroupOrRoot(manager, pc2)->getKey().name, u"Company");
}

TEST(Node, ReKeyedChildMovesOutOfItsOldParent)
{
    TreeBuilder t;
    auto root = t.group(u"All");
    auto a = t.group(u"A", root);
    auto b = t.group(u"B", root);
    auto pc = t.machine(u"pc", a);
    const utils::MachineKey& heldName = pc->name();

    // The key (and so its hash) changes while the computer sits in A; moving it must still leave A.
    t.cache.setKey(pc, groupstest::key(u"PC", "66666666-0000-0000-0000-000000000006"));
    t.cache.setParent(b, pc);
    EXPECT_TRUE(a->getChildren().empty());
    ASSERT_EQ(b->getChildren().size(), 1u);
    EXPECT_EQ(b->getChildren().count(pc->getKeyHash()), 1u);
    // A name handed out before the re-key stays readable.
    EXPECT_EQ(heldName.name, u"pc");
    EXPECT_EQ(pc->name().name, u"PC");
}

TEST(Node, ALinkThatWouldCloseACircleIsRefused)
{
    TreeBuilder t;
    auto root = t.group(u"All");
    auto a = t.group(u"A", root);
    auto b = t.group(u"B", a);

    t.cache.setParent(b, a);
    EXPECT_EQ(a->getParent(), root);
    t.cache.setParent(a, a);
    EXPECT_EQ(a->getParent(), root);
    EXPECT_EQ(b->getParent(), a);
    std::size_t depth = 0;
    groups::forEachAncestorOrSelf(b, [&](const INodePtr&) { ++depth; });
    EXPECT_EQ(depth, 3u);
}

}  // namespace
