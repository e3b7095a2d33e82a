#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <thread>

namespace utils
{

// A long job that a BackgroundTasksManager runs on a thread of its own. The manager owns the object from
// the hand-over until it reaps the job after its thread has called back.
class IBackgroundTask
{
public:
    // Called exactly once by the job's thread, as its last act: the job's id and whether its work came
    // to its natural end (false when it was stopped or failed).
    using FinishedCallback = std::function<void(int id, bool finished)>;

    explicit IBackgroundTask(int id) noexcept : m_id(id) {}
    IBackgroundTask(const IBackgroundTask&) = delete;
    IBackgroundTask& operator=(const IBackgroundTask&) = delete;
    // Joins the thread; std::system_error (resource deadlock) when called on the job's own thread.
    virtual ~IBackgroundTask() noexcept(false);

    // Asks the job to stop; the future becomes ready when the job's thread has finished its work. With
    // remove the job also deletes what it stored of itself.
    virtual std::shared_future<int> requestStop(bool remove) = 0;
    // Lets a job that its manager still holds run on; the base does nothing.
    virtual void rearm() {}
    // The body of the job's thread.
    virtual void threadBody(FinishedCallback onFinished) = 0;

    int id() const noexcept { return m_id; }
    bool started() const noexcept { return m_started.load(); }

private:
    friend class BackgroundTasksManager;

    const int m_id;
    std::thread m_thread;
    std::atomic<bool> m_started{false};
};

}  // namespace utils
