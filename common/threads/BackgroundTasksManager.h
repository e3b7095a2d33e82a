#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/threads/IBackgroundTask.h"

class IReporting;

namespace utils
{

// Runs long jobs each on a thread of its own, at most a fixed number at once; the others wait in the
// table, lowest id first. The manager's own thread starts queued jobs and reaps finished ones and never
// runs job code.
class BackgroundTasksManager
{
public:
    // Starts the manager thread at once.
    BackgroundTasksManager(IReporting& reporting, int maxParallelTasks, std::string name);
    BackgroundTasksManager(const BackgroundTasksManager&) = delete;
    BackgroundTasksManager& operator=(const BackgroundTasksManager&) = delete;
    // Asks the started jobs to stop, waits for their threads and destroys the queued ones unrun.
    virtual ~BackgroundTasksManager();

    // Hands a job over; false (the job destroyed) once the manager is stopping. A job whose id the table
    // already holds is destroyed and the earlier one stays; that still counts as accepted.
    bool start(std::unique_ptr<IBackgroundTask>&& task);

    const std::string& name() const noexcept { return m_name; }

protected:
    // Called for each job just before its thread is created, with the manager's lock held: it may block
    // but must not call back into the manager.
    virtual void onTaskStarting(int id);
    // Called by the manager thread after a finished job was erased from the table, with the lock held;
    // a derived manager may put a new job of the same id into the table here.
    virtual void onTaskReaped(int id);

    // Derived managers must stop the manager thread in their own destructor, before their members go,
    // since onTaskStarting may still be running on it until then.
    void stopManager();

    IReporting& m_reporting;
    std::mutex m_mutex;
    std::map<int, std::unique_ptr<IBackgroundTask>> m_tasks;
    std::atomic<bool> m_stop{false};

private:
    void run();
    void onTaskFinished(int id, bool finished);
    void reapLocked();
    void startQueuedLocked();

    const int m_maxParallelTasks;
    const std::string m_name;
    unsigned m_running = 0;
    std::vector<int> m_finished;
    std::condition_variable m_wake;
    std::thread m_thread;
};

}  // namespace utils
