#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "GroupsTestSupport.h"

namespace
{

using groups::INodePtr;
using groupstest::key;
using groupstest::TreeBuilder;

constexpr const char* kU = "aaaaaaaa-0000-0000-0000-000000000001";
constexpr const char* kV = "bbbbbbbb-0000-0000-0000-000000000002";

TEST(GroupsCache, FindByKeyPrefersTheUuidThenANameWithoutUuid)
{
    TreeBuilder t;
    auto withoutUuid = t.machine(u"pc1");
    auto withV = t.machine(u"PC2", nullptr, kV);

    // U is not cached: the name decides, ignoring case, among nodes without UUID.
    EXPECT_EQ(t.cache.findByKey(key(u"PC1", kU)), withoutUuid);
    EXPECT_EQ(t.cache.findByKey(key(u"PC1")), withoutUuid);
    // The only PC2 has another UUID: nothing, with or without a UUID in the key.
    EXPECT_EQ(t.cache.findByKey(key(u"PC2", kU)), nullptr);
    EXPECT_EQ(t.cache.findByKey(key(u"pc2")), nullptr);
    EXPECT_EQ(t.cache.findByKey(key(u"whatever", kV)), withV);
    EXPECT_EQ(t.cache.findByUuid(boost::uuids::uuid{}), nullptr);
}

TEST(GroupsCache, TheFirstNodeKeepsAUuidAndNamesCollectAll)
{
    TreeBuilder t;
    auto first = t.machine(u"Twin", nullptr, kU);
    auto second = t.machine(u"TWIN", nullptr, kU);
    EXPECT_EQ(t.cache.findByUuid(groupstest::uuid(kU)), first);
    EXPECT_EQ(t.cache.findAllByName(u"twin"), (std::vector<INodePtr>{first, second}));
    EXPECT_EQ(t.cache.findById(second->getId()), second);
}

TEST(GroupsCache, RemovingANodeLeavesItsNamesakes)
{
    TreeBuilder t;
    auto root = t.group(u"All");
    auto a = t.machine(u"Same", root);
    auto b = t.machine(u"same", root);
    t.cache.removeNode(a);
    EXPECT_EQ(t.cache.findAllByName(u"SAME"), std::vector<INodePtr>{b});
    EXPECT_EQ(t.cache.findById(a->getId()), nullptr);
    EXPECT_EQ(t.cache.findById(b->getId()), b);
    // Links are not the cache's removal's business.
    EXPECT_EQ(a->getParent(), root);
}

TEST(GroupsCache, LinksWorkOnTheCachedNodeOfTheSameId)
{
    TreeBuilder t;
    auto root = t.group(u"All");
    auto g = t.group(u"G", root);
    auto pc = t.machine(u"PC", g);

    t.cache.setParent(nullptr, g);
    EXPECT_EQ(g->getParent(), nullptr);
    EXPECT_EQ(pc->getParent(), g);
    EXPECT_TRUE(root->getChildren().empty());

    // A stand-in object carrying the id is enough.
    auto standIn = std::make_shared<groups::Node>(key(u"other"), true, g->getId(), 0, da::NodeUuid());
    t.cache.setParent(root, standIn);
    EXPECT_EQ(g->getParent(), root);
    EXPECT_EQ(root->getChildren().size(), 1u);

    // An uncached parent leaves the node detached.
    auto uncached = std::make_shared<groups::Node>(key(u"ghost"), true, 999, 0, da::NodeUuid());
    t.cache.setParent(uncached, pc);
    EXPECT_EQ(pc->getParent(), nullptr);
    EXPECT_TRUE(g->getChildren().empty());
}

TEST(GroupsCache, GivingANodeAUuidKeepsItsPlace)
{
    TreeBuilder t;
    auto root = t.group(u"All");
    auto g = t.group(u"G", root);
    auto pc = t.machine(u"pc", g);
    auto child = t.machine(u"inner", nullptr);
    t.cache.setParent(pc, child);

    auto result = t.cache.setKey(pc, key(u"PC", kU));
    EXPECT_EQ(result, pc);
    EXPECT_EQ(t.cache.findByUuid(groupstest::uuid(kU)), pc);
    EXPECT_EQ(t.cache.findAllByName(u"pc"), std::vector<INodePtr>{pc});
    EXPECT_EQ(pc->getId(), 3);
    EXPECT_EQ(pc->getParent(), g);
    EXPECT_EQ(pc->getChildren().size(), 1u);
    // Unknown ids change nothing.
    auto stranger = std::make_shared<groups::Node>(key(u"x"), false, 12345, 0, da::NodeUuid());
    EXPECT_EQ(t.cache.setKey(stranger, key(u"y")), stranger);
    EXPECT_EQ(stranger->getKey().name, u"x");
}

TEST(GroupsCache, CompanyGroupsAreIndexedByTenant)
{
    const da::NodeUuid tenantA = groupstest::tenant("cccccccc-0000-0000-0000-000000000003");
    const da::NodeUuid tenantB = groupstest::tenant("dddddddd-0000-0000-0000-000000000004");
    TreeBuilder t;
    auto root = t.group(u"All");
    auto company = t.group(u"Company", root, 7, tenantA);
    EXPECT_EQ(t.cache.findCompanyGroupByTenant(tenantA), company);

    // A group moved under the company registers the company again (its own tenant walk ends there).
    auto site = t.group(u"Site", nullptr, 6, tenantA);
    EXPECT_EQ(t.cache.findCompanyGroupByTenant(tenantA), site);
    t.cache.setParent(company, site);
    EXPECT_EQ(t.cache.findCompanyGroupByTenant(tenantA), company);

    // Another tenant moves the registration.
    t.cache.setTenantUuid(company, tenantB);
    EXPECT_EQ(t.cache.findCompanyGroupByTenant(tenantB), company);
    t.cache.removeNode(company);
    EXPECT_EQ(t.cache.findCompanyGroupByTenant(tenantB), nullptr);

    t.cache.setLocationType(site, 4);
    EXPECT_EQ(site->getLocationType(), 4);
}

TEST(GroupsCache, NamedNodeWithUuidIsMatchedExactly)
{
    TreeBuilder t;
    t.machine(u"pc1", nullptr, kU);
    t.machine(u"PC2");
    EXPECT_TRUE(t.cache.hasNodeWithUuidNamed(u"pc1"));
    EXPECT_FALSE(t.cache.hasNodeWithUuidNamed(u"PC1"));
    EXPECT_FALSE(t.cache.hasNodeWithUuidNamed(u"PC2"));
    EXPECT_FALSE(t.cache.hasNodeWithUuidNamed(u"pc"));
    EXPECT_TRUE(t.cache.isReady());
}

TEST(GroupsCache, NodesNotInTheSetAreUnindexed)
{
    TreeBuilder t;
    auto a = t.group(u"A");
    auto b = t.machine(u"B", a, kU);
    EXPECT_FALSE(t.cache.removeNodesNotIn({a->getId(), b->getId(), 77}));
    EXPECT_EQ(t.cache.findById(b->getId()), b);
    EXPECT_TRUE(t.cache.removeNodesNotIn({a->getId()}));
    EXPECT_EQ(t.cache.findById(b->getId()), nullptr);
    EXPECT_EQ(t.cache.findByUuid(groupstest::uuid(kU)), nullptr);
    EXPECT_TRUE(t.cache.findAllByName(u"b").empty());
    EXPECT_EQ(t.cache.findById(a->getId()), a);
}

TEST(GroupsCache, TheNamesOfNodesWithUuidFollowRenamesUuidsAndRemovals)
{
    constexpr const char* kW = "eeeeeeee-0000-0000-0000-000000000005";
    TreeBuilder t;
    auto root = t.group(u"All");
    auto pc = t.machine(u"pc1", root, kU);
    auto twin = t.machine(u"pc1", root, kV);
    // Same UUID as pc: the first node keeps it, so this one names nothing taken.
    auto shadow = t.machine(u"shadow", root, kU);
    auto plain = t.machine(u"plain", root);
    EXPECT_FALSE(t.cache.hasNodeWithUuidNamed(u"shadow"));

    t.cache.setKey(pc, key(u"pc1-renamed", kU));
    EXPECT_TRUE(t.cache.hasNodeWithUuidNamed(u"pc1")) << "the twin still carries the name";
    EXPECT_TRUE(t.cache.hasNodeWithUuidNamed(u"pc1-renamed"));
    t.cache.removeNode(twin);
    EXPECT_FALSE(t.cache.hasNodeWithUuidNamed(u"pc1"));

    // Giving a UUID to a node without one names its name taken; moving it changes nothing.
    t.cache.setKey(plain, key(u"plain", kW));
    EXPECT_TRUE(t.cache.hasNodeWithUuidNamed(u"plain"));
    auto group = t.group(u"G", root);
    t.cache.setParent(group, plain);
    EXPECT_TRUE(t.cache.hasNodeWithUuidNamed(u"plain"));

    // Removing a node twice, or a stand-in with its id, leaves the others' names alone.
    t.cache.removeNode(twin);
    t.cache.removeNode(std::make_shared<groups::Node>(key(u"plain", kW), false, plain->getId(), 0, da::NodeUuid()));
    EXPECT_TRUE(t.cache.hasNodeWithUuidNamed(u"plain"));

    // Once pc is gone its UUID is nobody's: the shadow was never filed under it.
    t.cache.removeNode(pc);
    EXPECT_FALSE(t.cache.hasNodeWithUuidNamed(u"pc1-renamed"));
    EXPECT_FALSE(t.cache.hasNodeWithUuidNamed(u"shadow"));
    EXPECT_EQ(t.cache.findByUuid(groupstest::uuid(kU)), nullptr);

    EXPECT_TRUE(t.cache.removeNodesNotIn({root->getId(), group->getId()}));
    EXPECT_FALSE(t.cache.hasNodeWithUuidNamed(u"plain"));
}

// Random additions, re-keys and removals: the answer always equals a look at every node filed by UUID.
TEST(GroupsCache, TheNameOfANodeWithUuidAgreesWithAScanOfTheNodes)
{
    const std::vector<std::u16string> names = {u"a", u"A", u"b", u"c"};
    const std::vector<const char*> uuids = {nullptr, kU, kV, "eeeeeeee-0000-0000-0000-000000000005"};
    TreeBuilder t;
    std::vector<INodePtr> made;
    std::mt19937 random(53);
    for (int step = 0; step < 2000; ++step)
    {
        const auto pick = [&](std::size_t size) { return static_cast<std::size_t>(random() % size); };
        const int operation = static_cast<int>(random() % 4);
        if (operation == 0 || made.empty())
            made.push_back(t.machine(names[pick(names.size())], nullptr, uuids[pick(uuids.size())]));
        else if (operation == 1)
            t.cache.setKey(made[pick(made.size())], key(names[pick(names.size())], uuids[pick(uuids.size())]));
        else if (operation == 2)
            t.cache.removeNode(made[pick(made.size())]);
        else if (step % 50 == 0)
        {
            std::set<int> kept;
            for (const INodePtr& node : made)
                if (random() % 2 == 0)
                    kept.insert(node->getId());
            t.cache.removeNodesNotIn(kept);
        }
        for (const std::u16string& name : names)
        {
            bool expected = false;
            for (const INodePtr& node : made)
            {
                const da::NodeInfo k = node->getKey();
                expected = expected || (!k.uuid.is_nil() && t.cache.findByUuid(k.uuid) == node && k.name == name);
            }
            ASSERT_EQ(t.cache.hasNodeWithUuidNamed(name), expected) << "step " << step;
        }
    }
}

}  // namespace
