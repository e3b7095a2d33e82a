#include <boost/uuid/uuid_io.hpp>

#include "common/utils/UuidText.h"
#include "console/sync/MendrixMachinesMetadataSyncTask.h"
#include "console/sync/TALISOGroupsManager.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "tasks/groups/DatabaseGroupsManager.h"
#include "tasks/groups/GroupsCache.h"
#include "tests/console/sync/SyncFixture.h"
#include "tests/support/RealTime.h"

namespace mendrix_machines_metadata_sync_task_test
{

using synctest::SyncTest;

const boost::uuids::uuid kAll = utils::parseUuid("00000000-0000-0000-7001-000000000001");
const boost::uuids::uuid kGroupA = utils::parseUuid("0a000000-0000-0000-0000-000000000001");
const boost::uuids::uuid kGroupB = utils::parseUuid("0b000000-0000-0000-0000-000000000002");
const boost::uuids::uuid kGroupC = utils::parseUuid("0c000000-0000-0000-0000-000000000003");
const boost::uuids::uuid kMachine1 = utils::parseUuid("01000000-0000-0000-0000-0000000000c1");
const boost::uuids::uuid kMachine2 = utils::parseUuid("02000000-0000-0000-0000-0000000000c2");
const boost::uuids::uuid kUnknown = utils::parseUuid("0e000000-0000-0000-0000-0000000000ee");
constexpr std::int64_t kNow = 1'797'415'200LL * utils::kTicksPerSecond;  // 2026-12-16 10:00:00 UTC

class CountingRulesHandler : public control_channel::IRulesEvaluationDataChangeHandler
{
public:
    bool rulesEvaluationDataChanged() override
    {
        ++calls;
        return true;
    }
    int calls = 0;
};

// Groups A and B under All, C under B; computer 1 in A, computer 2 in All.
taliso::DevicesInventory baseInventory()
{
    taliso::DevicesInventory inventory;
    inventory.groups = {{u"All", kAll, {}, taliso::GroupLocationType::None, {}},
                        {u"Europe", kGroupA, kAll, taliso::GroupLocationType::None, {}},
                        {u"Asia", kGroupB, kAll, taliso::GroupLocationType::None, {}},
                        {u"Tokyo", kGroupC, kGroupB, taliso::GroupLocationType::None, {}}};
    inventory.machines = {{u"ws-01", u"front desk", kMachine1, kGroupA, {}}, {u"ws-02", u"", kMachine2, kAll, {}}};
    return inventory;
}

taliso::Alert alert(std::int64_t csn, const boost::uuids::uuid& computer, std::int32_t problem)
{
    taliso::Alert result;
    result.changeSequenceNumber = csn;
    result.computerUuid = computer;
    result.severity = 2;
    result.occurred = utils::TimePoint(utils::Ticks(kNow));
    result.problem = problem;
    return result;
}

class MendrixMachinesMetadataSyncTaskTest : public SyncTest
{
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        query("DELETE FROM clients; DELETE FROM clients_groups WHERE id <> 1;"
              "UPDATE clients_groups SET parent_id = NULL, name = 'All' WHERE id = 1;"
              "DELETE FROM object_tags; DELETE FROM tags; DELETE FROM object_targets; DELETE FROM rules;"
              "DELETE FROM action_history");
        cache = groups::makeGroupsCache();
        model = groups::makeDatabaseGroupsManager(log, &factory, cache.get());
        connector.version = console::ConsoleVersion{7, 0, 0, 0};  // tags stay out unless a test asks for them
        inventory = baseInventory();
        connector.onInventory = [this] { return synctest::ready(inventory); };
        connector.onAlerts = [this] { return synctest::ready(alerts); };
    }

    std::unique_ptr<console_sync::MendrixMachinesMetadataSyncTask> makeTask()
    {
        console_sync::MendrixMachinesMetadataSyncTask::AgentNotifications notifications;
        notifications.refreshComputerInfo = [this](const std::vector<std::int32_t>& ids) { refreshed.push_back(ids); };
        notifications.dispatchBlockHash = [this] { ++blockHashDispatches; };
        auto task = std::make_unique<console_sync::MendrixMachinesMetadataSyncTask>(
            log, *configuration, "MendrixMachinesMetadataSyncTask", cache.get(), &connector,
            da::supplyDataAreas<da::IConsoleSyncData, da::IConfigurationData, da::IObjectTagsData>(factory),
            console_sync::makeTALISOGroupsManager(log, model.get(), nullptr), std::move(notifications), &rulesHandler,
            vqtest::realTime());
        task->setClock([this] { return utils::TimePoint(utils::Ticks(clockTicks)); });
        return task;
    }

