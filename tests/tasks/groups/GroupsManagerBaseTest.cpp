#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <stdexcept>

#include "GroupsTestSupport.h"
#include "support/RecordingReporter.h"
#include "tasks/groups/ListGroupsManager.h"

namespace
{

using groups::INodePtr;
using groupstest::key;
using groupstest::uuid;

constexpr const char* kCompany = "c0000000-0000-0000-0000-000000000001";
constexpr const char* kSite = "c0000000-0000-0000-0000-000000000002";
constexpr const char* kInner = "c0000000-0000-0000-0000-000000000003";
constexpr const char* kPcA = "a0000000-0000-0000-0000-000000000001";
constexpr const char* kPcB = "a0000000-0000-0000-0000-000000000002";
constexpr const char* kPcC = "a0000000-0000-0000-0000-000000000003";
constexpr const char* kTenantOne = "e0000000-0000-0000-0000-000000000001";
constexpr const char* kTenantTwo = "e0000000-0000-0000-0000-000000000002";

// An in-memory manager that records what the merge asks of the persistence hooks.
class RecordingManager : public groups::ListGroupsManager
{
public:
    using groups::ListGroupsManager::ListGroupsManager;

    bool isRemovableMachine(const INodePtr& node) override { return removable.count(node->getKey().name) != 0; }
    void markRemoved(const INodePtr& node) override { marked.push_back(node->getKey().name); }
    INodePtr setKey(const INodePtr& node, const da::NodeInfo& newKey) override
    {
        ++keyChanges;
        return groups::ListGroupsManager::setKey(node, newKey);
    }
    void setLocationType(const INodePtr& node, int locationType) override
    {
        ++typeChanges;
        groups::ListGroupsManager::setLocationType(node, locationType);
    }
    void setTenantUuid(const INodePtr& node, const da::NodeUuid& tenantUuid) override
    {
        ++tenantChanges;
        groups::ListGroupsManager::setTenantUuid(node, tenantUuid);
    }
    void removeNode(const INodePtr& node) override
    {
        removed.push_back(node->getKey().name);
        groups::ListGroupsManager::removeNode(node);
    }

    std::set<std::u16string> removable;
    std::vector<std::u16string> marked;
    std::vector<std::u16string> removed;
    int keyChanges = 0;
    int typeChanges = 0;
    int tenantChanges = 0;
};

std::vector<groups::ConsoleGroupEntry> consoleGroups()
{
    return {
        {u"Company", uuid(kCompany), {}, 7, groupstest::tenant(kTenantOne)},
        {u"Site", uuid(kSite), uuid(kCompany), 6, groupstest::tenant(kTenantOne)},
        {u"Inner", uuid(kInner), uuid(kSite), 6, {}},
    };
}

std::vector<groups::ConsoleMachineEntry> consoleMachines()
{
    return {
        {u"PC-A", uuid(kPcA), uuid(kSite)},
        {u"PC-B", uuid(kPcB), uuid(kCompany)},
        {u"PC-C", uuid(kPcC), uuid(kInner)},
    };
}

std::u16string parentName(const INodePtr& node)
{
    const INodePtr parent = node->getParent();
    return parent ? parent->getKey().name : u"(none)";
}

class GroupsManagerBaseTest : public ::testing::Test
{
protected:
    vqtest::RecordingReporter log;
    groups::GroupsCache cache;
    RecordingManager manager{log, consoleGroups(), consoleMachines(), &cache};

