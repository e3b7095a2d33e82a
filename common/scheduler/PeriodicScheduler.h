#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/scheduler/IPeriodicScheduler.h"

class IReporting;

namespace utils
{
class ITimeSource;
}

namespace utils
{

// Keeps the tasks in order of their next run and starts each run when it falls due, from its one
// "Periodic Scheduler" thread. The next run is always the previous scheduled time plus the interval,
// so a late run does not shift the task's phase.
class PeriodicScheduler : public utils::IPeriodicScheduler
{
public:
    PeriodicScheduler(IReporting& reporting, utils::ITimeSource& clock);
    // Stops the thread and destroys all tasks once their runs in progress have ended.
    ~PeriodicScheduler() override;

    PeriodicScheduler(const PeriodicScheduler&) = delete;
    PeriodicScheduler& operator=(const PeriodicScheduler&) = delete;

    void addTask(std::unique_ptr<PeriodicTask> task) override;
    void rescheduleTask(std::string_view name, utils::TimePoint time) override;
    void advanceTask(std::string_view name, utils::TimePoint time) override;
    void removeTask(std::string_view name) override;
    PeriodicTask* findTask(std::string_view name) override;
    void describeTasks() override;

private:
    struct Entry
    {
        utils::TimePoint time;
        std::unique_ptr<PeriodicTask> task;
    };

    IReporting& reporting() const;
    // Under the mutex: keeps the list in (time, task) order and wakes the thread for a new first entry.
    void insert(Entry entry);
    std::vector<Entry>::iterator findEntry(std::string_view name);
    // Under the mutex: hands out removed tasks whose own run has ended, for destruction outside it.
    std::vector<std::unique_ptr<PeriodicTask>> takeFinishedRetired();
    void threadMain();

    IReporting& m_reporting;
    utils::ITimeSource& m_clock;
    std::vector<Entry> m_tasks;
    // Tasks removed from inside their own run; destroyed once that run has ended.
    std::vector<std::unique_ptr<PeriodicTask>> m_retired;
    std::atomic<bool> m_stopRequested{false};
    std::condition_variable m_wakeUp;
    std::mutex m_mutex;
    std::thread m_thread;
    const std::int64_t m_lateThresholdMs = 300;
};

}  // namespace utils