    int idOf(const boost::uuids::uuid& uuid)
    {
        auto node = cache->findByUuid(uuid);
        return node ? node->getId() : -1;
    }

    std::unique_ptr<groups::IGroupsCache> cache;
    std::unique_ptr<groups::DatabaseGroupsManager> model;
    taliso::DevicesInventory inventory;
    std::vector<taliso::Alert> alerts;
    std::vector<std::vector<std::int32_t>> refreshed;
    int blockHashDispatches = 0;
    CountingRulesHandler rulesHandler;
    std::int64_t clockTicks = kNow;
};

TEST_F(MendrixMachinesMetadataSyncTaskTest, TheFirstRunMergesTheTreeAndWritesNamesAndDescriptions)
{
    auto task = makeTask();
    task->run();
    ASSERT_GT(idOf(kMachine1), 0);
    EXPECT_EQ(query("SELECT g.name, c.display_name, c.description FROM clients c JOIN clients_groups g"
                    " ON g.id = c.client_id ORDER BY g.name"),
              "ws-01\tws-01\tfront desk\nws-02\tws-02\t\n");
    // Everything but the root, which the server knew already.
    EXPECT_TRUE(
        log.contains("MendrixMachinesMetadataSyncTask: Renamed 5 machines/groups[0a000000-0000-0000-0000-"
                     "000000000001, 0b000000-0000-0000-0000-000000000002, 0c000000-0000-0000-0000-000000000003, "
                     "01000000-0000-0000-0000-0000000000c1, 02000000-0000-0000-0000-0000000000c2]"));
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_TRUE(refreshed[0].empty());
    EXPECT_EQ(task->lastMachines().size(), 2u);

    // Nothing changed on the console: no names, no refresh.
    log.clear();
    task->run();
    EXPECT_FALSE(log.contains("Renamed"));
    EXPECT_EQ(refreshed.size(), 1u);

    // A group renamed on the console: the database and the groups tree take the new name.
    inventory.groups[1].name = u"Europe West";
    task->run();
    EXPECT_TRUE(log.contains(
        "MendrixMachinesMetadataSyncTask: Renamed 1 machines/groups[0a000000-0000-0000-0000-000000000001]"));
    EXPECT_EQ(query("SELECT name FROM clients_groups WHERE uuid = 0x0a000000000000000000000000000001"),
              "Europe West\n");
    EXPECT_EQ(cache->findByUuid(kGroupA)->getKey().name, u"Europe West");
}

TEST_F(MendrixMachinesMetadataSyncTaskTest, IsolationFollowsTheConsolesIsolationAlertsAndStoredAlertsFollowTheList)
{
    auto task = makeTask();
    task->run();
    alerts = {alert(5, kMachine1, console_sync::MendrixMachinesMetadataSyncTask::kIsolationProblem),
              alert(7, kUnknown, console_sync::MendrixMachinesMetadataSyncTask::kIsolationProblem),
              alert(9, kMachine2, console_sync::MendrixMachinesMetadataSyncTask::kIsolationProblem),
              alert(3, kMachine2, 42)};
    task->run();
    EXPECT_EQ(query("SELECT COUNT(*) FROM clients WHERE isolated = 1"), "2\n");
    // The alert of a computer the server does not know is not kept.
    EXPECT_EQ(query("SELECT id, client_id = " + std::to_string(idOf(kMachine2)) +
                    ", problem FROM console_alerts ORDER BY id"),
              "3\t1\t42\n5\t0\t322109545\n9\t1\t322109545\n");

    alerts = {alert(9, kMachine2, 42), alert(11, kMachine1, 1)};
    task->run();
    EXPECT_EQ(query("SELECT COUNT(*) FROM clients WHERE isolated = 1"), "0\n");
    EXPECT_EQ(query("SELECT id FROM console_alerts ORDER BY id"), "9\n11\n");
}

