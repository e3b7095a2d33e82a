/*
 * Keeps two things in step: the task objects in m_tasks, whose threads do the work, and their
 * stored rows, whose state tells whether a task should run. Pausing and deleting go through
 * stopTask. Resuming withdraws the stop, leaves an entry in m_restartAfterReap, or starts a new
 * object. The manager thread reports back through onTaskStarting and onTaskReaped. The factories'
 * lock can be taken while the manager's lock is held, so the two must not be taken in the reverse
 * order.
 */
#include "tasks/background/UsersTasksManager.h"

#include <exception>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/SQLException.h"
#include "db/access/AuditActor.h"
#include "db/access/BackgroundTaskInfo.h"
#include "db/access/IActionHistoryData.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/statements/RetrySqlCall.h"
#include "tasks/background/UsersTask.h"

namespace tasks
{

namespace
{

constexpr const char* kManagerName = "Background Tasks Manager";

// Gives callers with nothing to wait for a future that already holds 1, so waiting on it returns
// at once. The shared state outlives the local promise because the value is set before the promise
// goes.
std::shared_future<int> readyFuture()
{
    std::promise<int> promise;
    promise.set_value(1);
    return promise.get_future().share();
}

bool isOneOf(da::BackgroundTaskState state, std::initializer_list<da::BackgroundTaskState> states)
{
    for (const da::BackgroundTaskState candidate : states)
        if (state == candidate)
            return true;
    return false;
}

}  // namespace

UsersTasksManager::UsersTasksManager(Data data, IReporting& reporting, const utils::ConfigurationManager& configuration,
                                     int maxRunningTasks)
    : BackgroundTasksManager(reporting, maxRunningTasks, kManagerName),
      m_data(std::move(data)),
      m_configuration(configuration)
{
}

UsersTasksManager::~UsersTasksManager()
{
    // The manager thread calls this class's hooks until it has stopped.
    stopManager();
}

void UsersTasksManager::registerTaskFactory(std::int32_t type, std::unique_ptr<IBackgroundTaskFactory> factory)
{
    std::lock_guard lock(m_factoriesMutex);
    // For a type already present try_emplace leaves the map as it is, and the new factory is
    // destroyed with the parameter.
    m_factories.try_emplace(type, std::move(factory));
}

std::unique_ptr<utils::IBackgroundTask> UsersTasksManager::createTask(std::int32_t type, int id, bool restart)
{
    // The lock stays held while the factory builds the task, so a factory must not call
    // registerTaskFactory or startTask from create: the mutex is not recursive.
    std::lock_guard lock(m_factoriesMutex);
    const auto factory = m_factories.find(type);
    if (factory == m_factories.end())
        return nullptr;
    return factory->second->create(id, restart, m_reporting, m_configuration);
}

bool UsersTasksManager::startTask(std::int32_t type, int id, bool restart)
{
    auto task = createTask(type, id, restart);
    if (!task)
        return false;
    return start(std::move(task));
}

// A database error is logged and goes no further, so failing to store Running does not reach the
// manager thread as an exception.
void UsersTasksManager::onTaskStarting(int id)
{
    try
    {
        const std::shared_ptr<da::IBackgroundTasksData> data = std::get<0>(m_data());
        data->setBackgroundTaskState(id, da::BackgroundTaskState::Running, nullptr);
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(m_reporting, e);
    }
}

void UsersTasksManager::onTaskReaped(int id)
{
    const auto pending = m_restartAfterReap.find(id);
    if (pending == m_restartAfterReap.end())
        return;
    // Copied before the erase, which invalidates the iterator. The entry goes even when the
    // manager is stopping; the row then still says Pending, which resumeStoredTasks picks up at
    // the next start.
    const PendingRestart restart = pending->second;
    m_restartAfterReap.erase(pending);
    if (m_stop)
        return;
    // Called with the manager's lock held on the manager thread, which starts the new object in its next
    // pass like any other queued task.
    if (auto task = createTask(restart.type, id, restart.restart))
        m_tasks.emplace(id, std::move(task));
}

UsersTasksManager::StopResult UsersTasksManager::stopTask(int id, bool remove)
{
    if (m_stop)
        return {false, readyFuture()};
    std::lock_guard lock(m_mutex);
    // Tested again because the stop may have begun while this call waited for the lock.
    if (m_stop)
        return {false, readyFuture()};
    // A stop or removal overrides a resume that waited for the previous object to end.
    m_restartAfterReap.erase(id);
    const auto found = m_tasks.find(id);
    if (found == m_tasks.end())
        return {false, readyFuture()};
    if (found->second->started())
    {
        m_reporting.debug("BackgroundTask_{}: stop requested", id);
        return {true, found->second->requestStop(remove)};
    }
    // A queued task has no thread that could act on remove, so found is false here just as for an
    // unknown id. That tells deleteTask to delete the stored row itself.
    m_tasks.erase(found);
    return {false, readyFuture()};
}

std::shared_future<int> UsersTasksManager::pauseTask(int id, const da::AuditActor* actor)
{
    const std::shared_ptr<da::IBackgroundTasksData> data = std::get<0>(m_data());
    const auto task = data->getBackgroundTask(id, false);
    if (!task || !isOneOf(task->state, {da::BackgroundTaskState::Pending, da::BackgroundTaskState::Running}))
        return readyFuture();
    // A queued task is simply dropped by stopTask, so this stored state is what remembers the
    // pause: resumeStoredTasks passes over Paused rows.
    data->setBackgroundTaskState(id, da::BackgroundTaskState::Paused, actor);
    return stopTask(id, false).done;
}

std::shared_future<int> UsersTasksManager::deleteTask(int id, const da::AuditActor* actor)
{
    // Stopping comes first because its answer decides who deletes the row: the task's own thread
    // when it was started, otherwise this call.
    StopResult stopped = stopTask(id, true);
    const auto [data, history] = m_data();
    if (stopped.found)
    {
        // The task's thread deletes its stored task without a user; the user's record is written here.
        if (actor && actor->user && !actor->user->is_nil())
        {
            const ah::ActionHistoryRecord record(id, static_cast<std::int32_t>(ah::DatabaseObjectType::Task),
                                                 static_cast<std::int32_t>(ah::ActionHistoryOperation::Deleted), 0,
                                                 actor->user, std::nullopt);
            // The actor is told only after the record has really been stored, so a failed write
            // leaves it unmarked.
            if (history->tryStoreObject(record) && actor->markWritten)
                actor->markWritten();
        }
        return stopped.done;
    }
    data->deleteBackgroundTask(id, actor);
    return readyFuture();
}

void UsersTasksManager::resumeTask(int id, const da::AuditActor* actor, bool refreshAccess)
{
    const std::shared_ptr<da::IBackgroundTasksData> data = std::get<0>(m_data());
    const auto task = data->getBackgroundTask(id, false);
    if (!task || !isOneOf(task->state, {da::BackgroundTaskState::Paused, da::BackgroundTaskState::Completed,
                                        da::BackgroundTaskState::MaxAlarmsReached, da::BackgroundTaskState::Failed}))
        return;
    // Paused work continues from its progress, while the other three states begin again. A Failed
    // task, for example, gets restart true, yet the "completed" argument of resumeBackgroundTask
    // below stays false for it.
    const bool restart = task->state != da::BackgroundTaskState::Paused;
    {
        // Held from the lookup until the pending restart is noted. Since onTaskReaped runs under
        // the same lock, the old object cannot be reaped between a refused tryRearm and the new
        // entry, which would then find no reap to act on it.
        std::lock_guard lock(m_mutex);
        if (m_stop)
            return;
        const auto held = m_tasks.find(id);
        if (held != m_tasks.end())
        {
            auto* usersTask = dynamic_cast<UsersTask*>(held->second.get());
            // The order matters: tryRearm is reached only for a started UsersTask. A queued one
            // needs no rearming, because stopTask drops queued tasks instead of flagging them.
            if (!held->second->started() || !usersTask || usersTask->tryRearm())
            {
                // Still in its loop (or not yet started): the stop is withdrawn and the task goes on.
                data->setBackgroundTaskState(id, da::BackgroundTaskState::Running, actor);
                if (!usersTask)
                    held->second->rearm();
                return;
            }
            // The thread has left its loop and only a new object can run the work again; handing one to
            // start now would lose it to the id still held, so it is made once the old one is reaped. The
            // stored task is prepared under the lock so that the new object cannot start before.
            data->resumeBackgroundTask(id, actor, task->state == da::BackgroundTaskState::Completed, refreshAccess);
            data->setBackgroundTaskState(id, da::BackgroundTaskState::Pending, actor);
            m_restartAfterReap[id] = PendingRestart{task->taskType, restart};
            return;
        }
    }
    // No object holds the id, so the row is made ready before the start. The other way round,
    // Pending could overwrite the Running that onTaskStarting writes.
    data->resumeBackgroundTask(id, actor, task->state == da::BackgroundTaskState::Completed, refreshAccess);
    data->setBackgroundTaskState(id, da::BackgroundTaskState::Pending, actor);
    startTask(task->taskType, id, restart);
}

void UsersTasksManager::resumeStoredTasks()
{
    const bool migrated = m_configuration.getBool("Server", "EdrDataMigrated", false);
    const std::shared_ptr<da::IBackgroundTasksData> data = std::get<0>(m_data());
    const std::vector<std::unique_ptr<da::BackgroundTaskInfo>> stored = data->getBackgroundTasks();
    for (const auto& task : stored)
    {
        if (!isOneOf(task->state, {da::BackgroundTaskState::Pending, da::BackgroundTaskState::Running}))
            continue;
        const bool rulesTask = task->taskType == static_cast<std::int32_t>(da::BackgroundTaskType::RuleMatching) ||
                               task->taskType == static_cast<std::int32_t>(da::BackgroundTaskType::ResolveExclusions);
        if (migrated && rulesTask)
        {
            if (data->setBackgroundTaskState(task->taskId, da::BackgroundTaskState::Failed, nullptr))
                m_reporting.debug("Task {} automatically failed due to removal of rules support", task->taskId);
            continue;
        }
        // restart is false, so a task interrupted by the server's stop goes on from its stored
        // progress.
        startTask(task->taskType, task->taskId, false);
    }
}

}  // namespace tasks
