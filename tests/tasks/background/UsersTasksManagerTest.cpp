// The users' background task manager with real threads over an in-memory store of the tasks: stored states, pause, resume and
// removal, failures, and the tasks that go on after a restart.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/utils/UuidText.h"
#include "db/access/AuditActor.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/RuleMatchingTaskInfo.h"
#include "db/access/SearchTaskInfo.h"
#include "support/CountingUsersTask.h"
#include "support/Eventually.h"
#include "support/FakeActionHistoryData.h"
#include "support/FakeBackgroundTasksData.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tasks/background/UsersTask.h"
#include "tasks/background/UsersTasksManager.h"

namespace
{

using vqtest::CountingFactory;
using vqtest::kSteps;
using vqtest::Lab;

// The users' tasks as their rows keep them: the kind's fields, the state and the progress, a removed task's
// row staying, marked Removed. Remembers the resumes and removals asked for. Safe to use from the tasks'
// threads and the test at once.
class StoredUsersTasks : public vqtest::FakeBackgroundTasksData
{
public:
    // One entry per call of deleteBackgroundTask, recorded even when the id has no row.
    struct Removal
    {
        std::int32_t id = 0;
        // True when the caller passed an actor. The deletion test uses it to tell a removal made
        // by the task's own thread, without a user, from one made directly for the user.
        bool forActor = false;
    };

    // Keeps a copy of the given task and ignores the id it came with, the actor and the last
    // argument. The caller's object stays unchanged, so the new id is known only from the return
    // value.
    std::optional<std::int32_t> newBackgroundTask(const da::BackgroundTaskInfo& info, const da::AuditActor*,
                                                  std::int32_t) override
    {
        // Comes before the mutex is taken, here and in the other overrides, so whatever the script
        // does for the call happens with the store unlocked.
        script.call<void>("newBackgroundTask");
        std::lock_guard lock(m_mutex);
        std::unique_ptr<da::BackgroundTaskInfo> stored = copy(info);
        // Rows are marked on removal but not erased, so the size plus one is a fresh id: the first
        // task gets 1, the second 2, and a removed task's id is not given out again.
        stored->taskId = static_cast<std::int32_t>(m_tasks.size()) + 1;
        // Read before the move below, which leaves the pointer null.
        const std::int32_t id = stored->taskId;
        m_tasks[id] = std::move(stored);
        return id;
    }
    // Hands out a copy, so a task's thread can change what it got without the lock and without
    // touching the row. An unknown id gives null; a removed task is still returned, with its
    // Removed state.
    std::unique_ptr<da::BackgroundTaskInfo> getBackgroundTask(std::int32_t id, bool) override
    {
        script.call<void>("getBackgroundTask");
        std::lock_guard lock(m_mutex);
        const auto found = m_tasks.find(id);
        return found == m_tasks.end() ? nullptr : copy(*found->second);
    }
    // Writes the progress but not the state. A task saving its last step after a pause was asked
    // for therefore cannot overwrite the Paused state already stored. An unknown id is ignored.
    void updateBackgroundTaskProgress(const da::BackgroundTaskInfo& info) override
    {
        script.call<void>("updateBackgroundTaskProgress");
        std::lock_guard lock(m_mutex);
        const auto found = m_tasks.find(info.taskId);
        if (found == m_tasks.end())
            return;
        found->second->progress = info.progress;
        const auto* given = dynamic_cast<const da::SearchTaskInfo*>(&info);
        auto* stored = dynamic_cast<da::SearchTaskInfo*>(found->second.get());
        // The search position is copied when both the given task and the row are searches; a rule
        // matching task has just its progress stored.
        if (given != nullptr && stored != nullptr)
        {
            stored->firstObjectId = given->firstObjectId;
            stored->currentObjectId = given->currentObjectId;
            stored->lastObjectId = given->lastObjectId;
            stored->stepIndex = given->stepIndex;
            stored->itemsFound = given->itemsFound;
        }
    }
    // Replaces the state without checking which state came before, and returns false for an
    // unknown id.
    bool setBackgroundTaskState(std::int32_t id, da::BackgroundTaskState state, const da::AuditActor*) override
    {
        script.call<void>("setBackgroundTaskState");
        std::lock_guard lock(m_mutex);
        const auto found = m_tasks.find(id);
        if (found == m_tasks.end())
            return false;
        found->second->state = state;
        return true;
    }
    // Records the request and leaves the row's state alone. A state that a test reads after a
    // resume was therefore stored through setBackgroundTaskState.
    bool resumeBackgroundTask(std::int32_t id, const da::AuditActor*, bool clearResults, bool) override
    {
        script.call<void>("resumeBackgroundTask");
        std::lock_guard lock(m_mutex);
        m_resumes.emplace_back(id, clearResults);
        return m_tasks.count(id) != 0;
    }
    bool deleteBackgroundTask(std::int32_t id, const da::AuditActor* actor) override
    {
        script.call<void>("deleteBackgroundTask");
        std::lock_guard lock(m_mutex);
        // Recorded before the lookup, so the list shows what was asked for and not what succeeded.
        m_removals.push_back({id, actor != nullptr});
        const auto found = m_tasks.find(id);
        if (found == m_tasks.end())
            return false;
        // The row has to stay: the tests read the state after a removal, and the next id is worked
        // out from the number of rows.
        found->second->state = da::BackgroundTaskState::Removed;
        return true;
    }
    // Copies of the rows in ascending id order, whatever their state. Paused, completed and
    // removed tasks are included, so picking the ones to go on with is up to the caller.
    std::vector<std::unique_ptr<da::BackgroundTaskInfo>> getBackgroundTasks() override
    {
        script.call<void>("getBackgroundTasks");
        std::lock_guard lock(m_mutex);
        std::vector<std::unique_ptr<da::BackgroundTaskInfo>> all;
        for (const auto& [id, task] : m_tasks)
            all.push_back(copy(*task));
        return all;
    }