TEST_F(MendrixMachinesMetadataSyncTaskTest, ConsoleAndDatabaseFailuresEndTheRunWithOneLine)
{
    connector.onInventory = [] {
        return synctest::failed<taliso::DevicesInventory>(synctest::consoleError("offline"));
    };
    auto task = makeTask();
    task->run();
    const auto errors = linesAt(Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("MendrixMachinesMetadataSyncTask: Failed requesting static "
                              "groups/machines/metadata/alerts.. offline",
                              0),
              0u)
        << errors[0];
    EXPECT_TRUE(refreshed.empty());

    log.clear();
    connector.onInventory = [this] { return synctest::ready(inventory); };
    catalogue.replace(dbc::sqlStatement<"UPDATE_MACHINE_DISPLAYNAME_DESCRIPTION">(),
                      "UPDATE no_such_table SET a = ?, b = ?, c = ? WHERE d = ?");
    const auto groupsBefore = task->lastGroups();
    alerts = {alert(5, kMachine1, console_sync::MendrixMachinesMetadataSyncTask::kIsolationProblem)};
    task->run();
    ASSERT_FALSE(linesAt(Error).empty());
    EXPECT_EQ(linesAt(Error).back().rfind("MendrixMachinesMetadataSyncTask: Error occurred when accessing DB. ", 0),
              0u);
    // The later steps were skipped and the last snapshot stays.
    EXPECT_EQ(query("SELECT COUNT(*) FROM console_alerts"), "0\n");
    EXPECT_EQ(task->lastGroups(), groupsBefore);
    EXPECT_TRUE(refreshed.empty());
}

TEST_F(MendrixMachinesMetadataSyncTaskTest, AComputerMovedBetweenGroupsRenewsTheRulesWhoseTargetingChanged)
{
    auto task = makeTask();
    task->run();
    const int a = idOf(kGroupA);
    const int b = idOf(kGroupB);
    const int m1 = idOf(kMachine1);
    // Families 10 (targets A), 20 (targets B), 30 (targets both), 40 (targets the computer itself).
    query(fmt::format(
        "INSERT INTO object_targets VALUES (5, 10, {0}), (5, 20, {1}), (5, 30, {0}), (5, 30, {1}),"
        " (5, 40, {2}), (6, 7, {1}), (8, 50, {0});"
        "INSERT INTO rules (id, family_id, valid, revision, xml) VALUES (101, 10, 1, 1, ''), (102, 20, 1, 1, ''),"
        " (103, 30, 1, 1, ''), (104, 40, 1, 1, ''), (105, 10, 0, 1, '')",
        a, b, m1));
    refreshed.clear();
    inventory.machines[0].staticGroupUuid = kGroupB;
    task->run();

    EXPECT_EQ(query("SELECT id, revision FROM rules ORDER BY id"), "101\t2\n102\t2\n103\t1\n104\t1\n105\t1\n");
    EXPECT_TRUE(log.contains("MendrixMachinesMetadataSyncTask: Rules to update 101,102"));
    EXPECT_TRUE(log.contains("MendrixMachinesMetadataSyncTask: Exclusions to update 7"));
    EXPECT_EQ(rulesHandler.calls, 1);
    // A banned module that targets A: the block-hash remediation runs again.
    EXPECT_TRUE(log.contains("MendrixMachinesMetadataSyncTask: Modules to update 50"));
    EXPECT_EQ(blockHashDispatches, 1);
    EXPECT_EQ(refreshed.size(), 1u);
}

TEST_F(MendrixMachinesMetadataSyncTaskTest, ObjectsOfARemovedGroupMoveToTheNearestSurvivingAncestor)
{
    auto task = makeTask();
    task->run();
    const int b = idOf(kGroupB);
    const int c = idOf(kGroupC);
    query(fmt::format("INSERT INTO rules (id, family_id, valid, revision, xml, access_group_id) VALUES"
                      " (201, 1, 1, 1, '', {}), (202, 2, 1, 1, '', {})",
                      c, b));
    // Tokyo goes; its objects go to Asia.
    inventory.groups.pop_back();
    task->run();
    EXPECT_EQ(query("SELECT id, access_group_id FROM rules ORDER BY id"), fmt::format("201\t{0}\n202\t{0}\n", b));
    EXPECT_TRUE(linesAt(Error).empty());
}

