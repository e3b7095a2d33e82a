#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/scheduler/PeriodicTask.h"
#include "rules/engine/IRuleEngineReloader.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "support/FakeTimeSource.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tasks/maintenance/MaintenanceTasks.h"

namespace
{

// 2026-12-16 10:00 UTC.
constexpr std::int64_t kNow = 1'797'415'200LL * utils::kTicksPerSecond;

class RecordingChangeHandler : public control_channel::IRulesEvaluationDataChangeHandler
{
public:
    bool rulesEvaluationDataChanged() override
    {
        onChange();
        return true;
    }
    std::function<void()> onChange;
};

class RecordingEngine : public rules::IRuleEngineReloader
{
public:
    void markForReload() override { onReload(); }
    std::function<void()> onReload;
};

// The maintenance tasks over a MariaDB database with the shipped schema: the exact purge cut-off, the
// stored effects of detaching and purging, and which incidents the closing statements pick.
class MaintenanceTasksTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { data = std::make_unique<vqtest::ShippedDataAccess>("maint"); }
    static void TearDownTestSuite() { data.reset(); }

    void SetUp() override
    {
        query("DELETE FROM rules; DELETE FROM diagnostic_tasks; DELETE FROM diagnostic_task_detections;"
              "DELETE FROM diagnostic_task_reports; DELETE FROM incidents; DELETE FROM action_history");
        settings("");
        changes.onChange = [this] { events.push_back("notify " + state()); };
        engine.onReload = [this] { events.push_back("reload " + state()); };
    }

    void settings(const std::string& ini)
    {
        std::ofstream(dir.path() / "VqServer.ini") << ini;
        configuration = std::make_unique<utils::ConfigurationManager>(data->log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
    }

    // Linked tasks and stored detections, as the agents and the engine would find them.
    static std::string state()
    {
        return "linked=" + trim(query("SELECT COUNT(*) FROM diagnostic_tasks WHERE rule_id IS NOT NULL")) +
               " detections=" + trim(query("SELECT COUNT(*) FROM diagnostic_task_detections"));
    }

    static std::string trim(std::string text)
    {
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    static std::string query(const std::string& sql) { return data->query(sql); }

    void addTask(int id, int ruleId, const std::string& lastUpdate)
    {
        query("INSERT INTO rules (id, name, xml, revision) VALUES (" + std::to_string(ruleId) +
              ", 'r', '', 50);"
              "INSERT INTO diagnostic_tasks (id, rule_id, is_active, created, last_update) VALUES (" +
              std::to_string(id) + ", " + std::to_string(ruleId) + ", 1, '2026-10-01', '" + lastUpdate + "');" +
              "INSERT INTO diagnostic_task_detections (task_id, detection_time) VALUES (" + std::to_string(id) +
              ", '2026-10-02'), (" + std::to_string(id) + ", '2026-10-03');" +
              "INSERT INTO diagnostic_task_reports (task_id, body) VALUES (" + std::to_string(id) + ", 'report')");
    }

    std::unique_ptr<utils::PeriodicTask> purgeTask()
    {
        return tasks::makeDiagnosticTaskPurgeTask(data->log, da::supplyDataArea<da::IDiagnosticTasksData>(*data),
                                                  *configuration, &changes, &engine, clock);
    }

    static std::unique_ptr<vqtest::ShippedDataAccess> data;
    vqtest::TempDir dir{"vq-maint"};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    vqtest::FakeTimeSource clock{utils::TimePoint(utils::Ticks(kNow))};
    RecordingChangeHandler changes;
    RecordingEngine engine;
    std::vector<std::string> events;
};

std::unique_ptr<vqtest::ShippedDataAccess> MaintenanceTasksTest::data;

TEST_F(MaintenanceTasksTest, OldDiagnosticTasksAreDetachedBeforeOneReloadAndPurgedAfterIt)
{
    addTask(1, 101, "2026-11-01 00:00:00");
    addTask(2, 102, "2026-11-16 09:59:59");
    addTask(3, 103, "2026-11-16 10:00:00");  // exactly at the cut-off: kept
    auto task = purgeTask();
    EXPECT_STREQ(task->getName(), "DiagnosticTaskDataPurgeTask");
    EXPECT_EQ(task->interval(), utils::Ticks(864'000'000'000));
    EXPECT_EQ(task->firstRun(), utils::TimePoint(utils::Ticks(kNow)));
    task->body()();

    EXPECT_EQ(events, (std::vector<std::string>{"notify linked=1 detections=6", "reload linked=1 detections=6"}));
    EXPECT_EQ(query("SELECT id, rule_id FROM diagnostic_tasks ORDER BY id"), "3\t103\n");
    EXPECT_EQ(query("SELECT DISTINCT task_id FROM diagnostic_task_detections"), "3\n");
    EXPECT_EQ(query("SELECT task_id FROM diagnostic_task_reports"), "3\n");
    // Each detached rule got a revision of its own above every stored one.
    EXPECT_EQ(query("SELECT id FROM rules WHERE revision > 50 ORDER BY revision"), "101\n102\n");
    EXPECT_NE(query("SELECT revision FROM rules WHERE id = 101"), query("SELECT revision FROM rules WHERE id = 102"));
    EXPECT_TRUE(data->log.contains("Removing diagnostic tasks not updated since 2026-11-16 10:00:00"));
}

TEST_F(MaintenanceTasksTest, DueIncidentsAreClosedOneLineEachWithoutAuditRecords)
{
    query("INSERT INTO incidents (id, status, is_open, auto_close_time, created, last_update) VALUES "
          "(11, 0, 1, '2000-01-01', NOW(), NOW()), (12, 1, 0, '2001-01-01', NOW(), NOW()),"
          "(13, 0, 1, '2999-01-01', NOW(), NOW()), (14, 0, 1, NULL, NOW(), NOW()), (15, 4, 0, '2000-01-01', NOW(), "
          "NOW())");
    auto task = tasks::makeIncidentAutoClosingTask(data->log, da::supplyDataArea<da::IIncidentsData>(*data),
                                                   *configuration, clock);
    EXPECT_STREQ(task->getName(), "IncidentAutoClosingTask");
    EXPECT_EQ(task->interval(), utils::Ticks(36'000'000'000));
    task->body()();
    EXPECT_EQ(
        query("SELECT id, status, status_reason, is_open, is_in_progress, investigated_by_staff FROM incidents "
              "ORDER BY id"),
        "11\t4\t0\t0\t0\t0\n12\t4\t0\t0\t0\t0\n13\t0\tNULL\t1\t0\t0\n14\t0\tNULL\t1\t0\t0\n15\t4\tNULL\t0\t0\t0\n");
    EXPECT_TRUE(data->log.contains("Automatically closing incident with id 11"));
    EXPECT_TRUE(data->log.contains("Automatically closing incident with id 12"));
    EXPECT_FALSE(data->log.contains("Automatically closing incident with id 15"));
    EXPECT_EQ(query("SELECT COUNT(*) FROM action_history"), "0\n");
}

}  // namespace
