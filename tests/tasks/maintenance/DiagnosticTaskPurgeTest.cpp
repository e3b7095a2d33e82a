#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/scheduler/PeriodicTask.h"
#include "common/utils/Ticks.h"
#include "rules/engine/IRuleEngineReloader.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "support/FakeDiagnosticTasksData.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tasks/maintenance/MaintenanceTasks.h"

namespace
{

// 2026-12-16 10:00 UTC.
constexpr std::int64_t kPurgeNow = 1'797'415'200LL * utils::kTicksPerSecond;

// The diagnostic tasks area: the tasks to purge as scripted, every step kept in the order asked.
class PurgedTasks : public vqtest::FakeDiagnosticTasksData
{
public:
    std::vector<int> getDiagnosticTasksToPurge(const time_point& since) override
    {
        cutOff = since;
        return FakeDiagnosticTasksData::getDiagnosticTasksToPurge(since);
    }
    void removeDiagnosticTaskFromRule(int id) override
    {
        FakeDiagnosticTasksData::removeDiagnosticTaskFromRule(id);
        steps->push_back("detach " + std::to_string(id));
    }
    void purgeDiagnosticTaskData(int id) override
    {
        FakeDiagnosticTasksData::purgeDiagnosticTaskData(id);
        steps->push_back("purge " + std::to_string(id));
    }

    std::optional<time_point> cutOff;
    std::vector<std::string>* steps = nullptr;
};

class StepChangeHandler : public control_channel::IRulesEvaluationDataChangeHandler
{
public:
    bool rulesEvaluationDataChanged() override
    {
        steps->push_back("notify");
        return true;
    }
    std::vector<std::string>* steps = nullptr;
};

class StepEngine : public rules::IRuleEngineReloader
{
public:
    void markForReload() override { steps->push_back("reload"); }
    std::vector<std::string>* steps = nullptr;
};

// The diagnostic task purge over a fake of its area.
class DiagnosticTaskPurgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tasks->steps = &steps;
        changes.steps = &steps;
        engine.steps = &steps;
        settings("");
    }

    void settings(const std::string& ini)
    {
        std::ofstream(dir.path() / "VqServer.ini") << ini;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
    }

    std::unique_ptr<utils::PeriodicTask> purgeTask()
    {
        return tasks::makeDiagnosticTaskPurgeTask(
            log, [this] { return std::shared_ptr<da::IDiagnosticTasksData>(tasks); }, *configuration, &changes, &engine,
            clock);
    }

    vqtest::TempDir dir{"vq-diagpurge"};
    vqtest::RecordingReporter log{Debug};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    vqtest::FakeTimeSource clock{utils::TimePoint(utils::Ticks(kPurgeNow))};
    std::vector<std::string> steps;
    std::shared_ptr<PurgedTasks> tasks = std::make_shared<PurgedTasks>();
    StepChangeHandler changes;
    StepEngine engine;
};

TEST_F(DiagnosticTaskPurgeTest, OldDiagnosticTasksAreDetachedBeforeOneReloadAndPurgedAfterIt)
{
    tasks->script.answer("getDiagnosticTasksToPurge", std::vector<int>{1, 2});
    auto task = purgeTask();
    EXPECT_STREQ(task->getName(), "DiagnosticTaskDataPurgeTask");
    EXPECT_EQ(task->interval(), utils::Ticks(864'000'000'000));
    EXPECT_EQ(task->firstRun(), utils::TimePoint(utils::Ticks(kPurgeNow)));
    task->body()();

    // Thirty days before now: a task updated at the cut-off itself is kept by the statement.
    EXPECT_EQ(tasks->cutOff, utils::TimePoint(utils::Ticks(kPurgeNow - 30 * utils::kTicksPerDay)));
    // The agents and the engine are told once, after every task is detached and before any data goes.
    EXPECT_EQ(steps, (std::vector<std::string>{"detach 1", "detach 2", "notify", "reload", "purge 1", "purge 2"}));
    EXPECT_TRUE(log.contains("Removing diagnostic tasks not updated since 2026-11-16 10:00:00"));
}

TEST_F(DiagnosticTaskPurgeTest, WithoutOldDiagnosticTasksNobodyIsTold)
{
    // Older than the default 30 days, but the settings' 40 days keep it.
    settings("[Server]\nDiagnosticTaskPurgeLatestEventOffset=40d\nDiagnosticTaskPurgeTaskPeriod=6h\n");
    auto task = purgeTask();
    EXPECT_EQ(task->interval(), utils::Ticks(6 * utils::kTicksPerHour));
    task->body()();
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(tasks->cutOff, utils::TimePoint(utils::Ticks(kPurgeNow - 40 * utils::kTicksPerDay)));
    EXPECT_TRUE(log.contains("Removing diagnostic tasks not updated since 2026-11-06 10:00:00"));
}

TEST_F(DiagnosticTaskPurgeTest, ADatabaseErrorEndsThePurgeWithItsOwnLine)
{
    tasks->script.answer("getDiagnosticTasksToPurge", std::vector<int>{5, 6});
    tasks->script.refuse("purgeDiagnosticTaskData");
    auto task = purgeTask();
    EXPECT_NO_THROW(task->body()());
    EXPECT_TRUE(log.contains("DiagnosticDataPurgeTask: SQL Query failed. "));
    EXPECT_EQ(tasks->cutOff, utils::TimePoint(utils::Ticks(kPurgeNow - 30 * utils::kTicksPerDay)));
    // The steps before the failure stay done: both tasks detached, agents and engine told, then nothing.
    EXPECT_EQ(steps, (std::vector<std::string>{"detach 5", "detach 6", "notify", "reload"}));
    EXPECT_EQ(tasks->script.count("purgeDiagnosticTaskData"), 1u);
}

}  // namespace