TEST_F(MendrixMachinesMetadataSyncTaskTest, IntervalAndStartDelayComeFromTheSettings)
{
    struct Case
    {
        const char* ini;
        std::int64_t seconds;
        std::int64_t delaySeconds;
    };
    const Case cases[] = {
        {"", 60, 0},
        {"[TalisoServer]\nUpdateInterval=120\n", 120, 0},
        {"[TalisoServer]\nUpdateInterval=2m\n", 120, 0},
        {"[TalisoServer]\nUpdateInterval=120\n[Server]\nGroupsAndMachinesSyncInterval=5m\n", 300, 0},
        {"[Server]\nGroupsAndMachinesSyncInterval=5\nGroupsAndMachinesSyncStartDelay=30s\n", 60, 30},
    };
    for (const auto& c : cases)
    {
        settings(c.ini);
        const auto before = utils::nowTicks();
        auto task = makeTask();
        EXPECT_EQ(task->interval().count(), c.seconds * utils::kTicksPerSecond) << c.ini;
        ASSERT_TRUE(task->firstRun().has_value());
        EXPECT_GE((*task->firstRun() - before).count(), c.delaySeconds * utils::kTicksPerSecond) << c.ini;
        EXPECT_LT((*task->firstRun() - before).count(), (c.delaySeconds + 5) * utils::kTicksPerSecond) << c.ini;
    }
}

// Tag synchronisation against a console that knows tags.
class ComputerTagsSyncTest : public MendrixMachinesMetadataSyncTaskTest
{
protected:
    void SetUp() override
    {
        MendrixMachinesMetadataSyncTaskTest::SetUp();
        connector.version = console::ConsoleVersion{7, 1, 248, 0};
    }

    std::string databaseTags(const boost::uuids::uuid& computer)
    {
        return query(fmt::format("SELECT GROUP_CONCAT(t.name ORDER BY t.name) FROM object_tags ot JOIN tags t"
                                 " ON t.id = ot.tag_id WHERE ot.object_type = 3 AND ot.object_id = {}",
                                 idOf(computer)));
    }

    void recordTagChange(const boost::uuids::uuid& computer, const std::string& tag, int operation,
                         const std::string& time)
    {
        query("INSERT IGNORE INTO tags (name) VALUES ('" + tag + "')");
        query(fmt::format("INSERT INTO action_history (object_id, second_id, object_type, operation, status, time)"
                          " SELECT {}, id, 3, {}, 0, '{}' FROM tags WHERE name = '{}'",
                          idOf(computer), operation, time, tag));
    }
};

TEST_F(ComputerTagsSyncTest, BothSidesMeetOnTheFirstSynchronisationAndTheServerWinsConflictsLater)
{
    auto task = makeTask();
    connector.version = console::ConsoleVersion{7, 0, 0, 0};
    task->run();  // the tree first, without tags
    connector.version = console::ConsoleVersion{7, 1, 248, 0};
    EXPECT_EQ(query("SELECT COUNT(*) FROM config WHERE name = 'lastTagSynchronizationPoint'"), "0\n");

    // The server has "vip" on computer 1; the console has "lab" and "berlin" on it.
    query(fmt::format("INSERT INTO tags (name) VALUES ('vip');"
                      "INSERT INTO object_tags (tag_id, object_id, object_type) SELECT id, {}, 3 FROM tags",
                      idOf(kMachine1)));
    inventory.machines[0].tags = {"lab", "berlin"};
    refreshed.clear();
    task->run();
    EXPECT_EQ(databaseTags(kMachine1), "berlin,lab,vip\n");
    ASSERT_EQ(connector.tagAssignments.size(), 1u);
    EXPECT_EQ(connector.tagAssignments[0].devices, std::vector<boost::uuids::uuid>{kMachine1});
    EXPECT_EQ(connector.tagAssignments[0].assign, std::vector<std::string>{"vip"});
    EXPECT_TRUE(connector.tagAssignments[0].remove.empty());
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_EQ(refreshed[0], std::vector<std::int32_t>{idOf(kMachine1)});
    EXPECT_EQ(query("SELECT value FROM config WHERE name = 'lastTagSynchronizationPoint'"), "2026-12-16 10:00:00\n");

    // The console now reports "vip" too: nothing to do on either side.
    inventory.machines[0].tags = {"berlin", "lab", "vip"};
    connector.tagAssignments.clear();
    clockTicks += 60 * utils::kTicksPerSecond;
    task->run();
    EXPECT_TRUE(connector.tagAssignments.empty());
    EXPECT_EQ(databaseTags(kMachine1), "berlin,lab,vip\n");

    // "lab" removed on the console while unchanged in the server: detached in the server.
    // "vip" detached in the server since the last point while still on the console: removed on the console.
    // "guest" added on the console but detached in the server since the point: removed on the console again.
    query(fmt::format("DELETE ot FROM object_tags ot JOIN tags t ON t.id = ot.tag_id WHERE t.name = 'vip'"));
    recordTagChange(kMachine1, "vip", 91, "2026-12-16 10:01:30");
    recordTagChange(kMachine1, "guest", 91, "2026-12-16 10:01:40");
    inventory.machines[0].tags = {"berlin", "guest", "vip"};
    clockTicks += 60 * utils::kTicksPerSecond;
    refreshed.clear();
    task->run();
    EXPECT_EQ(databaseTags(kMachine1), "berlin\n");
    ASSERT_EQ(connector.tagAssignments.size(), 1u);
    EXPECT_TRUE(connector.tagAssignments[0].assign.empty());
    EXPECT_EQ(connector.tagAssignments[0].remove, (std::vector<std::string>{"guest", "vip"}));
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_EQ(refreshed[0], std::vector<std::int32_t>{idOf(kMachine1)});
    EXPECT_EQ(task->lastMachines()[0].tags, std::vector<std::string>{"berlin"});
}