    INodePtr node(const char* uuidText) { return cache.findByUuid(uuid(uuidText)); }
};

TEST_F(GroupsManagerBaseTest, UnknownComputersGoToUnmanagedCountingEveryCreatedNode)
{
    const std::uint64_t start = manager.getVersionTag();
    auto first = manager.getOrCreateMachine(key(u"New1", "f0000000-0000-0000-0000-000000000001"),
                                            da::EClientConnectionInfo::StatusCheck);
    EXPECT_EQ(manager.getVersionTag(), start + 2);
    const INodePtr unmanaged = first->getParent();
    ASSERT_TRUE(unmanaged);
    EXPECT_EQ(unmanaged->getKey(), groups::unmanagedKey());
    EXPECT_EQ(unmanaged->getParent(), manager.getRoot());
    EXPECT_FALSE(first->isGroup());

    auto second = manager.getOrCreateMachine(key(u"New2"), da::EClientConnectionInfo::EventsUpload);
    EXPECT_EQ(manager.getVersionTag(), start + 3);
    EXPECT_EQ(second->getParent(), unmanaged);
    // Known keys create nothing.
    EXPECT_EQ(manager.getOrCreateMachine(key(u"new2"), da::EClientConnectionInfo::NotConnected), second);
    EXPECT_EQ(manager.getVersionTag(), start + 3);
    // The agents' channel gets the same nodes.
    EXPECT_EQ(manager.findOrAddMachine(key(u"NEW2"), groups::IMachineDirectory::agentPollKind), second);
    EXPECT_EQ(manager.findNode(second->getId()), second);
}

TEST_F(GroupsManagerBaseTest, AComputerFoundByNameTakesTheKeyItsAgentBrings)
{
    auto byName = manager.getOrCreateMachine(key(u"pc1"), da::EClientConnectionInfo::NotConnected);
    const std::uint64_t tag = manager.getVersionTag();

    auto respelled = manager.getOrCreateMachine(key(u"PC1"), da::EClientConnectionInfo::NotConnected);
    EXPECT_EQ(respelled, byName);
    EXPECT_EQ(respelled->getKey().name, u"PC1");
    EXPECT_TRUE(respelled->getKey().uuid.is_nil());

    auto withUuid = manager.getOrCreateMachine(key(u"PC1", "f0000000-0000-0000-0000-0000000000aa"),
                                               da::EClientConnectionInfo::NotConnected);
    EXPECT_EQ(withUuid, byName);
    EXPECT_EQ(withUuid->getKey().toUtf8String(), "PC1:f0000000-0000-0000-0000-0000000000aa");
    EXPECT_EQ(manager.getVersionTag(), tag);

    // Same name, other UUID: a second computer, and the log says so.
    auto other = manager.getOrCreateMachine(key(u"PC1", "f0000000-0000-0000-0000-0000000000bb"),
                                            da::EClientConnectionInfo::NotConnected);
    EXPECT_NE(other, byName);
    EXPECT_TRUE(log.contains("Duplicate machines name: PC1"));

    // A UUID once known is not replaced through a computer's registration, and an empty name changes nothing.
    auto again = manager.getOrCreateMachine(key(u"", "f0000000-0000-0000-0000-0000000000aa"),
                                            da::EClientConnectionInfo::NotConnected);
    EXPECT_EQ(again->getKey().toUtf8String(), "PC1:f0000000-0000-0000-0000-0000000000aa");
}

TEST_F(GroupsManagerBaseTest, MachinesByNameReturnsEveryNamesakeOrCreatesOne)
{
    manager.getOrCreateMachine(key(u"Twin", "f0000000-0000-0000-0000-000000000001"),
                               da::EClientConnectionInfo::NotConnected);
    manager.getOrCreateMachine(key(u"twin", "f0000000-0000-0000-0000-000000000002"),
                               da::EClientConnectionInfo::NotConnected);
    const std::uint64_t tag = manager.getVersionTag();
    EXPECT_EQ(manager.getOrCreateMachinesByName(u"TWIN").size(), 2u);
    EXPECT_EQ(manager.getVersionTag(), tag);

    const auto created = manager.getOrCreateMachinesByName(u"Lonely");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_FALSE(created[0]->isGroup());
    EXPECT_EQ(parentName(created[0]), u"Unmanaged");
    EXPECT_EQ(manager.getVersionTag(), tag + 1);
}

TEST_F(GroupsManagerBaseTest, MergingTheSameTreeChangesNothing)
{
    // An empty "Unmanaged" group exists only on this side.
    manager.getOrCreateMachine(key(u"Temp"), da::EClientConnectionInfo::NotConnected);
    manager.removeNode(cache.findAllByName(u"Temp").front());
    manager.removed.clear();
    const std::uint64_t tag = manager.getVersionTag();

    groups::GroupsCache incomingCache;
    groups::ListGroupsManager incoming(log, consoleGroups(), consoleMachines(), &incomingCache);
    manager.merge(incoming, true);

    EXPECT_EQ(manager.getVersionTag(), tag);
    EXPECT_EQ(manager.keyChanges, 0);
    EXPECT_EQ(manager.typeChanges, 0);
    EXPECT_EQ(manager.tenantChanges, 0);
    EXPECT_TRUE(manager.marked.empty());
    EXPECT_TRUE(manager.removed.empty());
    EXPECT_EQ(parentName(node(kPcA)), u"Site");
    EXPECT_EQ(parentName(node(kInner)), u"Site");
    EXPECT_EQ(parentName(node(kSite)), u"Company");
    EXPECT_EQ(parentName(cache.findByKey(groups::unmanagedKey())), u"All");
}

TEST_F(GroupsManagerBaseTest, MergeDetachesUnlistedGroupsAndParksOrRemovesUnlistedComputers)
{
    manager.removable = {u"PC-B"};
    groups::GroupsCache incomingCache;
    groups::ListGroupsManager incoming(log, {{u"Company", uuid(kCompany), {}, 7, groupstest::tenant(kTenantOne)}},
                                       {{u"PC-A", uuid(kPcA), uuid(kCompany)}}, &incomingCache);
    const INodePtr site = node(kSite);
    const INodePtr inner = node(kInner);
    manager.merge(incoming, false);

    EXPECT_EQ(parentName(node(kPcA)), u"Company");
    // Site is gone from the console: its children went to the root, then Inner (gone too) was detached.
    EXPECT_EQ(site->getParent(), nullptr);
    EXPECT_TRUE(site->getTenantUuid().is_nil());
    EXPECT_EQ(inner->getParent(), nullptr);
    EXPECT_EQ(cache.findById(site->getId()), site) << "a detached group stays known";
    // PC-B may be deleted; PC-C may not and waits in Unmanaged, reported as removed.
    EXPECT_EQ(manager.removed, std::vector<std::u16string>{u"PC-B"});
    EXPECT_EQ(node(kPcB), nullptr);
    EXPECT_EQ(manager.marked, std::vector<std::u16string>{u"PC-C"});
    EXPECT_EQ(parentName(node(kPcC)), u"Unmanaged");
}

TEST_F(GroupsManagerBaseTest, ComputerNamesFollowTheConsoleOnlyWhenAllKeysAreTaken)
{
    auto renamed = [](const char* name) {
        std::vector<groups::ConsoleMachineEntry> machines = consoleMachines();
        machines[0].name = std::u16string(name, name + std::char_traits<char>::length(name));
        return machines;
    };
    groups::GroupsCache firstCache;
    groups::ListGroupsManager first(log, consoleGroups(), renamed("PC-A renamed"), &firstCache);
    manager.merge(first, false);
    EXPECT_EQ(node(kPcA)->getKey().name, u"PC-A");

    groups::GroupsCache secondCache;
    groups::ListGroupsManager second(log, consoleGroups(), renamed("PC-A renamed"), &secondCache);
    manager.merge(second, true);
    EXPECT_EQ(node(kPcA)->getKey().name, u"PC-A renamed");
}

TEST_F(GroupsManagerBaseTest, GroupsTakeTheConsolesTypeAndTenantButNotAnUnknownType)
{
    std::vector<groups::ConsoleGroupEntry> groupsList = consoleGroups();
    groupsList[0].locationType = 0;
    groupsList[0].tenantUuid = groupstest::tenant(kTenantTwo);
    groupsList[1].locationType = 3;
    groups::GroupsCache incomingCache;
    groups::ListGroupsManager incoming(log, groupsList, consoleMachines(), &incomingCache);
    manager.merge(incoming, false);

    EXPECT_EQ(node(kCompany)->getLocationType(), 7);
    EXPECT_EQ(node(kCompany)->getTenantUuid(), groupstest::tenant(kTenantTwo));
    EXPECT_EQ(node(kSite)->getLocationType(), 3);
    EXPECT_EQ(cache.findCompanyGroupByTenant(groupstest::tenant(kTenantTwo)), node(kCompany));
}

TEST_F(GroupsManagerBaseTest, NewIncomingNodesAreCreatedWhereTheConsolePutsThem)
{
    std::vector<groups::ConsoleGroupEntry> groupsList = consoleGroups();
    groupsList.push_back({u"Branch", uuid("c0000000-0000-0000-0000-0000000000ff"), uuid(kCompany), 6, {}});
    std::vector<groups::ConsoleMachineEntry> machines = consoleMachines();
    machines.push_back(
        {u"PC-New", uuid("a0000000-0000-0000-0000-0000000000ff"), uuid("c0000000-0000-0000-0000-0000000000ff")});
    const std::uint64_t tag = manager.getVersionTag();
    groups::GroupsCache incomingCache;
    groups::ListGroupsManager incoming(log, groupsList, machines, &incomingCache);
    manager.merge(incoming, false);

    const INodePtr pc = cache.findByUuid(uuid("a0000000-0000-0000-0000-0000000000ff"));
    ASSERT_TRUE(pc);
    EXPECT_EQ(parentName(pc), u"Branch");
    EXPECT_EQ(parentName(pc->getParent()), u"Company");
    EXPECT_EQ(manager.getVersionTag(), tag + 2);
}

TEST(GroupsManagerBaseMerge, ALeftoverWithAUuidThatIsGoneIsLogged)
{
    vqtest::RecordingReporter log;
    groups::GroupsCache cache;
    const auto g1 = uuid("b0000000-0000-0000-0000-0000000000a1");
    const auto g2 = uuid("b0000000-0000-0000-0000-0000000000a2");
    const auto dup = uuid("b0000000-0000-0000-0000-000000000001");
    // Two computers with one UUID in two groups: once the first is deleted, the second cannot be found.
    RecordingManager manager(log, {{u"G1", g1, {}, 0, {}}, {u"G2", g2, {}, 0, {}}},
                             {{u"Dup", dup, g1}, {u"Dup", dup, g2}}, &cache);
    manager.removable = {u"Dup"};
    groups::GroupsCache incomingCache;
    groups::ListGroupsManager incoming(log, {}, {}, &incomingCache);
    manager.merge(incoming, false);
    EXPECT_EQ(manager.removed, std::vector<std::u16string>{u"Dup"});
    EXPECT_TRUE(log.contains("GroupsManagerBase: group Dup was not found during merge"));
}

TEST(GroupsManagerBaseMerge, ALeftoverWithoutUuidThatIsGoneIsNotLogged)
{
    vqtest::RecordingReporter log;
    groups::GroupsCache cache;
    RecordingManager manager(log, {{u"Old", {}, {}, 0, {}}}, {}, &cache);
    const auto known = uuid("b0000000-0000-0000-0000-0000000000b1");
    groups::GroupsCache incomingCache;
    // The console now names the group by UUID: the group takes it, and its old key finds nothing.
    groups::ListGroupsManager incoming(log, {{u"Old", known, {}, 0, {}}}, {}, &incomingCache);
    manager.merge(incoming, false);
    ASSERT_TRUE(cache.findByUuid(known));
    EXPECT_EQ(cache.findByUuid(known)->getParent(), manager.getRoot());
    EXPECT_EQ(manager.keyChanges, 1);
    EXPECT_FALSE(log.contains("was not found during merge"));
}

// Holds the first new node's storage until the test lets it go, as a slow database write would.
class SlowStoreManager : public groups::ListGroupsManager
{
public:
    using groups::ListGroupsManager::ListGroupsManager;