    // The stored state as its number, and the search position.
    std::string stateOf(std::int32_t id) const
    {
        std::lock_guard lock(m_mutex);
        // The tests compare with these numbers: 1 is running, 2 paused, 3 completed, 5 removed and
        // 6 failed. An id that was not stored makes at() throw std::out_of_range.
        return std::to_string(static_cast<int>(m_tasks.at(id)->state));
    }
    std::string positionOf(std::int32_t id) const
    {
        std::lock_guard lock(m_mutex);
        const auto* search = dynamic_cast<const da::SearchTaskInfo*>(m_tasks.at(id).get());
        // A task that is not a search has no position and gives an empty text.
        return search == nullptr ? "" : std::to_string(search->currentObjectId);
    }
    // The resumes asked for: the task and whether its results were to be dropped.
    std::vector<std::pair<std::int32_t, bool>> resumes() const
    {
        std::lock_guard lock(m_mutex);
        return m_resumes;
    }
    std::vector<Removal> removals() const
    {
        // The list is returned by value, so the test can go through it while tasks' threads still
        // add to the original.
        std::lock_guard lock(m_mutex);
        return m_removals;
    }

private:
    // Copies by the concrete type, since copying through the base class would lose the kind's own
    // fields. A further task kind needs its own branch here before it can be stored.
    static std::unique_ptr<da::BackgroundTaskInfo> copy(const da::BackgroundTaskInfo& info)
    {
        if (const auto* search = dynamic_cast<const da::SearchTaskInfo*>(&info))
            return std::make_unique<da::SearchTaskInfo>(*search);
        if (const auto* matching = dynamic_cast<const da::RuleMatchingTaskInfo*>(&info))
            return std::make_unique<da::RuleMatchingTaskInfo>(*matching);
        // Marks the test as failed but still returns an object, because the callers dereference
        // the result without a null check.
        ADD_FAILURE() << "a task kind the store does not keep: " << info.taskType;
        return std::make_unique<da::SearchTaskInfo>();
    }