TEST_F(ComputerTagsSyncTest, ARefusedTagPushIsSentAgainAndKeepsTheSynchronisationPoint)
{
    auto task = makeTask();
    connector.version = console::ConsoleVersion{7, 0, 0, 0};
    task->run();
    connector.version = console::ConsoleVersion{7, 1, 248, 0};
    query(fmt::format("INSERT INTO tags (name) VALUES ('vip');"
                      "INSERT INTO object_tags (tag_id, object_id, object_type) SELECT id, {}, 3 FROM tags",
                      idOf(kMachine1)));
    connector.failTagAssignments = true;
    task->run();
    ASSERT_EQ(connector.tagAssignments.size(), 1u);
    // The console did not take "vip": the server neither counts it as there nor moves its point.
    EXPECT_TRUE(task->lastMachines()[0].tags.empty());
    EXPECT_EQ(query("SELECT COUNT(*) FROM config WHERE name = 'lastTagSynchronizationPoint'"), "0\n");

    connector.failTagAssignments = false;
    connector.tagAssignments.clear();
    clockTicks += 60 * utils::kTicksPerSecond;
    task->run();
    ASSERT_EQ(connector.tagAssignments.size(), 1u);
    EXPECT_EQ(connector.tagAssignments[0].assign, std::vector<std::string>{"vip"});
    EXPECT_EQ(task->lastMachines()[0].tags, std::vector<std::string>{"vip"});
    EXPECT_EQ(query("SELECT COUNT(*) FROM config WHERE name = 'lastTagSynchronizationPoint'"), "1\n");
}

TEST_F(ComputerTagsSyncTest, ComputersWithTheSameListShareCallsOfAtMost1024Tags)
{
    auto task = makeTask();
    connector.version = console::ConsoleVersion{7, 0, 0, 0};
    task->run();
    connector.version = console::ConsoleVersion{7, 1, 248, 0};
    // 1500 server tags on both computers, none on the console.
    query(fmt::format("INSERT INTO tags (name) SELECT CONCAT('t', LPAD(seq, 4, '0')) FROM seq_1_to_1500;"
                      "INSERT INTO object_tags (tag_id, object_id, object_type) SELECT id, {}, 3 FROM tags;"
                      "INSERT INTO object_tags (tag_id, object_id, object_type) SELECT id, {}, 3 FROM tags",
                      idOf(kMachine1), idOf(kMachine2)));
    task->run();
    ASSERT_EQ(connector.tagAssignments.size(), 2u);
    EXPECT_EQ(connector.tagAssignments[0].devices.size(), 2u);
    EXPECT_EQ(connector.tagAssignments[0].assign.size(), 1024u);
    EXPECT_EQ(connector.tagAssignments[1].assign.size(), 476u);
    EXPECT_EQ(connector.tagAssignments[1].assign.back(), "t1500");
}

TEST_F(ComputerTagsSyncTest, AnOlderConsoleLeavesTagsAndTheSynchronisationPointAlone)
{
    connector.version = console::ConsoleVersion{7, 1, 247, 0};
    query("INSERT INTO config (name, value) VALUES ('lastTagSynchronizationPoint', '2026-12-01 00:00:00')");
    inventory.machines[0].tags = {"lab"};
    auto task = makeTask();
    task->run();
    EXPECT_TRUE(connector.tagAssignments.empty());
    EXPECT_EQ(databaseTags(kMachine1), "NULL\n");
    EXPECT_EQ(query("SELECT value FROM config WHERE name = 'lastTagSynchronizationPoint'"), "2026-12-01 00:00:00\n");
}

}  // namespace mendrix_machines_metadata_sync_task_test
