// The resolve-exclusions task over MariaDB with the real rule engine and the stored events it reads: stored
// detections that an exclusion now covers are resolved with their reason, the others stay open, progress is stored
// per rule, and a task stopped between two rules goes on without resolving anything twice. The order of its steps
// over fakes of its areas is tested in ResolveExclusionsTaskStepsTest.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "db/Connection.h"
#include "db/access/DataAreas.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/ResolveExclusionsTaskInfo.h"
#include "events/stored/IStoredEventsSource.h"
#include "events/stored/StoredEventReadingStages.h"
#include "events/stored/StoredEventsAccess.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"
#include "support/Eventually.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeTreeNode.h"
#include "support/NullModuleInfoCache.h"
#include "support/RecordingTelemetry.h"
#include "support/ShippedDataAccess.h"
#include "support/ShippedStoredEvents.h"
#include "support/TempDir.h"
#include "support/UsersTaskData.h"
#include "tasks/background/ResolveExclusionsTask.h"
#include "tasks/background/ResolveExclusionsTaskFactory.h"
#include "tasks/background/UsersTasksManager.h"

namespace resolve_exclusions_task_test
{

constexpr int kComputer = 501;
constexpr int kOtherComputer = 502;
constexpr std::int32_t kExclusion = 40;
constexpr std::int32_t kOtherRule = 9;

class ComputerNode : public vqtest::FakeTreeNode
{
public:
    using FakeTreeNode::FakeTreeNode;
    bool isGroup() const override { return false; }
};

// Every rule family and exclusion applies to the computer itself.
class AllOnComputer : public rules::ITargetsForRulesAndExclusionsHandler
{
public:
    bool reload() override { return true; }
    std::vector<std::int32_t> getRuleFamilyTargets(std::int32_t) override { return {kComputer}; }
    std::vector<std::int32_t> getExclusionTargets(std::int32_t) override { return {kComputer}; }
    std::vector<boost::uuids::uuid> getRuleFamilyTargetUuids(std::int32_t) override { return {}; }
    std::vector<boost::uuids::uuid> getExclusionTargetUuids(std::int32_t) override { return {}; }
    std::vector<std::int32_t> toTargetIds(const std::vector<boost::uuids::uuid>&,
                                          const std::vector<std::int32_t>& fallback) override
    {
        return fallback;
    }
    void setRuleFamilyTargets(std::int32_t, const std::vector<std::int32_t>&) override {}
    void setExclusionTargets(std::int32_t, const std::vector<std::int32_t>&) override {}
};

// The query's result without the client's line end.
std::string value(const vqtest::ShippedDataAccess& database, const std::string& sql)
{
    std::string text = database.query(sql);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The task with its stored progress read after every step; it can stop itself after a number of steps.
class ObservedTask : public tasks::ResolveExclusionsTask
{
public:
    ObservedTask(int id, bool restart, vqtest::ShippedDataAccess& database,
                 const utils::ConfigurationManager& configuration, tasks::ResolveExclusionsServices services,
                 int stopAfter)
        : ResolveExclusionsTask(id, restart, vqtest::resolveExclusionsTaskData(database), database.log, configuration,
                                services),
          m_database(database),
          m_stopAfter(stopAfter)
    {
    }

    void run()
    {
        threadBody([](int, bool) {});
    }

    std::vector<std::string> progress;

protected:
    bool runLoopBody() override
    {
        const bool more = ResolveExclusionsTask::runLoopBody();
        progress.push_back(value(m_database, fmt::format("SELECT progress FROM background_tasks WHERE id = {}", id())));
        if (--m_stopAfter == 0)
            requestStop(false);
        return more;
    }

private:
    vqtest::ShippedDataAccess& m_database;
    int m_stopAfter;
};

std::string condition(const std::string& component, const std::string& property, const std::string& op,
                      const std::string& value)
{
    return fmt::format("<condition component=\"{}\" property=\"{}\" condition=\"{}\" value=\"{}\"/>", component,
                       property, op, value);
}

std::string imageIs(const std::string& name)
{
    return "<process>" + condition("FileItem", "FileName", "is", name) + "</process>";
}

std::string ruleXml(const std::string& definition, bool withAction = true)
{
    return "<rule><description><name>r</name><category>Test</category></description><actions>" +
           std::string(withAction ? "<action name=\"TriggerDetection\"/>" : "") + "</actions><definition>" +
           definition + "</definition></rule>";
}

class ResolveExclusionsTaskTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        db = std::make_unique<vqtest::ShippedDataAccess>("resolveexcl");
        db->query("INSERT INTO modules_file (mfId, mfName) VALUES (1, 'cmd.exe'), (2, 'notepad.exe')");
        db->query("INSERT INTO modules_directory (mdId, mdName) VALUES (1, 'windows\\\\system32\\\\')");
        // cmd (4) started with "/c dir", cmd (6) with "/c whoami", notepad (8); all on the computer.
        db->query("INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES "
                  "(4, UNHEX(SHA2('4', 256)), 'cmd.exe /c dir'), (6, UNHEX(SHA2('6', 256)), 'cmd.exe /c whoami'), "
                  "(8, UNHEX(SHA2('8', 256)), 'notepad.exe')");
        for (const auto& [process, file] : std::vector<std::pair<int, int>>{{4, 1}, {6, 1}, {8, 2}})
            db->query(fmt::format(
                "INSERT INTO processes (processId, systemPid, moduleId, clientId, start, parentId, ownerId, depth, "
                "fileId, dirId, mountPoint, cmdLineId, p_last_used, integrityLevel) VALUES ({0}, {0}, {0}, {1}, "
                "'2026-01-01', NULL, 1, 0, {2}, 1, 0, {0}, '2026-01-01', 8192)",
                process, kComputer, file));
        // Two events of each process: 100 + process, 200 + process.
        for (const int process : {4, 6, 8})
            for (const int base : {100, 200})
                db->query(fmt::format("INSERT INTO events (eventId, client, timestamp, opcode, process) VALUES ({}, "
                                      "{}, '2026-01-02 03:04:05', 21, {})",
                                      base + process, kComputer, process));
        // And a rename by the cmd of "/c whoami" after its deletions.
        db->query(fmt::format("INSERT INTO events (eventId, client, timestamp, opcode, process) VALUES (306, {}, "
                              "'2026-01-02 03:04:06', 22, 6)",
                              kComputer));
        db->query(
            fmt::format("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES ({0}, 1, 'pc-{0}', 0), "
                        "({1}, 1, 'pc-{1}', 0)",
                        kComputer, kOtherComputer));
        db->query(
            fmt::format("INSERT INTO clients (client_id, removed) VALUES ({}, 0), ({}, 0)", kComputer, kOtherComputer));
        // Rules 1 (cmd.exe), 2 (notepad.exe), 3 (cmd.exe), 4 (cmd.exe deleting and renaming, its operations
        // combined with AND) in families of their own, and rule 9 that no task here names.
        const std::string byCmd = condition("ProcessInfo", "CommandLine", "contains", "cmd");
        const std::string deletesAndRenames = "<process>" + condition("FileItem", "FileName", "is", "cmd.exe") +
                                              "</process><operations operator=\"And\"><operation type=\"DeleteFile\">" +
                                              byCmd + "</operation><operation type=\"RenameFile\">" + byCmd +
                                              "</operation></operations>";
        db->query(fmt::format("INSERT INTO rules (id, family_id, name, xml) VALUES (1, 1, 'cmd', '{}'), "
                              "(2, 2, 'notepad', '{}'), (3, 3, 'cmd again', '{}'), (4, 4, 'cmd deletes and renames', "
                              "'{}'), ({}, {}, 'other', '{}')",
                              ruleXml(imageIs("cmd.exe")), ruleXml(imageIs("notepad.exe")), ruleXml(imageIs("cmd.exe")),
                              ruleXml(deletesAndRenames), kOtherRule, kOtherRule, ruleXml(imageIs("cmd.exe"))));
        // The exclusion covers the cmd started with "/c dir".
        db->query(fmt::format(
            "INSERT INTO exclusions (id, name, xml, enabled) VALUES ({}, 'dir', '{}', 1)", kExclusion,
            ruleXml("<process>" + condition("ProcessInfo", "CommandLine", "contains", "/c dir") + "</process>",
                    false)));
        db->query(fmt::format("INSERT INTO object_targets (object_type, object_id, group_id) VALUES (6, {}, {})",
                              kExclusion, kComputer));
    }

