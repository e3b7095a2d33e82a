#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "GroupsTestSupport.h"
#include "common/config/ConfigurationManager.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tasks/groups/GroupsTree.h"
#include "tasks/groups/ListGroupsManager.h"
#include "tasks/groups/VolatileGroupsManager.h"

namespace
{

using groups::INodePtr;
using groupstest::uuid;

constexpr const char* kRootText = "00000000-0000-0000-7001-000000000001";

std::u16string listParentOf(const INodePtr& node)
{
    const INodePtr parent = node->getParent();
    return parent ? parent->getKey().name : u"(none)";
}

TEST(ListGroupsManager, BuildsTheConsolesTreeUnderARootNamedAll)
{
    vqtest::RecordingReporter log;
    groups::GroupsCache cache;
    const auto tenantUuid = groupstest::tenant("e1000000-0000-0000-0000-000000000001");
    groups::ListGroupsManager manager(
        log,
        {
            {u"Everything", uuid(kRootText), {}, 1, tenantUuid},
            {u"", {}, {}, 7, {}},
            {u"Nameless UUID-less group gone, this one stays", {}, {}, 6, {}},
            {u"Sales", uuid("b1000000-0000-0000-0000-000000000001"), {}, 7, {}},
        },
        {
            {u"PC-1", uuid("a1000000-0000-0000-0000-000000000001"), uuid("b1000000-0000-0000-0000-000000000001")},
            {u"PC-2", uuid("a1000000-0000-0000-0000-000000000002"), uuid("ffffffff-0000-0000-0000-000000000000")},
            {u"", {}, uuid("b1000000-0000-0000-0000-000000000001")},
        },
        &cache);
    const INodePtr root = manager.getRoot();
    EXPECT_EQ(root->getKey(), groups::rootKey());
    EXPECT_EQ(root->getKey().name, u"All");
    EXPECT_EQ(root->getLocationType(), 1);
    EXPECT_EQ(root->getTenantUuid(), tenantUuid);
    EXPECT_EQ(root->getId(), 0) << "in-memory ids start at 0";
    EXPECT_EQ(listParentOf(cache.findAllByName(u"Nameless UUID-less group gone, this one stays").at(0)), u"All");
    EXPECT_EQ(listParentOf(cache.findByUuid(uuid("a1000000-0000-0000-0000-000000000001"))), u"Sales");
    EXPECT_EQ(listParentOf(cache.findByUuid(uuid("a1000000-0000-0000-0000-000000000002"))), u"All");
    EXPECT_TRUE(cache.findAllByName(u"").empty()) << "entries without name and UUID are skipped";
    EXPECT_EQ(manager.getVersionTag(), 5u);
}

TEST(ListGroupsManager, ListsWithoutARootGetOneAndCirclesAreBroken)
{
    vqtest::RecordingReporter log;
    groups::GroupsCache cache;
    const auto a = uuid("b2000000-0000-0000-0000-000000000001");
    const auto b = uuid("b2000000-0000-0000-0000-000000000002");
    groups::ListGroupsManager manager(
        log,
        {{u"A", a, b, 0, {}},
         {u"B", b, a, 0, {}},
         {u"Self", uuid("b2000000-0000-0000-0000-000000000003"), uuid("b2000000-0000-0000-0000-000000000003"), 0, {}}},
        {}, &cache);
    EXPECT_EQ(manager.getRoot()->getKey(), groups::rootKey());
    // Every group still hangs from the root.
    for (const char16_t* name : {u"A", u"B", u"Self"})
    {
        std::size_t depth = 0;
        INodePtr top;
        groups::forEachAncestorOrSelf(cache.findAllByName(name).at(0), [&](const INodePtr& n) {
            ++depth;
            top = n;
        });
        EXPECT_EQ(top, manager.getRoot());
        EXPECT_LE(depth, 3u);
    }
}

class VolatileGroupsManagerTest : public ::testing::Test
{
protected:
    std::unique_ptr<groups::VolatileGroupsManager> build(const std::string& ini)
    {
        std::ofstream(dir.path() / "VqServer.ini") << ini;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
        return groups::makeVolatileGroupsManager(log, configuration.get(), cache.get());
    }

    std::string failure(const std::string& ini)
    {
        try
        {
            build(ini);
        }
        catch (const std::runtime_error& e)
        {
            return e.what();
        }
        return "(no error)";
    }

