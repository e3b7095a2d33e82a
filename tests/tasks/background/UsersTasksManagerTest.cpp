// The users' background task manager with real threads over MariaDB: stored states, pause, resume and
// removal, failures, and the tasks that go on after a restart.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/utils/UuidText.h"
#include "db/access/AuditActor.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/RuleMatchingTaskInfo.h"
#include "db/access/SearchTaskInfo.h"
#include "support/CountingUsersTask.h"
#include "support/Eventually.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "support/UsersTaskData.h"
#include "tasks/background/UsersTask.h"
#include "tasks/background/UsersTasksManager.h"

namespace
{

using vqtest::CountingFactory;
using vqtest::kSteps;
using vqtest::Lab;

class UsersTasksManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { shipped = std::make_unique<vqtest::ShippedDataAccess>("ut"); }
    static void TearDownTestSuite() { shipped.reset(); }

    void SetUp() override
    {
        shipped->query("DELETE FROM background_tasks; DELETE FROM action_history; DELETE FROM search_results");
        configure("");
    }

    void configure(const std::string& ini)
    {
        std::ofstream(dir.path() / "VqServer.ini") << ini;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
    }

    std::unique_ptr<tasks::UsersTasksManager> makeManager(int limit = 10)
    {
        auto manager =
            std::make_unique<tasks::UsersTasksManager>(vqtest::usersTasksData(*shipped), log, *configuration, limit);
        manager->registerTaskFactory(da::SearchTaskInfo::type, std::make_unique<CountingFactory>(lab, *shipped));
        manager->registerTaskFactory(da::RuleMatchingTaskInfo::type, std::make_unique<CountingFactory>(lab, *shipped));
        return manager;
    }

    template <typename Task = da::SearchTaskInfo>
    int storeTask(da::BackgroundTaskState state = da::BackgroundTaskState::Pending)
    {
        Task task;
        task.name = "count";
        task.state = state;
        const std::optional<std::int32_t> made =
            shipped->create().area<da::IBackgroundTasksData>()->newBackgroundTask(task, nullptr, 1);
        EXPECT_TRUE(made);
        const std::int32_t id = made.value_or(-1);
        return id;
    }