    static void TearDownTestSuite() { db.reset(); }

    ResolveExclusionsTaskTest()
    {
        std::ofstream(dir.path() / "VqServer.ini") << "[Server]\n";
        configuration.emplace(db->log, dir.path() / "VqServer.ini", utils::ConfigurationManager::Role::Server);
        groupsManager.nodes[kComputer] = std::make_shared<ComputerNode>(kComputer, da::NodeInfo(u"pc", {}));
        events.emplace(*db, *configuration);
        db->query("DELETE FROM alarms; DELETE FROM resolve_exclusions_task_alarms; DELETE FROM background_tasks");
    }

    tasks::ResolveExclusionsServices services()
    {
        return {*configuration, moduleInfo, groupsManager, telemetry, targets, *events, utils::defaultTimeSource()};
    }

    static void addAlarm(int id, int rule, int computer, int process, std::int64_t event)
    {
        db->query(fmt::format("INSERT INTO alarms (id, created, rule_id, family_id, client_id, process_id, event_id) "
                              "VALUES ({}, UTC_TIMESTAMP(), {}, {}, {}, {}, {})",
                              id, rule, rule, computer, process, event));
    }

    std::int32_t storeTask(std::set<std::int32_t> families)
    {
        da::ResolveExclusionsTaskInfo task;
        task.name = "resolve";
        task.exclusionId = kExclusion;
        task.ruleFamilyIds = std::move(families);
        const std::optional<std::int32_t> made =
            db->create(1).area<da::IBackgroundTasksData>()->newBackgroundTask(task, nullptr, 0);
        EXPECT_TRUE(made);
        const std::int32_t id = made.value_or(-1);
        return id;
    }