    // Guards the three containers below; mutable so that the const readers can lock it too.
    mutable std::mutex m_mutex;
    std::map<std::int32_t, std::unique_ptr<da::BackgroundTaskInfo>> m_tasks;
    std::vector<std::pair<std::int32_t, bool>> m_resumes;
    std::vector<Removal> m_removals;
};

// Holds what outlives a manager: the store, the history, the log and the lab. Managers are locals
// of the tests, so they are destroyed before these members, and a second manager over the same
// store plays the part of a restarted server.
class UsersTasksManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { configure(""); }

    // Replaces the configuration object, so a test that needs its own settings calls this before
    // makeManager, which passes on the object current at that moment.
    void configure(const std::string& ini)
    {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the configuration reads the file.
        std::ofstream(dir.path() / "VqServer.ini") << ini;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
    }

    // Builds a real manager over the fixture's store and history. The limit is how many tasks may
    // run at once: with 1, a second started task has to queue.
    std::unique_ptr<tasks::UsersTasksManager> makeManager(int limit = 10)
    {
        // The supplier holds its own shared pointers to the store and the history, and gives the
        // manager both areas together.
        auto manager = std::make_unique<tasks::UsersTasksManager>(
            [tasks = stored, records = history] {
                return std::tuple<std::shared_ptr<da::IBackgroundTasksData>, std::shared_ptr<da::IActionHistoryData>>{
                    tasks, records};
            },
            log, *configuration, limit);
        const da::DataAreaSupplier<da::IBackgroundTasksData> tasks = [tasks = stored] {
            return std::shared_ptr<da::IBackgroundTasksData>(tasks);
        };
        // Both task kinds use the same counting factory class and the same lab. Any other type
        // number has no factory, which the first test relies on.
        manager->registerTaskFactory(da::SearchTaskInfo::type, std::make_unique<CountingFactory>(lab, tasks));
        manager->registerTaskFactory(da::RuleMatchingTaskInfo::type, std::make_unique<CountingFactory>(lab, tasks));
        return manager;
    }

    // Puts a row straight into the store, without the manager, so a test can begin with a task in
    // any state, as if left by an earlier run.
    template <typename Task = da::SearchTaskInfo>
    int storeTask(da::BackgroundTaskState state = da::BackgroundTaskState::Pending)
    {
        Task task;
        task.name = "count";
        task.state = state;
        const std::optional<std::int32_t> made = stored->newBackgroundTask(task, nullptr, 1);
        EXPECT_TRUE(made);
        // Ids start at 1, so -1 matches no row if the store gave none.
        const std::int32_t id = made.value_or(-1);
        return id;
    }

