/*
 * Runs a stored background task on a thread: threadBody calls runOnce, which loads the record,
 * passes it to initialize, repeats runLoopBody until that returns false or a stop is requested,
 * and then calls finish. Other threads steer the run through requestStop and tryRearm, with
 * m_mutex guarding the flags and the promise they share with it.
 */
#include "tasks/background/UsersTask.h"

#include <exception>
#include <memory>
#include <utility>

#include "common/reporting/IReporting.h"
#include "common/system/ThreadName.h"
#include "common/utils/ITimeSource.h"
#include "db/SQLException.h"
#include "db/access/BackgroundTaskInfo.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/statements/RetrySqlCall.h"

#include <fmt/format.h>

namespace tasks
{

UsersTask::UsersTask(int id, bool restart, da::DataAreaSupplier<da::IBackgroundTasksData> storedTasks,
                     IReporting& reporting, const utils::ConfigurationManager& configuration,
                     const utils::ITimeSource& time)
    : IBackgroundTask(id),
      m_storedTask(std::move(storedTasks)),
      m_reporting(reporting),
      m_configuration(configuration),
      m_time(time),
      m_restart(restart),
      m_doneFuture(m_done.get_future().share())
{
}

// The stop takes effect between two steps, not within one. A removal once asked for is not
// withdrawn by a later call without it.
std::shared_future<int> UsersTask::requestStop(bool remove)
{
    std::lock_guard lock(m_mutex);
    m_stop = true;
    if (remove)
        m_remove = true;
    return m_doneFuture;
}

void UsersTask::rearm()
{
    (void)tryRearm();
}

bool UsersTask::tryRearm()
{
    std::lock_guard lock(m_mutex);
    m_stop = false;
    // A promise can be set only once, so a used one is replaced. An open one is kept, since
    // callers may still be waiting on its future.
    if (m_doneFuture.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
    {
        m_done = std::promise<int>();
        m_doneFuture = m_done.get_future().share();
    }
    // True means the running loop will carry on; false means it has already ended.
    return !m_loopEnded;
}

bool UsersTask::runOnce()
{
    const utils::TimePoint begin = m_time.now();
    {
        const std::shared_ptr<da::IBackgroundTasksData> data = m_storedTask();
        std::unique_ptr<da::BackgroundTaskInfo> info = data->getBackgroundTask(id(), true);
        if (info)
            initialize(info.get(), m_restart);
    }

    std::unique_lock lock(m_mutex);
    bool finished = false;
    while (true)
    {
        if (m_stop)
            break;
        // Unlocked during the step, so that a stop can be requested while it works.
        lock.unlock();
        if (!runLoopBody())
        {
            finished = true;
            lock.lock();
            m_loopEnded = true;
            lock.unlock();
            break;
        }
        lock.lock();
    }
    // The lock is still held from the stop check, so a rearm cannot slip in between that check and
    // this flag.
    if (lock.owns_lock())
        m_loopEnded = true;

    finish(m_time.now() - begin);
    // A removal asked for during the last step is carried out too, though the loop ended on its own.
    if (!lock.owns_lock())
        lock.lock();
    if (m_remove)
    {
        const std::shared_ptr<da::IBackgroundTasksData> data = m_storedTask();
        data->deleteBackgroundTask(id(), nullptr);
    }
    return finished;
}

void UsersTask::threadBody(FinishedCallback onFinished)
{
    utils::setThreadName(0, fmt::format("Background Task #{}", id()).c_str());
    bool finished = false;
    try
    {
        finished = runOnce();
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(m_reporting, e);
        markFailed();
    }
    catch (const std::exception& e)
    {
        m_reporting.logWithException(Error, e, "UserTask {} terminated", id());
        markFailed();
    }
    {
        std::lock_guard lock(m_mutex);
        m_loopEnded = true;
        m_stop = false;
        // A rearm after the run ended made a fresh promise; either way the one set here is the current one.
        try
        {
            m_done.set_value(1);
        }
        catch (const std::future_error&)
        {
            // Already set by an earlier run that a rearm did not renew.
        }
    }
    // Called after the lock is released, so the callback can call back into the task.
    onFinished(id(), finished);
}

// Handles its own exceptions, since the database may be the very thing that failed and nothing may
// escape the thread.
void UsersTask::markFailed()
{
    try
    {
        const std::shared_ptr<da::IBackgroundTasksData> data = m_storedTask();
        data->setBackgroundTaskState(id(), da::BackgroundTaskState::Failed, nullptr);
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(m_reporting, e);
    }
    catch (const std::exception& e)
    {
        m_reporting.logWithException(Error, e, "UserTask {} terminated", id());
    }
}

}  // namespace tasks
