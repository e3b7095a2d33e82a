/*
 * Checks the groups manager that keeps an in-memory tree and the clients_groups and clients tables
 * in step. Most tests insert rows, call load() to build the tree, change it through the manager
 * and then read the tables back with query(), so that memory and storage are compared separately.
 * The order matters, because rows changed after load() are not noticed until the manager is asked
 * to verify or reads machine data. Other tests swap a statement for a failing one, count the data
 * access objects the factory creates, or let several threads register computers at once.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "GroupsDbFixture.h"
#include "GroupsTestSupport.h"
#include "common/config/ConfigurationManager.h"
#include "support/TempDir.h"
#include "tasks/groups/DatabaseGroupsManager.h"
#include "tasks/groups/ListGroupsManager.h"
#include "tasks/groups/VolatileGroupsManager.h"

namespace
{

using groups::INodePtr;
using groupstest::GroupsDbTest;
using groupstest::key;

// Gives a printable parent name so that a failed comparison stays readable. The node itself must
// not be null; a missing parent becomes (none).
std::u16string dbParentName(const INodePtr& node)
{
    const INodePtr parent = node->getParent();
    return parent ? parent->getKey().name : u"(none)";
}

class DatabaseGroupsManagerTest : public GroupsDbTest
{
protected:
    // Fills the fixture's cache from the rows present at the time of the call, so tests insert
    // their rows first.
    std::unique_ptr<groups::DatabaseGroupsManager> load()
    {
        return groups::makeDatabaseGroupsManager(log, &factory, &cache);
    }

    // Outlives the manager that a test keeps as a local variable, and lets a test look at the
    // cache beside the manager.
    groups::GroupsCache cache;
};

// Covers the ways a parent can be stored. A computer with parent 0 is placed under All, while a
// group with parent 0 is detached. A parent id without a row or a NULL parent gives no parent, yet
// the node can still be found by its id.
TEST_F(DatabaseGroupsManagerTest, LoadsTheStoredTree)
{
    query("INSERT INTO clients_groups (id, parent_id, name, uuid, is_group, location_type, tenant_uuid) VALUES"
          " (10, 1, 'Company', UNHEX('B8000000000000000000000000000001'), 1, 7, "
          "UNHEX('E8000000000000000000000000000001')),"
          " (11, 10, 'pc-in-company', NULL, 0, 0, NULL),"
          " (12, 0, 'pc-at-zero', NULL, 0, 0, NULL),"
          " (13, 0, 'detached group', NULL, 1, 0, NULL),"
          " (14, 999, 'pc-lost', NULL, 0, 0, NULL),"
          " (15, NULL, 'never linked', NULL, 0, 0, NULL)");
    // Taken right before the load, so the difference checked further down counts the load alone:
    // one data access object serves the whole tree.
    const int before = factory.created;
    auto manager = load();
    const INodePtr root = manager->getRoot();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getId(), 1);
    EXPECT_EQ(root->getKey(), groups::rootKey());
    EXPECT_EQ(dbParentName(manager->findById(11)), u"Company");
    EXPECT_EQ(dbParentName(manager->findById(12)), u"All");
    EXPECT_EQ(dbParentName(manager->findById(13)), u"(none)");
    EXPECT_EQ(dbParentName(manager->findById(14)), u"(none)");
    EXPECT_EQ(dbParentName(manager->findById(15)), u"(none)");
    const INodePtr company = manager->findByUuid(groupstest::uuid("b8000000-0000-0000-0000-000000000001"));
    ASSERT_TRUE(company);
    EXPECT_EQ(company->getLocationType(), 7);
    // The tenant uuid stored on a group of location type 7 makes that group findable by tenant.
    EXPECT_EQ(cache.findCompanyGroupByTenant(groupstest::tenant("e8000000-0000-0000-0000-000000000001")), company);
    // The load writes nothing and creates nothing.
    EXPECT_EQ(factory.created - before, 1);
    EXPECT_EQ(manager->getVersionTag(), 0u);
    // Six inserted rows plus the root; in particular no Unmanaged group is created until a
    // computer needs it.
    EXPECT_EQ(query("SELECT COUNT(*) FROM clients_groups"), "7\n");
}

// The first new computer also creates the Unmanaged group as its parent, and both become rows. The
// kind of contact decides which time is stored, here the last status check.
TEST_F(DatabaseGroupsManagerTest, ANewComputerIsStoredUnderUnmanaged)
{
    auto manager = load();
    // The group Unmanaged does not exist yet, so this call stores two nodes.
    const INodePtr pc = manager->getOrCreateMachine(key(u"pc1", "a8000000-0000-0000-0000-000000000001"),
                                                    da::EClientConnectionInfo::StatusCheck);
    const INodePtr unmanaged = pc->getParent();
    ASSERT_TRUE(unmanaged);
    const std::string pcId = std::to_string(pc->getId());
    const std::string unmanagedId = std::to_string(unmanaged->getId());
    EXPECT_EQ(query("SELECT name, HEX(uuid), is_group, parent_id FROM clients_groups WHERE id = " + unmanagedId),
              "Unmanaged\t0CA0614CF6D24948B79C597F9D8E4549\t1\t1\n");
    EXPECT_EQ(query("SELECT name, is_group, parent_id FROM clients_groups WHERE id = " + pcId),
              "pc1\t0\t" + unmanagedId + "\n");
    EXPECT_EQ(query("SELECT last_status_check IS NOT NULL FROM clients WHERE client_id = " + pcId), "1\n");
    EXPECT_TRUE(
        log.contains("DatabaseGroupsManager: group " + pcId + " added to database, connection info: StatusCheck"));
    // The version tag starts at 0 after a load and rises by one for Unmanaged and one for the
    // computer.
    EXPECT_EQ(manager->getVersionTag(), 2u);

    // A second server start finds both where they were stored.
    groups::GroupsCache again;
    // A separate cache makes sure that the nodes come from the tables and not from the first
    // manager's memory.
    auto reloaded = groups::makeDatabaseGroupsManager(log, &factory, &again);
    EXPECT_EQ(dbParentName(reloaded->findById(pc->getId())), u"Unmanaged");
}

// The removed flag is cleared only by a move out of Unmanaged. Computer 23 is parked there and
// goes from 1 to 0, while computer 24 moves from G1 to G2 and keeps its 1.
TEST_F(DatabaseGroupsManagerTest, ParentChangesAreStoredAndLeavingUnmanagedClearsTheRemovedFlag)
{
    query("INSERT INTO clients_groups (id, parent_id, name, uuid, is_group) VALUES"
          " (20, 1, 'Unmanaged', UNHEX('0CA0614CF6D24948B79C597F9D8E4549'), 1),"
          " (21, 1, 'G1', NULL, 1), (22, 1, 'G2', NULL, 1), (23, 20, 'parked', NULL, 0), (24, 21, 'moving', NULL, 0);"
          "INSERT INTO clients (client_id, removed) VALUES (23, 1), (24, 1)");
    auto manager = load();
    // The new parent is the first argument and the node to move is the second.
    manager->setParent(manager->findById(21), manager->findById(23));
    EXPECT_EQ(query("SELECT parent_id, removed FROM clients_groups JOIN clients ON client_id = id WHERE id = 23"),
              "21\t0\n");
    EXPECT_TRUE(log.contains("GroupsManager: group parked changed parent from Unmanaged to G1"));

    manager->setParent(manager->findById(22), manager->findById(24));
    EXPECT_EQ(query("SELECT parent_id, removed FROM clients_groups JOIN clients ON client_id = id WHERE id = 24"),
              "22\t1\n");

    // The log still holds the first move, so without clearing it the check for a missing message
    // below would fail.
    log.clear();
    const int before = factory.created;
    manager->setParent(manager->findById(22), manager->findById(24));
    EXPECT_EQ(factory.created, before) << "the same parent writes nothing";
    EXPECT_FALSE(log.contains("changed parent"));

    // A null parent detaches the node and is stored as parent_id 0, the same value that the load
    // reads as a detached group.
    manager->setParent(nullptr, manager->findById(22));
    EXPECT_EQ(query("SELECT parent_id FROM clients_groups WHERE id = 22"), "0\n");
    EXPECT_TRUE(log.contains("GroupsManager: group G2 changed parent from All to (empty)"));
}

// Each setter writes the row first and changes the node in memory after that. The second half
// makes the write fail and checks that memory still matches the stored row.
TEST_F(DatabaseGroupsManagerTest, KeyTypeAndTenantChangesReachTheDatabaseBeforeTheCache)
{
    query("INSERT INTO clients_groups (id, parent_id, name, is_group, location_type) VALUES (30, 1, 'g', 1, 6)");
    auto manager = load();
    const INodePtr group = manager->findById(30);

    manager->setKey(group, key(u"G", "b9000000-0000-0000-0000-000000000001"));
    manager->setLocationType(group, 7);
    manager->setTenantUuid(group, groupstest::tenant("e9000000-0000-0000-0000-000000000001"));
    EXPECT_EQ(query("SELECT name, HEX(uuid), location_type, HEX(tenant_uuid) FROM clients_groups WHERE id = 30"),
              "G\tB9000000000000000000000000000001\t7\tE9000000000000000000000000000001\n");
    // The new uuid leads to the same node object, so the cache has to be re-indexed when a key
    // changes.
    EXPECT_EQ(manager->findByUuid(groupstest::uuid("b9000000-0000-0000-0000-000000000001")), group);
    EXPECT_TRUE(log.contains("DatabaseGroupsManager: Group G changed location type from 6 to 7"));
    EXPECT_TRUE(log.contains("DatabaseGroupsManager: Group G changed tenant uuid from "
                             "00000000-0000-0000-0000-000000000000 to e9000000-0000-0000-0000-000000000001"));

    // When the database refuses, the cache keeps what the database has.
    catalogue.replace(dbc::sqlStatement<"UPDATE_GROUP_FQDN_AND_UUID">(),
                      "UPDATE no_such_table SET a = ?, b = ? WHERE c = ?");
    // The replacements keep the number of parameters of the calls, so what fails is the missing
    // table and not the binding.
    catalogue.replace(dbc::sqlStatement<"UPDATE_LOCATION_TYPE">(), "UPDATE no_such_table SET a = ? WHERE c = ?");
    log.clear();
    // A refused write is logged and not thrown; the caller gets the group back with its old key.
    EXPECT_EQ(manager->setKey(group, key(u"Renamed", "b9000000-0000-0000-0000-000000000002")), group);
    manager->setLocationType(group, 3);
    EXPECT_EQ(group->getKey().toUtf8String(), "G:b9000000-0000-0000-0000-000000000001");
    // Still the 7 stored before, not the refused 3.
    EXPECT_EQ(group->getLocationType(), 7);
    EXPECT_FALSE(log.contains("changed location type"));
    EXPECT_TRUE(log.contains("no_such_table"));
}

// A computer may go only if it has a data row with neither time set and no alarms refer to it. Of
// the six nodes just 43 meets this. The group, the two with a contact time, the one with an alarm
// and the one without a clients row must stay.
TEST_F(DatabaseGroupsManagerTest, AComputerMayBeDeletedOnlyWhenNothingEverHeardOfIt)
{
    query("DELETE FROM alarms; INSERT INTO alarms (created, group_id) VALUES (UTC_TIMESTAMP(3), 44);"
          "INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES"
          " (40, 1, 'group', 1), (41, 1, 'connected', 0), (42, 1, 'checked', 0), (43, 1, 'silent', 0),"
          " (44, 1, 'alarming', 0), (45, 1, 'no data row', 0);"
          "INSERT INTO clients (client_id, last_connected, last_status_check) VALUES"
          " (41, '2026-12-01 08:00:00', NULL), (42, NULL, '2026-12-01 08:00:00'), (43, NULL, NULL), (44, NULL, NULL)");
    auto manager = load();
    struct Case
    {
        int id;
        bool removable;
    };
    for (const Case c :
         {Case{40, false}, Case{41, false}, Case{42, false}, Case{43, true}, Case{44, false}, Case{45, false}})
        EXPECT_EQ(manager->isRemovableMachine(manager->findById(c.id)), c.removable) << c.id;
    // An alarm without a contact time is contradictory data, so this case is also reported.
    EXPECT_TRUE(log.contains("Group 44 has associated alarms, but has neither connection nor status check time info"));
}

// Merges an incoming tree of Company with one computer into a stored tree of one group with three
// computers. Nodes are matched by uuid, and what the incoming tree does not list is detached,
// parked or deleted, depending on what is known about it.
TEST_F(DatabaseGroupsManagerTest, MergeStoresTheConsolesTree)
{
    query("INSERT INTO clients_groups (id, parent_id, name, uuid, is_group) VALUES"
          " (50, 1, 'Old site', UNHEX('BA000000000000000000000000000001'), 1),"
          " (51, 50, 'kept pc', UNHEX('AA000000000000000000000000000001'), 0),"
          " (52, 50, 'gone pc', UNHEX('AA000000000000000000000000000002'), 0),"
          " (53, 50, 'quiet pc', UNHEX('AA000000000000000000000000000003'), 0);"
          "INSERT INTO clients (client_id, last_connected) VALUES (51, NULL), (52, '2026-12-01 08:00:00'), (53, NULL)");
    auto manager = load();
    const auto company = groupstest::uuid("ba000000-0000-0000-0000-0000000000c0");
    // The incoming tree has a cache of its own, so its node ids cannot mix with the ids of the
    // stored tree.
    groups::GroupsCache incomingCache;
    groups::ListGroupsManager incoming(
        log, {{u"Company", company, {}, 7, groupstest::tenant("ea000000-0000-0000-0000-000000000001")}},
        {{u"kept pc", groupstest::uuid("aa000000-0000-0000-0000-000000000001"), company}}, &incomingCache);
    manager->merge(incoming, false);

    // The id is looked up because Company is new here and gets its id when it is stored.
    const std::string companyId = std::to_string(manager->findByUuid(company)->getId());
    EXPECT_EQ(
        query("SELECT name, parent_id, location_type, HEX(tenant_uuid) FROM clients_groups WHERE id = " + companyId),
        "Company\t1\t7\tEA000000000000000000000000000001\n");
    // The computer keeps its id 51 and moves from the old site to Company, since its uuid matches.
    EXPECT_EQ(query("SELECT parent_id FROM clients_groups WHERE id = 51"), companyId + "\n");
    // The unlisted group is detached; a computer that was heard of waits in Unmanaged, flagged removed.
    EXPECT_EQ(query("SELECT parent_id FROM clients_groups WHERE id = 50"), "0\n");
    // No Unmanaged row was inserted above, so the merge has created the group for computer 52.
    const std::string unmanagedId = std::to_string(cache.findByKey(groups::unmanagedKey())->getId());
    EXPECT_EQ(query("SELECT parent_id, removed FROM clients_groups JOIN clients ON client_id = id WHERE id = 52"),
              unmanagedId + "\t1\n");
    // One that never was is deleted with its data.
    EXPECT_EQ(query("SELECT COUNT(*) FROM clients_groups WHERE id = 53"), "0\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM clients WHERE client_id = 53"), "0\n");
    // Computer 53 had no contact time, so it leaves the memory tree as well as both tables.
    EXPECT_EQ(manager->findById(53), nullptr);
    EXPECT_TRUE(log.contains("DatabaseGroupsManager: group 53 removed from database"));

    // The computer comes back: it leaves Unmanaged and loses the flag.
    groups::GroupsCache backCache;
    // The same tree as before plus the computer that was parked. Its uuid matches row 52, so the
    // old row is used again.
    groups::ListGroupsManager back(
        log, {{u"Company", company, {}, 7, groupstest::tenant("ea000000-0000-0000-0000-000000000001")}},
        {{u"kept pc", groupstest::uuid("aa000000-0000-0000-0000-000000000001"), company},
         {u"gone pc", groupstest::uuid("aa000000-0000-0000-0000-000000000002"), company}},
        &backCache);
    manager->merge(back, false);
    EXPECT_EQ(query("SELECT parent_id, removed FROM clients_groups JOIN clients ON client_id = id WHERE id = 52"),
              companyId + "\t0\n");
}

// The tree described in the settings file goes through the same merge as a console's tree and ends
// up as ordinary rows.
TEST_F(DatabaseGroupsManagerTest, MockGroupsAreMergedIntoTheDatabase)
{
    vqtest::TempDir dir{"vq-groups-db"};
    std::ofstream(dir.path() / "VqServer.ini") << "[MockGroups]\n"
                                                  "1=All:00000000-0000-0000-7001-000000000001,1,0\n"
                                                  "[Group-1]\n"
                                                  "2=Lab:bb000000-0000-0000-0000-000000000001,1,7\n"
                                                  "[Group-2]\n"
                                                  "3=lab-pc:ab000000-0000-0000-0000-000000000001,0,0\n";
    utils::ConfigurationManager configuration(log, dir.path() / "VqServer.ini",
                                              utils::ConfigurationManager::Role::Server);
    // The stored tree holds just the root here, so Lab and lab-pc both have to be created by the
    // merge.
    auto manager = load();
    {
        // The mock tree and its cache end with this block, before the tables are read.
        groups::GroupsCache mockCache;
        auto mock = groups::makeVolatileGroupsManager(log, &configuration, &mockCache);
        manager->merge(*mock, true);
    }
    EXPECT_EQ(
        query("SELECT g.name, g.is_group, p.name FROM clients_groups g JOIN clients_groups p ON p.id = g.parent_id"
              " WHERE g.id > 1 ORDER BY g.id"),
        "Lab\t1\tAll\nlab-pc\t0\tLab\n");
    // Data rows belong to computers: lab-pc has one, the group Lab has none.
    EXPECT_EQ(query("SELECT COUNT(*) FROM clients"), "1\n");
}

// Machine data is read on demand and cached for up to 1000 computers; the next read beyond that
// empties the cache and starts again. The test shows the state by changing rows behind the
// manager's back: an old value means cached, a new one means read again.
TEST_F(DatabaseGroupsManagerTest, MachineDataIsCachedForAThousandComputers)
{
    // The recursive query produces the ids 1000 to 2000, which is 1001 computers, and takes a step
    // for each after the first, so the session's iteration limit is raised beforehand.
    query("SET SESSION max_recursive_iterations = 5000;"
          "INSERT INTO clients_groups (id, parent_id, name, is_group)"
          " WITH RECURSIVE s(n) AS (SELECT 1000 UNION ALL SELECT n + 1 FROM s WHERE n < 2000)"
          " SELECT n, 1, CONCAT('pc', n), 0 FROM s;"
          "INSERT INTO clients (client_id, os_version) SELECT id, 'v1' FROM clients_groups WHERE id >= 1000;"
          "INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (60, 1, 'group', 1)");
    auto manager = load();
    const int before = factory.created;
    EXPECT_FALSE(manager->getMachineData(60)) << "a group";
    EXPECT_FALSE(manager->getMachineData(5000)) << "unknown";
    EXPECT_EQ(factory.created, before) << "neither asks the database";

    // Reads the ids 1000 to 1999 and so fills the cache exactly to its limit, with the last of the
    // 1001 computers left over.
    for (int id = 1000; id < 2000; ++id)
        ASSERT_EQ(manager->getMachineData(id)->osVersion, "v1");
    query("UPDATE clients SET os_version = 'v2' WHERE client_id = 1000");
    EXPECT_EQ(manager->getMachineData(1000)->osVersion, "v1") << "cached";
    // The 1001st computer empties the cache first.
    EXPECT_EQ(manager->getMachineData(2000)->osVersion, "v1");
    // Computer 1000 was dropped when 2000 was read, so its row is fetched again and shows the
    // update.
    EXPECT_EQ(manager->getMachineData(1000)->osVersion, "v2");

    // Stored data has no limit.
    da::GroupMachineInfo set;
    set.osVersion = "set";
    // Stores data for 1100 computers, more than the limit for reads. The entry of computer 1000
    // must survive this, which the unchanged v2 below proves.
    for (int id = 3000; id < 4100; ++id)
        manager->setMachineData(id, set);
    query("UPDATE clients SET os_version = 'v3' WHERE client_id = 1000");
    EXPECT_EQ(manager->getMachineData(1000)->osVersion, "v2");
}

// Tags 1 and 2 differ only in case and merge into one entry of the set. The tag stored for the
// same object id under object type 5 is not a computer's tag and is left out.
TEST_F(DatabaseGroupsManagerTest, TagsAreReadInLowerCase)
{
    query("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (70, 1, 'pc', 0);"
          "INSERT INTO tags (id, name) VALUES (1, 'Finance'), (2, 'FINANCE'), (3, 'Laptop'), (4, 'Other');"
          "INSERT INTO object_tags (tag_id, object_id, object_type) VALUES (1, 70, 3), (2, 70, 3), (3, 70, 3), (4, 70, "
          "5)");
    auto manager = load();
    const auto tags = manager->getMachineTags(70);
    ASSERT_TRUE(tags);
    EXPECT_EQ(*tags, (std::set<std::u16string>{u"finance", u"laptop"}));
}

// Deleting rows directly simulates a tree that has fallen out of step. Verification removes the
// nodes without rows; a vanished computer is dropped without a message, a vanished group is
// reported.
TEST_F(DatabaseGroupsManagerTest, VerificationDropsWhatTheDatabaseNoLongerHas)
{
    query("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES"
          " (80, 1, 'group', 1), (81, 80, 'pc', 0), (82, 1, 'other group', 1)");
    auto manager = load();
    query("DELETE FROM clients_groups WHERE id = 81");
    manager->verifyAgainstDatabase();
    EXPECT_EQ(manager->findById(81), nullptr);
    // The node is taken out of its parent's children as well as out of the lookup by id.
    EXPECT_TRUE(manager->findById(80)->getChildren().empty());
    EXPECT_FALSE(log.contains("Groups tree not synchronized with groups cache"));

    query("DELETE FROM clients_groups WHERE id = 82");
    manager->verifyAgainstDatabase();
    EXPECT_EQ(manager->findById(82), nullptr);
    EXPECT_TRUE(log.contains("Groups tree not synchronized with groups cache"));
    // Group 80 still has its row and must survive the verification that found 82 missing.
    EXPECT_EQ(manager->findById(80)->getId(), 80);
}

// Four threads ask for the same twelve computers in the same order, so the lookup and the creation
// of a computer have to be one step for other callers. Otherwise two threads could both miss a
// name and store it twice.
TEST_F(DatabaseGroupsManagerTest, AgentsArrivingTogetherRegisterEachComputerOnce)
{
    auto manager = load();
    constexpr int kComputers = 12;
    std::vector<std::thread> agents;
    // Sized before the threads start, so each thread appends to its own inner vector and no lock
    // is needed.
    std::vector<std::vector<int>> seen(4);
    for (int a = 0; a < 4; ++a)
    {
        // The index is captured by value because the loop changes it while the threads run; the
        // rest is shared by reference and lives until the joins.
        agents.emplace_back([&, a] {
            for (int i = 0; i < kComputers; ++i)
            {
                // Names run from agent-pc-a to agent-pc-l. The keys carry no uuid, so the
                // computers are matched by name.
                const std::u16string name = u"agent-pc-" + std::u16string(1, static_cast<char16_t>(u'a' + i));
                seen[a].push_back(
                    manager->getOrCreateMachine(key(name), da::EClientConnectionInfo::EventsUpload)->getId());
            }
        });
    }
    // The results and the tables may be read only after all threads have ended.
    for (auto& agent : agents)
        agent.join();
    // Equal lists mean that every thread got the same id for the same name, whoever created the
    // computer.
    for (int a = 1; a < 4; ++a)
        EXPECT_EQ(seen[a], seen[0]);
    EXPECT_EQ(query("SELECT COUNT(*) FROM clients_groups WHERE is_group = 0"), std::to_string(kComputers) + "\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM clients"), std::to_string(kComputers) + "\n");
    // Twelve computers and the Unmanaged group make 13 changes; a duplicate creation would raise
    // the tag further.
    EXPECT_EQ(manager->getVersionTag(), static_cast<std::uint64_t>(kComputers + 1));
}

// markRemoved only puts a computer on a list, and flushRemoved writes the list in one go. The list
// is emptied after a successful write, so a refused one is tried again along with later entries.
TEST_F(DatabaseGroupsManagerTest, RemovedFlagsRefusedByTheDatabaseWaitForTheNextFlush)
{
    query("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (90, 1, 'a', 0), (91, 1, 'b', 0);"
          "INSERT INTO clients (client_id) VALUES (90), (91)");
    auto manager = load();
    const int before = factory.created;
    manager->flushRemoved();
    EXPECT_EQ(factory.created, before) << "nothing to flush, nothing asked";

    catalogue.replace(dbc::sqlStatement<"UPDATE_CLIENT_REMOVED_FLAG">(),
                      "UPDATE no_such_table t JOIN {} s SET t.a = ?");
    manager->markRemoved(manager->findById(90));
    // The error is logged and not thrown, and computer 90 stays on the list.
    manager->flushRemoved();
    EXPECT_EQ(query("SELECT SUM(removed) FROM clients"), "0\n");
    EXPECT_TRUE(log.contains("no_such_table"));

    // Dropping the overrides brings the shipped statement back.
    catalogue.overrides.clear();
    manager->markRemoved(manager->findById(91));
    manager->flushRemoved();
    // Computer 91 was marked after the failure and 90 before it, yet this one flush stores both
    // flags.
    EXPECT_EQ(query("SELECT client_id FROM clients WHERE removed = 1 ORDER BY client_id"), "90\n91\n");
    const int afterFlush = factory.created;
    manager->flushRemoved();
    EXPECT_EQ(factory.created, afterFlush) << "a successful flush empties the list";
}

// Without its row for the root a load still ends with a usable tree, because the root is created
// and stored under its fixed uuid. Its id may differ from 1, so the check takes it from the node.
TEST_F(DatabaseGroupsManagerTest, ALostRootRowIsStoredAgain)
{
    query("DELETE FROM clients_groups WHERE id = 1");
    auto manager = load();
    const INodePtr root = manager->getRoot();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getKey(), groups::rootKey());
    EXPECT_EQ(
        query("SELECT id, name, is_group FROM clients_groups WHERE uuid = UNHEX('00000000000000007001000000000001')"),
        std::to_string(root->getId()) + "\tAll\t1\n");
    EXPECT_TRUE(log.contains("the root group is not stored"));
    // Computers have a place to go.
    const INodePtr pc = manager->getOrCreateMachine(key(u"pc"), da::EClientConnectionInfo::NotConnected);
    // The computer lies in Unmanaged, and that group hangs under the new root.
    EXPECT_EQ(pc->getParent()->getParent(), root);
}

}  // namespace