    std::unique_ptr<ObservedTask> task(std::int32_t id, bool restart = false, int stopAfter = 0)
    {
        return std::make_unique<ObservedTask>(id, restart, *db, *configuration, services(), stopAfter);
    }

    // "resolved status resolve_task_id" of the alarm.
    static std::string alarm(int id)
    {
        return value(
            *db, fmt::format("SELECT resolved, status, COALESCE(resolve_task_id, 0) FROM alarms WHERE id = {}", id));
    }

    static std::string taskRow(std::int32_t id)
    {
        return value(
            *db, fmt::format(
                     "SELECT state, progress, aux_counter, detections_cached FROM background_tasks WHERE id = {}", id));
    }

    static inline std::unique_ptr<vqtest::ShippedDataAccess> db;
    vqtest::TempDir dir{"vq-resolveexcl"};
    std::optional<utils::ConfigurationManager> configuration;
    vqtest::NullModuleInfoCache moduleInfo;
    vqtest::FakeGroupsManager groupsManager;
    vqtest::RecordingTelemetry telemetry;
    AllOnComputer targets;
    std::optional<vqtest::ShippedStoredEvents> events;
};

TEST_F(ResolveExclusionsTaskTest, ResolvesTheDetectionsTheExclusionNowCoversAndLeavesTheOthers)
{
    addAlarm(1, 1, kComputer, 4, 204);           // cmd "/c dir": the exclusion hits
    addAlarm(2, 1, kComputer, 6, 206);           // cmd "/c whoami": still raised
    addAlarm(3, 2, kComputer, 6, 106);           // notepad's rule on cmd's event: no longer raised
    addAlarm(4, 2, kComputer, 8, 999);           // its events were purged
    addAlarm(5, 1, kOtherComputer, 4, 204);      // outside the exclusion's targets
    addAlarm(6, kOtherRule, kComputer, 4, 204);  // a rule of a family the task does not name
    // The rename after the process's deletions: raised again only when the events before it count too.
    addAlarm(7, 4, kComputer, 6, 306);
    // A second detection of a rule on the same process: judged on its own events, not on what fired before.
    addAlarm(8, 1, kComputer, 6, 106);
    const std::int32_t id = storeTask({1, 2, 4});

    auto run = task(id);
    run->run();
    // Every rule and the exclusion loaded, and every read went through.
    for (const auto& [level, text] : db->log.lines())
        if (level >= Error)
            ADD_FAILURE() << text;

    EXPECT_EQ(alarm(1), fmt::format("1\t{}\t{}", tasks::ResolveExclusionsTask::kReasonExcluded, id));
    EXPECT_EQ(alarm(2), "0\t0\t0");
    EXPECT_EQ(alarm(3), fmt::format("1\t{}\t{}", tasks::ResolveExclusionsTask::kReasonNotRaised, id));
    EXPECT_EQ(alarm(4), fmt::format("1\t{}\t{}", tasks::ResolveExclusionsTask::kReasonNoEvents, id));
    EXPECT_EQ(alarm(5), "0\t0\t0");
    EXPECT_EQ(alarm(6), "0\t0\t0");
    EXPECT_EQ(alarm(7), "0\t0\t0");
    EXPECT_EQ(alarm(8), "0\t0\t0");
    // Completed, done, three resolved; the cache is gone.
    EXPECT_EQ(taskRow(id), "3\t100\t3\t1");
    EXPECT_EQ(value(*db, fmt::format("SELECT COUNT(*) FROM resolve_exclusions_task_alarms WHERE task_id = {}", id)),
              "0");
    EXPECT_EQ(run->progress, (std::vector<std::string>{"33", "66", "100"}));
}