    // The query's single value, without the client's line end.
    static std::string value(const std::string& sql)
    {
        std::string text = shipped->query(sql);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    static std::string stateOf(int id)
    {
        return value("SELECT state FROM background_tasks WHERE id = " + std::to_string(id));
    }
    static std::string positionOf(int id)
    {
        return value("SELECT current_object_id FROM background_tasks WHERE id = " + std::to_string(id));
    }
    static bool becomes(int id, const std::string& state)
    {
        return vqtest::eventually([&] { return stateOf(id) == state; });
    }
    static bool isReady(const std::shared_future<int>& future)
    {
        return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    static std::unique_ptr<vqtest::ShippedDataAccess> shipped;
    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    Lab lab;
};

std::unique_ptr<vqtest::ShippedDataAccess> UsersTasksManagerTest::shipped;

TEST_F(UsersTasksManagerTest, AStartedTaskRunsWhileStoredAsRunningAndEndsCompleted)
{
    auto manager = makeManager();
    const int id = storeTask();
    EXPECT_FALSE(manager->startTask(3, id, false)) << "no factory for the type";
    ASSERT_TRUE(manager->startTask(da::SearchTaskInfo::type, id, false));
    ASSERT_TRUE(becomes(id, "1"));
    // The task is stored as running before its thread sets it up.
    EXPECT_TRUE(vqtest::eventually([&] { return lab.has("init " + std::to_string(id) + " restart=0 from=0"); }));
    lab.openAll();
    ASSERT_TRUE(becomes(id, "3"));
    EXPECT_EQ(positionOf(id), std::to_string(kSteps));
    EXPECT_TRUE(vqtest::eventually([&] {
        return log.contains("Background Tasks Manager: BackgroundTask_" + std::to_string(id) + " stopped and finished");
    }));
}

TEST_F(UsersTasksManagerTest, APausedTaskStopsAndAResumeContinuesFromItsStoredProgressInANewObject)
{
    auto manager = makeManager();
    const int id = storeTask();
    ASSERT_TRUE(manager->startTask(da::SearchTaskInfo::type, id, false));
    lab.grant(2);
    ASSERT_TRUE(vqtest::eventually([&] { return lab.has("step " + std::to_string(id) + " 2"); }));

    const std::shared_future<int> paused = manager->pauseTask(id, nullptr);
    EXPECT_EQ(stateOf(id), "2");
    lab.grant(1);  // the step under way ends; the stop is seen before the next
    ASSERT_EQ(paused.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(paused.get(), 1);
    EXPECT_EQ(positionOf(id), "3");
    EXPECT_EQ(stateOf(id), "2") << "a stop leaves the stored state to whoever asked for it";

    manager->resumeTask(id, nullptr, false);
    ASSERT_TRUE(vqtest::eventually([&] { return lab.objects.load() == 2; }));
    EXPECT_TRUE(vqtest::eventually([&] { return lab.has("init " + std::to_string(id) + " restart=0 from=3"); }));
    lab.openAll();
    ASSERT_TRUE(becomes(id, "3"));
    EXPECT_FALSE(lab.has("step " + std::to_string(id) + " 6")) << "no step is taken twice";
}

TEST_F(UsersTasksManagerTest, ResumingACompletedTaskBeginsAgainAndClearsItsResults)
{
    auto manager = makeManager();
    const int id = storeTask();
    lab.openAll();
    ASSERT_TRUE(manager->startTask(da::SearchTaskInfo::type, id, false));
    ASSERT_TRUE(becomes(id, "3"));
    ASSERT_TRUE(vqtest::eventually([&] { return log.contains("stopped and finished"); }));
    shipped->query("INSERT INTO search_results (task_id, object_type, object_id) VALUES (" + std::to_string(id) +
                   ", 8, 1)");

    manager->resumeTask(id, nullptr, false);
    ASSERT_TRUE(vqtest::eventually([&] { return lab.objects.load() == 2; }));
    EXPECT_TRUE(vqtest::eventually([&] { return lab.has("init " + std::to_string(id) + " restart=1 from=0"); }));
    EXPECT_EQ(value("SELECT COUNT(*) FROM search_results"), "0");
    ASSERT_TRUE(becomes(id, "3"));
}

TEST_F(UsersTasksManagerTest, PausingAQueuedTaskDropsItUnrunAndPausingAnEndedOneChangesNothing)
{
    auto manager = makeManager(1);
    const int running = storeTask();
    const int queued = storeTask();
    ASSERT_TRUE(manager->startTask(da::SearchTaskInfo::type, running, false));
    ASSERT_TRUE(manager->startTask(da::SearchTaskInfo::type, queued, false));
    ASSERT_TRUE(becomes(running, "1"));

    const std::shared_future<int> paused = manager->pauseTask(queued, nullptr);
    EXPECT_TRUE(isReady(paused));
    EXPECT_EQ(stateOf(queued), "2");

    lab.openAll();
    ASSERT_TRUE(becomes(running, "3"));
    ASSERT_TRUE(vqtest::eventually([&] { return log.contains("stopped and finished"); }));
    EXPECT_FALSE(lab.has("init " + std::to_string(queued) + " restart=0 from=0"));
    EXPECT_EQ(lab.objects.load(), 2) << "made, then dropped without running";

    EXPECT_TRUE(isReady(manager->pauseTask(running, nullptr)));
    EXPECT_EQ(stateOf(running), "3");
}

TEST_F(UsersTasksManagerTest, DeletingARunningTaskReturnsOnceItsThreadHasRemovedIt)
{
    auto manager = makeManager();
    const int running = storeTask();
    const int idle = storeTask(da::BackgroundTaskState::Paused);
    ASSERT_TRUE(manager->startTask(da::SearchTaskInfo::type, running, false));
    ASSERT_TRUE(becomes(running, "1"));
    // Stored as running before its thread takes it up: the removal must come while it is in a step.
    ASSERT_TRUE(vqtest::eventually([&] { return lab.has("begin " + std::to_string(running) + " 1"); }));
    const boost::uuids::uuid alice = utils::parseUuid("a11ce000-0000-4000-8000-000000000001");
    const da::AuditActor actor{alice, {}};

    const std::shared_future<int> removed = manager->deleteTask(running, &actor);
    EXPECT_FALSE(isReady(removed)) << "its step is still under way";
    EXPECT_EQ(value("SELECT object_id, second_id, operation FROM action_history"), std::to_string(running) + "\t-1\t3");
    lab.grant(1);
    ASSERT_EQ(removed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(stateOf(running), "5") << "removed by the task's thread before the future became ready";
    EXPECT_TRUE(lab.has("finish " + std::to_string(running)));

    EXPECT_TRUE(isReady(manager->deleteTask(idle, &actor)));
    EXPECT_EQ(stateOf(idle), "5");
    EXPECT_EQ(value("SELECT COUNT(*) FROM action_history WHERE operation = 3"), "2");
}

TEST_F(UsersTasksManagerTest, ARemovalAskedForDuringTheLastStepIsCarriedOut)
{
    auto manager = makeManager();
    const int id = storeTask();
    ASSERT_TRUE(manager->startTask(da::SearchTaskInfo::type, id, false));
    lab.grant(kSteps - 1);
    ASSERT_TRUE(
        vqtest::eventually([&] { return lab.has("step " + std::to_string(id) + " " + std::to_string(kSteps - 1)); }));

    const std::shared_future<int> removed = manager->deleteTask(id, nullptr);
    lab.grant(1);  // the last step ends the work on its own
    ASSERT_EQ(removed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(lab.has("step " + std::to_string(id) + " " + std::to_string(kSteps)));
    EXPECT_EQ(stateOf(id), "5");
}

TEST_F(UsersTasksManagerTest, AResumeWhileTheStoppedTaskIsStillInItsStepLetsTheSameObjectGoOn)
{
    auto manager = makeManager();
    const int id = storeTask();
    ASSERT_TRUE(manager->startTask(da::SearchTaskInfo::type, id, false));
    ASSERT_TRUE(becomes(id, "1"));
    // Stored as running before its thread takes it up: the pause must come while it is in a step.
    ASSERT_TRUE(vqtest::eventually([&] { return lab.has("begin " + std::to_string(id) + " 1"); }));

    const std::shared_future<int> paused = manager->pauseTask(id, nullptr);
    EXPECT_EQ(stateOf(id), "2");
    EXPECT_FALSE(isReady(paused)) << "its step is still under way";
    manager->resumeTask(id, nullptr, false);
    EXPECT_EQ(stateOf(id), "1");
    lab.openAll();
    ASSERT_TRUE(becomes(id, "3"));
    EXPECT_EQ(lab.objects.load(), 1);
    EXPECT_EQ(positionOf(id), std::to_string(kSteps));
}

TEST_F(UsersTasksManagerTest, AResumeAfterTheTaskLeftItsLoopRunsItAgainOnceTheOldObjectIsReaped)
{
    auto manager = makeManager();
    const int id = storeTask();
    lab.holdFinish = true;
    lab.openAll();
    ASSERT_TRUE(manager->startTask(da::SearchTaskInfo::type, id, false));
    ASSERT_TRUE(vqtest::eventually([&] { return lab.has("finish " + std::to_string(id)); }));
    ASSERT_EQ(stateOf(id), "3");

    // The old object is still held: its thread is in finish.
    manager->resumeTask(id, nullptr, false);
    EXPECT_EQ(stateOf(id), "0");
    EXPECT_EQ(lab.objects.load(), 1);

    lab.releaseFinish();
    ASSERT_TRUE(vqtest::eventually([&] { return lab.objects.load() == 2; }));
    ASSERT_TRUE(vqtest::eventually([&] { return lab.has("init " + std::to_string(id) + " restart=1 from=0"); }));
    ASSERT_TRUE(vqtest::eventually([&] {
        std::lock_guard lock(lab.mutex);
        return std::count(lab.journal.begin(), lab.journal.end(), "finish " + std::to_string(id)) == 2;
    }));
    EXPECT_EQ(stateOf(id), "3");
}

TEST_F(UsersTasksManagerTest, AnErrorInTheTaskMarksItFailed)
{
    auto manager = makeManager();
    const int id = storeTask();
    lab.failStep = true;
    lab.openAll();
    ASSERT_TRUE(manager->startTask(da::SearchTaskInfo::type, id, false));
    ASSERT_TRUE(becomes(id, "6"));
    EXPECT_TRUE(
        vqtest::eventually([&] { return log.contains("UserTask " + std::to_string(id) + " terminated. disk full"); }));
    EXPECT_TRUE(vqtest::eventually([&] {
        return log.contains("BackgroundTask_" + std::to_string(id) + " stopped") &&
               !log.contains("BackgroundTask_" + std::to_string(id) + " stopped and finished");
    }));
}

TEST_F(UsersTasksManagerTest, TasksRunningAtTheStopGoOnFromTheirProgressAtTheNextStart)
{
    const int id = storeTask();
    const int paused = storeTask(da::BackgroundTaskState::Paused);
    {
        auto manager = makeManager();
        ASSERT_TRUE(manager->startTask(da::SearchTaskInfo::type, id, false));
        lab.grant(2);
        ASSERT_TRUE(vqtest::eventually([&] { return lab.has("step " + std::to_string(id) + " 2"); }));
        // The shutdown reaches the task between its steps or while it waits in the next one, which the permit
        // then lets end: either way the stop is seen at the end of a step. A permit given before the stop had
        // arrived could be used up by that step, leaving the task waiting in one more.
        std::future<void> shutdown = std::async(std::launch::async, [&] { manager->shutdown(); });
        ASSERT_TRUE(vqtest::eventually([&] { return lab.has("stop " + std::to_string(id)); }));
        lab.grant(1);
        shutdown.get();
        EXPECT_FALSE(manager->startTask(da::SearchTaskInfo::type, paused, false));
    }
    EXPECT_EQ(stateOf(id), "1") << "a shutdown leaves the stored state";
    const std::string position = positionOf(id);

    auto manager = makeManager();
    manager->resumeStoredTasks();
    ASSERT_TRUE(
        vqtest::eventually([&] { return lab.has("init " + std::to_string(id) + " restart=0 from=" + position); }));
    lab.openAll();
    ASSERT_TRUE(becomes(id, "3"));
    EXPECT_EQ(stateOf(paused), "2") << "only pending and running tasks go on";
}

TEST_F(UsersTasksManagerTest, AfterTheDataMigrationStoredRuleTasksFailInsteadOfStarting)
{
    configure("[Server]\nEdrDataMigrated=true\n");
    const int rules = storeTask<da::RuleMatchingTaskInfo>(da::BackgroundTaskState::Running);
    const int search = storeTask();
    auto manager = makeManager();
    manager->resumeStoredTasks();
    EXPECT_EQ(stateOf(rules), "6");
    EXPECT_TRUE(
        log.contains("Task " + std::to_string(rules) + " automatically failed due to removal of rules support"));
    ASSERT_TRUE(becomes(search, "1"));
    EXPECT_EQ(lab.objects.load(), 1);
    lab.openAll();
    ASSERT_TRUE(becomes(search, "3"));
}

}  // namespace