    std::string stateOf(int id) const { return stored->stateOf(id); }
    std::string positionOf(int id) const { return stored->positionOf(id); }
    // Polls, because the state is changed by the task's thread. A state that lasts only a moment
    // could be missed, so the tests hold a task in a step while they wait for it to be running.
    bool becomes(int id, const std::string& state) const
    {
        return vqtest::eventually([&] { return stateOf(id) == state; });
    }
    static bool isReady(const std::shared_future<int>& future)
    {
        // A wait of zero seconds asks for the status without blocking.
        return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    vqtest::TempDir dir;
    // Declared before the configuration, which is built with it, so it is destroyed after it.
    vqtest::RecordingReporter log;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::shared_ptr<StoredUsersTasks> stored = std::make_shared<StoredUsersTasks>();
    std::shared_ptr<vqtest::FakeActionHistoryData> history = std::make_shared<vqtest::FakeActionHistoryData>();
    // Shared by the factories of every manager in a test, so the object count and the journal run
    // on across a restart.
    Lab lab;
};

TEST_F(UsersTasksManagerTest, AStartedTaskRunsWhileStoredAsRunningAndEndsCompleted)
{
    auto manager = makeManager();
    const int id = storeTask();
    EXPECT_FALSE(manager->startTask(3, id, false)) << "no factory for the type";
    ASSERT_TRUE(manager->startTask(da::SearchTaskInfo::type, id, false));
    // No permit has been given yet, so the task is held in its first step and the running state
    // cannot pass unseen.
    ASSERT_TRUE(becomes(id, "1"));
    // The task is stored as running before its thread sets it up.
    EXPECT_TRUE(vqtest::eventually([&] { return lab.has("init " + std::to_string(id) + " restart=0 from=0"); }));
    lab.openAll();
    ASSERT_TRUE(becomes(id, "3"));
    EXPECT_EQ(positionOf(id), std::to_string(kSteps));
    // Waited for separately, since the completed state may be visible before the manager has
    // logged the end.
    EXPECT_TRUE(vqtest::eventually([&] {
        return log.contains("Background Tasks Manager: BackgroundTask_" + std::to_string(id) + " stopped and finished");
    }));
}

TEST_F(UsersTasksManagerTest, APausedTaskStopsAndAResumeContinuesFromItsStoredProgressInANewObject)
{
    auto manager = makeManager();
    const int id = storeTask();
    ASSERT_TRUE(manager->startTask(da::SearchTaskInfo::type, id, false));
    // Two permits let steps 1 and 2 end. The third, given after the pause, ends step 3, so the
    // stored position is 3 and the resumed task starts from there.
    lab.grant(2);
    ASSERT_TRUE(vqtest::eventually([&] { return lab.has("step " + std::to_string(id) + " 2"); }));

    const std::shared_future<int> paused = manager->pauseTask(id, nullptr);
    // Checked without waiting: pauseTask stores the paused state before it returns, while the
    // future becomes ready when the task has stopped.
    EXPECT_EQ(stateOf(id), "2");
    lab.grant(1);  // the step under way ends; the stop is seen before the next
    ASSERT_EQ(paused.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(paused.get(), 1);
    EXPECT_EQ(positionOf(id), "3");
    EXPECT_EQ(stateOf(id), "2") << "a stop leaves the stored state to whoever asked for it";

    manager->resumeTask(id, nullptr, false);
    // A second object shows that the stopped one was not reused.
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
    // The completed state is stored before the task's thread is done. Waiting for the log line
    // keeps the resume from meeting the old object, a case with its own test below.
    ASSERT_TRUE(vqtest::eventually([&] { return log.contains("stopped and finished"); }));

    manager->resumeTask(id, nullptr, false);
    ASSERT_TRUE(vqtest::eventually([&] { return lab.objects.load() == 2; }));
    // The task begins at 0 with the restart flag set, although the call passed false: the
    // completed state decides this.
    EXPECT_TRUE(vqtest::eventually([&] { return lab.has("init " + std::to_string(id) + " restart=1 from=0"); }));
    // A completed task's results are dropped.
    EXPECT_EQ(stored->resumes(), (std::vector<std::pair<std::int32_t, bool>>{{id, true}}));
    ASSERT_TRUE(becomes(id, "3"));
}

TEST_F(UsersTasksManagerTest, PausingAQueuedTaskDropsItUnrunAndPausingAnEndedOneChangesNothing)
{
    // With a limit of 1 the first task takes the only place and stays in its step, so the second
    // is still queued when it is paused.
    auto manager = makeManager(1);
    const int running = storeTask();
    const int queued = storeTask();
    ASSERT_TRUE(manager->startTask(da::SearchTaskInfo::type, running, false));
    ASSERT_TRUE(manager->startTask(da::SearchTaskInfo::type, queued, false));
    ASSERT_TRUE(becomes(running, "1"));

    const std::shared_future<int> paused = manager->pauseTask(queued, nullptr);
    // No thread has taken the task up, so there is nothing to wait for.
    EXPECT_TRUE(isReady(paused));
    EXPECT_EQ(stateOf(queued), "2");

    lab.openAll();
    ASSERT_TRUE(becomes(running, "3"));
    // The queued task could have had its turn only after the running one ended, so the check that
    // it was not set up comes after this.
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
    // Stored but not started, so no thread has it and its removal needs no waiting.
    const int idle = storeTask(da::BackgroundTaskState::Paused);
    ASSERT_TRUE(manager->startTask(da::SearchTaskInfo::type, running, false));
    ASSERT_TRUE(becomes(running, "1"));
    // Stored as running before its thread takes it up: the removal must come while it is in a step.
    ASSERT_TRUE(vqtest::eventually([&] { return lab.has("begin " + std::to_string(running) + " 1"); }));
    const boost::uuids::uuid alice = utils::parseUuid("a11ce000-0000-4000-8000-000000000001");
    const da::AuditActor actor{alice, {}};

    const std::shared_future<int> removed = manager->deleteTask(running, &actor);
    EXPECT_FALSE(isReady(removed)) << "its step is still under way";
    // The user's record is written at once; the thread removes the stored task without a user.
    const std::vector<ah::ActionHistoryRecord> records = history->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].objectId, running);
    EXPECT_EQ(records[0].secondId, -1);
    EXPECT_EQ(records[0].operation, static_cast<std::int32_t>(ah::ActionHistoryOperation::Deleted));
    // Ends the step under way. The thread then sees the stop, removes the row and only after that
    // makes the future ready.
    lab.grant(1);
    ASSERT_EQ(removed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(stateOf(running), "5") << "removed by the task's thread before the future became ready";
    EXPECT_TRUE(lab.has("finish " + std::to_string(running)));

    EXPECT_TRUE(isReady(manager->deleteTask(idle, &actor)));
    EXPECT_EQ(stateOf(idle), "5");
    // The idle task's removal is the area's, with the user's record.
    const std::vector<StoredUsersTasks::Removal> removals = stored->removals();
    ASSERT_EQ(removals.size(), 2u);
    EXPECT_EQ(removals[0].id, running);
    EXPECT_FALSE(removals[0].forActor);
    EXPECT_EQ(removals[1].id, idle);
    EXPECT_TRUE(removals[1].forActor);
    // Still one: for the idle task the manager passes the actor to the store and writes no history
    // record itself. This store does not write one either.
    EXPECT_EQ(history->records().size(), 1u);
}

TEST_F(UsersTasksManagerTest, ARemovalAskedForDuringTheLastStepIsCarriedOut)
{
    auto manager = makeManager();
    const int id = storeTask();
    ASSERT_TRUE(manager->startTask(da::SearchTaskInfo::type, id, false));
    // Leaves exactly one step to do, so the removal arrives when the work is about to end by
    // itself.
    lab.grant(kSteps - 1);
    ASSERT_TRUE(
        vqtest::eventually([&] { return lab.has("step " + std::to_string(id) + " " + std::to_string(kSteps - 1)); }));

    const std::shared_future<int> removed = manager->deleteTask(id, nullptr);
    lab.grant(1);  // the last step ends the work on its own
    ASSERT_EQ(removed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(lab.has("step " + std::to_string(id) + " " + std::to_string(kSteps)));
    // The removal must win over the normal ending, which would have left the row at 3.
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
    // Asked for before the step's end, so the task has not yet acted on the stop. The resume
    // withdraws it, and the state is back to running at once.
    manager->resumeTask(id, nullptr, false);
    EXPECT_EQ(stateOf(id), "1");
    lab.openAll();
    ASSERT_TRUE(becomes(id, "3"));
    // One object in all: the task went on in place, without a new one being made from the stored
    // progress.
    EXPECT_EQ(lab.objects.load(), 1);
    EXPECT_EQ(positionOf(id), std::to_string(kSteps));
}

TEST_F(UsersTasksManagerTest, AResumeAfterTheTaskLeftItsLoopRunsItAgainOnceTheOldObjectIsReaped)
{
    auto manager = makeManager();
    const int id = storeTask();
    // Set before the start, so the thread is kept in its finish call after the completed state has
    // been stored.
    lab.holdFinish = true;
    lab.openAll();
    ASSERT_TRUE(manager->startTask(da::SearchTaskInfo::type, id, false));
    ASSERT_TRUE(vqtest::eventually([&] { return lab.has("finish " + std::to_string(id)); }));
    ASSERT_EQ(stateOf(id), "3");

    // The old object is still held: its thread is in finish.
    manager->resumeTask(id, nullptr, false);
    // The resume is accepted but has to wait: the row goes to 0, and no second object is made
    // while the first still has its thread.
    EXPECT_EQ(stateOf(id), "0");
    EXPECT_EQ(lab.objects.load(), 1);

    lab.releaseFinish();
    ASSERT_TRUE(vqtest::eventually([&] { return lab.objects.load() == 2; }));
    ASSERT_TRUE(vqtest::eventually([&] { return lab.has("init " + std::to_string(id) + " restart=1 from=0"); }));
    ASSERT_TRUE(vqtest::eventually([&] {
        // The journal is read directly here, so the lab's own mutex is needed against the tasks'
        // threads writing to it.
        std::lock_guard lock(lab.mutex);
        return std::count(lab.journal.begin(), lab.journal.end(), "finish " + std::to_string(id)) == 2;
    }));
    // Needs no waiting: the completed state is stored before finish is entered, as the first run
    // showed.
    EXPECT_EQ(stateOf(id), "3");
}

TEST_F(UsersTasksManagerTest, AnErrorInTheTaskMarksItFailed)
{
    auto manager = makeManager();
    const int id = storeTask();
    // Set before the permits are given, so the first step cannot get through before the failure is
    // in place.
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
        // A manager that has been shut down refuses to start tasks, even of a type it has a
        // factory for.
        EXPECT_FALSE(manager->startTask(da::SearchTaskInfo::type, paused, false));
    }
    EXPECT_EQ(stateOf(id), "1") << "a shutdown leaves the stored state";
    // Read back instead of written as a number, since it depends on where the stop reached the
    // task.
    const std::string position = positionOf(id);

    auto manager = makeManager();
    // Goes through the rows left by the first manager. The running one is set up from its stored
    // position without a restart, and the paused one is left alone.
    manager->resumeStoredTasks();
    ASSERT_TRUE(
        vqtest::eventually([&] { return lab.has("init " + std::to_string(id) + " restart=0 from=" + position); }));
    lab.openAll();
    ASSERT_TRUE(becomes(id, "3"));
    EXPECT_EQ(stateOf(paused), "2") << "only pending and running tasks go on";
}

TEST_F(UsersTasksManagerTest, AfterTheDataMigrationStoredRuleTasksFailInsteadOfStarting)
{
    // Comes before makeManager, so that the manager is given the configuration with the migration
    // switched on.
    configure("[Server]\nEdrDataMigrated=true\n");
    const int rules = storeTask<da::RuleMatchingTaskInfo>(da::BackgroundTaskState::Running);
    const int search = storeTask();
    auto manager = makeManager();
    manager->resumeStoredTasks();
    // Read without waiting: the rule task is failed within resumeStoredTasks itself, not on a
    // task's thread.
    EXPECT_EQ(stateOf(rules), "6");
    EXPECT_TRUE(
        log.contains("Task " + std::to_string(rules) + " automatically failed due to removal of rules support"));
    ASSERT_TRUE(becomes(search, "1"));
    // Only the search got an object. The rule kind does have a factory, so it is the setting that
    // keeps its task from starting.
    EXPECT_EQ(lab.objects.load(), 1);
    lab.openAll();
    ASSERT_TRUE(becomes(search, "3"));
}

}  // namespace