    vqtest::TempDir dir{"vq-groups"};
    vqtest::RecordingReporter log;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<groups::GroupsCache> cache = std::make_unique<groups::GroupsCache>();
};

TEST_F(VolatileGroupsManagerTest, BuildsTheTreeOfTheMockGroupsSections)
{
    auto manager = build("[MockGroups]\n"
                         "1=All:00000000-0000-0000-7001-000000000001,1,0\n"
                         "[Group-1]\n"
                         "5=Accounting:b3000000-0000-0000-0000-000000000005, 1, 7\n"
                         "9=PC-0:a3000000-0000-0000-0000-000000000009,0,0\n"
                         "[Group-5]\n"
                         "7=PC-1:a3000000-0000-0000-0000-000000000007,0,0\n"
                         "[Group-9]\n"
                         "1=not read:for a computer,x,y\n");
    const INodePtr root = manager->getRoot();
    EXPECT_EQ(root->getKey(), groups::rootKey());
    EXPECT_EQ(root->getId(), 1) << "in-memory ids start at 1";
    const INodePtr accounting = cache->findByUuid(uuid("b3000000-0000-0000-0000-000000000005"));
    ASSERT_TRUE(accounting);
    EXPECT_TRUE(accounting->isGroup());
    EXPECT_EQ(accounting->getLocationType(), 7);
    EXPECT_EQ(accounting->getParent(), root);
    const INodePtr pc0 = cache->findByUuid(uuid("a3000000-0000-0000-0000-000000000009"));
    ASSERT_TRUE(pc0);
    EXPECT_FALSE(pc0->isGroup());
    EXPECT_EQ(pc0->getParent(), root);
    EXPECT_EQ(listParentOf(cache->findByUuid(uuid("a3000000-0000-0000-0000-000000000007"))), u"Accounting");
    EXPECT_EQ(manager->getVersionTag(), 4u);
}

TEST_F(VolatileGroupsManagerTest, WithoutEntriesOnlyTheRootIsThere)
{
    auto manager = build("[Server]\nX=1\n");
    EXPECT_EQ(manager->getRoot()->getKey(), groups::rootKey());
    EXPECT_TRUE(manager->getRoot()->getChildren().empty());
    EXPECT_EQ(manager->getVersionTag(), 1u);
}

TEST_F(VolatileGroupsManagerTest, MalformedEntriesEndTheBuildWithTheirMessage)
{
    struct Case
    {
        const char* ini;
        const char* message;
    };
    const Case cases[] = {
        {"[MockGroups]\n1=PC-1,0,0\n", "Wrong machine name syntax"},
        {"[MockGroups]\n1=PC-1:not-a-uuid,0,0\n", "Wrong machine name syntax"},
        {"[MockGroups]\n1=:a4000000-0000-0000-0000-000000000001,0,0\n", "Wrong machine name syntax"},
        {"[MockGroups]\n1=PC:a4000000-0000-0000-0000-000000000001,0,0\n2=pc:a4000000-0000-0000-0000-000000000001,0,0\n",
         "Group pc:a4000000-0000-0000-0000-000000000001 already exist"},
        {"[MockGroups]\nabc=PC:a4000000-0000-0000-0000-000000000001,0,0\n", "invalid stoi argument"},
        {"[MockGroups]\n1=PC:a4000000-0000-0000-0000-000000000001,zero,0\n", "invalid stoi argument"},
        {"[MockGroups]\n99999999999=PC:a4000000-0000-0000-0000-000000000001,0,0\n", "stoi argument out of range"},
        {"[MockGroups]\n1=PC:a4000000-0000-0000-0000-000000000001,0\n",
         "MockGroups: the entry 1 needs a key, a kind and a location type"},
        {"[MockGroups]\n1=G:b4000000-0000-0000-0000-000000000001,1,0\n[Group-1]\n1=H:b4000000-0000-0000-0000-"
         "000000000002,1,0\n",
         "MockGroups: section Group-1 is listed inside itself"},
    };
    for (const Case& c : cases)
    {
        cache = std::make_unique<groups::GroupsCache>();
        EXPECT_EQ(failure(c.ini), c.message) << c.ini;
    }
}

}  // namespace
