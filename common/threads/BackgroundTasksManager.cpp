#include "common/threads/BackgroundTasksManager.h"

#include <exception>
#include <future>
#include <system_error>
#include <utility>

#include "common/reporting/IReporting.h"
#include "common/system/ThreadName.h"

namespace utils
{

BackgroundTasksManager::BackgroundTasksManager(IReporting& reporting, int maxParallelTasks, std::string name)
    : m_reporting(reporting), m_maxParallelTasks(maxParallelTasks > 0 ? maxParallelTasks : 1), m_name(std::move(name))
{
    m_thread = std::thread([this] { run(); });
}

BackgroundTasksManager::~BackgroundTasksManager()
{
    stopManager();
    // The jobs still in the table go now; a started one was joined by the manager thread's stop pass.
    m_tasks.clear();
}

void BackgroundTasksManager::stopManager()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool BackgroundTasksManager::start(std::unique_ptr<IBackgroundTask>&& task)
{
    std::unique_ptr<IBackgroundTask> job = std::move(task);
    if (!job)
        return false;
    if (m_stop)
        return false;
    const int id = job->id();
    {
        std::lock_guard lock(m_mutex);
        // Checked again under the lock: once the stop pass walks the table unlocked, nothing may join it.
        if (m_stop)
            return false;
        if (!m_tasks.contains(id))
            m_tasks.emplace(id, std::move(job));
        if (m_running < static_cast<unsigned>(m_maxParallelTasks))
            m_wake.notify_all();
    }
    m_reporting.debug("{}: BackgroundTask_{} start requested", m_name, id);
    return true;
}

void BackgroundTasksManager::onTaskStarting(int) {}

void BackgroundTasksManager::onTaskReaped(int) {}

void BackgroundTasksManager::onTaskFinished(int id, bool finished)
{
    m_reporting.debug("{}: BackgroundTask_{} stopped{}", m_name, id, finished ? " and finished" : "");
    // During shutdown the stop pass joins the job with the lock released; waiting for the lock here could
    // only delay that.
    if (m_stop)
        return;
    std::lock_guard lock(m_mutex);
    m_finished.push_back(id);
    m_wake.notify_all();
}

void BackgroundTasksManager::reapLocked()
{
    for (const int id : m_finished)
    {
        const auto found = m_tasks.find(id);
        if (found == m_tasks.end())
            continue;
        m_tasks.erase(found);
        if (m_running > 0)
            --m_running;
        try
        {
            onTaskReaped(id);
        }
        catch (const std::exception& e)
        {
            m_reporting.errorWithException(e, "{}: BackgroundTask_{} reaped", m_name, id);
        }
    }
    m_finished.clear();
}

void BackgroundTasksManager::startQueuedLocked()
{
    for (auto& [id, job] : m_tasks)
    {
        if (m_running >= static_cast<unsigned>(m_maxParallelTasks) || m_running >= m_tasks.size())
            break;
        if (job->m_started)
            continue;
        ++m_running;
        m_reporting.debug("{}: BackgroundTask_{} starting", m_name, id);
        try
        {
            onTaskStarting(id);
        }
        catch (const std::exception& e)
        {
            m_reporting.errorWithException(e, "{}: BackgroundTask_{} starting", m_name, id);
        }
        job->m_started = true;
        IBackgroundTask* raw = job.get();
        try
        {
            job->m_thread = std::thread([this, raw] {
                raw->threadBody([this](int finishedId, bool finished) { onTaskFinished(finishedId, finished); });
            });
        }
        catch (const std::system_error& e)
        {
            // Without a thread the job cannot run; it is reaped like one that ended, so that its place
            // is free again and the next pass does not try it forever.
            m_reporting.errorWithException(e, "{}: BackgroundTask_{} could not be started", m_name, id);
            m_finished.push_back(id);
        }
    }
}

void BackgroundTasksManager::run()
{
    utils::setThreadName(0, m_name.c_str());
    std::unique_lock lock(m_mutex);
    while (true)
    {
        m_wake.wait(lock, [this] {
            return m_stop || !m_finished.empty() ||
                   (m_running < m_tasks.size() && m_running < static_cast<unsigned>(m_maxParallelTasks));
        });
        if (m_stop)
            break;
        if (!m_finished.empty())
        {
            reapLocked();
            continue;
        }
        startQueuedLocked();
    }

    for (auto& [id, job] : m_tasks)
    {
        if (!job->m_started)
            continue;
        try
        {
            (void)job->requestStop(false);
        }
        catch (const std::exception& e)
        {
            m_reporting.errorWithException(e, "{}: BackgroundTask_{} stop", m_name, id);
        }
    }
    lock.unlock();
    // Joined without the lock: a job ending now may still log, and it never waits for the lock once the
    // stop flag is set.
    for (auto& [id, job] : m_tasks)
    {
        if (job->m_thread.joinable())
            job->m_thread.join();
    }
}

}  // namespace utils