    void storeNewNode(da::GroupInfo& info, da::EClientConnectionInfo connection) override
    {
        if (!held.exchange(true))
        {
            entered.set_value();
            release.wait();
        }
        groups::ListGroupsManager::storeNewNode(info, connection);
    }

    std::atomic<bool> held{false};
    std::promise<void> entered;
    std::shared_future<void> release;
};

TEST(GroupsManagerBaseRegistration, AKnownComputerIsFoundWhileANewOneIsBeingStored)
{
    vqtest::RecordingReporter log;
    groups::GroupsCache cache;
    SlowStoreManager manager(log, {}, {{u"Known", uuid(kPcA), {}}}, &cache);
    std::promise<void> release;
    manager.release = release.get_future().share();

    std::future<INodePtr> registering = std::async(std::launch::async, [&] {
        return manager.getOrCreateMachine(key(u"Newcomer"), da::EClientConnectionInfo::StatusCheck);
    });
    manager.entered.get_future().wait();
    std::future<INodePtr> known = std::async(std::launch::async, [&] {
        return manager.findOrAddMachine(key(u"Known", kPcA), groups::IMachineDirectory::agentPollKind);
    });
    const bool answered = known.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    release.set_value();
    EXPECT_TRUE(answered) << "the known computer waited for the new one's storage";
    EXPECT_EQ(known.get(), cache.findByUuid(uuid(kPcA)));
    const INodePtr newcomer = registering.get();
    ASSERT_TRUE(newcomer);
    EXPECT_EQ(newcomer->getKey().name, u"Newcomer");
    EXPECT_EQ(newcomer->getParent(), cache.findByKey(groups::unmanagedKey()));
}

TEST(GroupsManagerBaseRegistration, NewComputersAreStoredSideBySideAndANameOnlyOnce)
{
    vqtest::RecordingReporter log;
    groups::GroupsCache cache;
    SlowStoreManager manager(log, {}, {}, &cache);
    std::promise<void> release;
    manager.release = release.get_future().share();
    const std::uint64_t tag = manager.getVersionTag();

    std::future<INodePtr> first = std::async(std::launch::async, [&] {
        return manager.getOrCreateMachine(key(u"first-pc"), da::EClientConnectionInfo::StatusCheck);
    });
    manager.entered.get_future().wait();
    // Another computer is stored while the first one's storage waits.
    std::future<INodePtr> other = std::async(std::launch::async, [&] {
        return manager.getOrCreateMachine(key(u"other-pc"), da::EClientConnectionInfo::StatusCheck);
    });
    const bool otherStored = other.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // The same name again, spelled otherwise: it waits for the first registration and gets its computer.
    std::future<INodePtr> again = std::async(std::launch::async, [&] {
        return manager.getOrCreateMachine(key(u"FIRST-PC"), da::EClientConnectionInfo::StatusCheck);
    });
    EXPECT_EQ(again.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    release.set_value();
    EXPECT_TRUE(otherStored) << "the second computer waited for the first one's storage";

    const INodePtr firstNode = first.get();
    EXPECT_EQ(again.get(), firstNode);
    EXPECT_EQ(firstNode->getKey().name, u"FIRST-PC") << "the later poll's spelling is taken, as before";
    EXPECT_EQ(cache.findAllByName(u"first-pc").size(), 1u);
    const INodePtr otherNode = other.get();
    EXPECT_NE(otherNode->getId(), firstNode->getId());
    EXPECT_EQ(otherNode->getParent(), firstNode->getParent());
    // Two computers and the Unmanaged group.
    EXPECT_EQ(manager.getVersionTag(), tag + 3);
}

// A registration whose storage fails leaves no computer and lets the next poll of the name try again.
class FailingStoreManager : public groups::ListGroupsManager
{
public:
    using groups::ListGroupsManager::ListGroupsManager;

    void storeNewNode(da::GroupInfo& info, da::EClientConnectionInfo connection) override
    {
        if (failures > 0 && info.isComputer)
        {
            --failures;
            throw std::runtime_error("database gone");
        }
        groups::ListGroupsManager::storeNewNode(info, connection);
    }

    int failures = 1;
};

TEST(GroupsManagerBaseRegistration, AFailedStorageLetsTheNextPollTryAgain)
{
    vqtest::RecordingReporter log;
    groups::GroupsCache cache;
    FailingStoreManager manager(log, {}, {}, &cache);
    EXPECT_THROW(manager.getOrCreateMachine(key(u"pc"), da::EClientConnectionInfo::StatusCheck), std::runtime_error);
    EXPECT_TRUE(cache.findAllByName(u"pc").empty());
    std::future<INodePtr> retry = std::async(std::launch::async, [&] {
        return manager.getOrCreateMachine(key(u"pc"), da::EClientConnectionInfo::StatusCheck);
    });
    ASSERT_EQ(retry.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the retry waits forever";
    const INodePtr node = retry.get();
    ASSERT_TRUE(node);
    EXPECT_EQ(cache.findAllByName(u"pc"), std::vector<INodePtr>{node});
}

}  // namespace