TEST_F(ResolveExclusionsTaskTest, AStoppedTaskGoesOnWithTheNextRuleAndResolvesNothingTwice)
{
    addAlarm(1, 1, kComputer, 4, 204);
    addAlarm(2, 2, kComputer, 6, 106);
    addAlarm(3, 3, kComputer, 4, 104);
    const std::int32_t id = storeTask({1, 2, 3});

    auto first = task(id, false, 1);
    first->run();
    EXPECT_EQ(first->progress, std::vector<std::string>{"33"});
    EXPECT_EQ(taskRow(id), "0\t33\t1\t1");
    EXPECT_EQ(alarm(1), fmt::format("1\t2\t{}", id));
    EXPECT_EQ(alarm(2), "0\t0\t0");

    // As if the server stopped after the first rule's resolution but before its progress was stored: the
    // task goes back to that rule, finds its detection resolved already and counts it once.
    db->query(fmt::format("UPDATE background_tasks SET current_rule_id = 1, progress = 0 WHERE id = {}", id));
    auto second = task(id);
    second->run();
    EXPECT_EQ(second->progress, (std::vector<std::string>{"33", "66", "100"}));
    EXPECT_EQ(taskRow(id), "3\t100\t3\t1");
    EXPECT_EQ(alarm(2), fmt::format("1\t3\t{}", id));
    EXPECT_EQ(alarm(3), fmt::format("1\t2\t{}", id));

    // A restart collects the detections again; the resolved ones are no longer open, so none is left.
    auto again = task(id, true);
    again->run();
    EXPECT_EQ(taskRow(id), "3\t100\t3\t1");
    EXPECT_EQ(again->progress, std::vector<std::string>{"100"});
}

TEST_F(ResolveExclusionsTaskTest, TheManagerRunsTheTasksOfItsRegisteredFactory)
{
    addAlarm(1, 1, kComputer, 4, 204);
    const std::int32_t id = storeTask({1});
    tasks::UsersTasksManager manager(vqtest::usersTasksData(*db), db->log, *configuration, 2);
    EXPECT_FALSE(manager.startTask(da::ResolveExclusionsTaskInfo::type, id, false)) << "no factory yet";
    manager.registerTaskFactory(
        da::ResolveExclusionsTaskInfo::type,
        std::make_unique<tasks::ResolveExclusionsTaskFactory>(vqtest::resolveExclusionsTaskData(*db), services()));
    ASSERT_TRUE(manager.startTask(da::ResolveExclusionsTaskInfo::type, id, false));
    EXPECT_TRUE(vqtest::eventually([&] { return taskRow(id) == "3\t100\t1\t1"; })) << taskRow(id);
    EXPECT_EQ(alarm(1), fmt::format("1\t2\t{}", id));
}

}  // namespace resolve_exclusions_task_test
