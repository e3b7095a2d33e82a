#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/telemetry/Sample.h"
#include "common/threadpool/TaskStatistics.h"
#include "common/threads/ITaskQueue.h"
#include "common/threads/StopEvent.h"
#include "common/threads/ThreadWorker.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"

namespace utils
{

namespace threadpool_detail
{
// Writes the queue-insertion trace event when a trace session listens; never fails.
void traceQueueInsertion(std::uint32_t queueLength, const char* poolName) noexcept;
}  // namespace threadpool_detail

// The program's own pool of worker threads. Every task carries a tag; at most perTagLimit(tag) tasks of
// one tag run at once (the uploads of one computer one after another), except tasks with the default
// tag, which are never held back.
template <typename Tag, typename Task, template <typename, typename> class QueuePolicy>
class ThreadPool : public utils::ITaskQueue
{
public:
    using Queue = QueuePolicy<Tag, Task>;
    using QueueSizeLimit = std::function<unsigned int()>;
    using PerTagLimit = std::function<std::size_t(const Tag&)>;
    using WaitSample = telemetry::Sample<std::chrono::duration<double>>;

    enum class PushResult
    {
        Queued = 0,
        TimedOut = 1,
        Stopped = 2
    };
    enum class Priority
    {
        Normal = 0,
        High = 1
    };

    // The pool under its held lock, for callers that must decide and push in one step.
    class LockedAccess
    {
    public:
        LockedAccess(ThreadPool& pool, std::unique_lock<std::mutex>& lock) : m_pool(pool), m_lock(lock) {}
        unsigned int queueSizeLimit() const { return m_pool.m_queueSizeLimit(); }
        Queue& queue() { return m_pool.m_queue; }
        PushResult pushLocked(Priority priority, std::unique_ptr<Task>& task,
                              std::optional<utils::Ticks> timeLimit = std::nullopt)
        {
            return m_pool.pushLocked(m_lock, priority, task, timeLimit);
        }
        std::unordered_map<Tag, utils::TaskStatistics> snapshotPerTag() const { return m_pool.snapshotLocked(); }

    private:
        ThreadPool& m_pool;
        std::unique_lock<std::mutex>& m_lock;
    };

    // `time` stamps the tasks the pool makes, measures their waits and bounds a push's wait for room;
    // the workers time their tasks with it too. It must outlive the pool.
    ThreadPool(const char* name, utils::ITimeSource& time, QueueSizeLimit queueSizeLimit, PerTagLimit perTagLimit,
               Tag defaultTag = Tag{})
        : m_time(time),
          m_queueSizeLimit(std::move(queueSizeLimit)),
          m_perTagLimit(std::move(perTagLimit)),
          m_name(name),
          m_defaultTag(std::move(defaultTag))
    {
    }

    ~ThreadPool() override { stop(); }

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    static PerTagLimit defaultConcurrentTasksLimitPerTagCbk()
    {
        return [](const Tag&) -> std::size_t { return 1; };
    }

    static QueueSizeLimit defaultQueueSizeLimitCbk()
    {
        return []() -> unsigned int { return 512; };
    }

    // A task made from the task type's own arguments (its job and tag first), created now on the pool's clock.
    template <typename... Args>
    std::unique_ptr<Task> newTask(Args&&... args) const
    {
        return std::make_unique<Task>(std::forward<Args>(args)..., m_time.get().steadyNow());
    }

    // Wraps a callable into a task and the future of its result; the job's exception lands in the
    // future and never reaches the worker.
    template <typename Job>
    auto makeTask(Tag tag, Job&& job) const
    {
        using R = std::invoke_result_t<std::decay_t<Job>&>;
        auto packaged = std::make_shared<std::packaged_task<R()>>(std::forward<Job>(job));
        std::future<R> future = packaged->get_future();
        auto task = newTask([packaged]() { (*packaged)(); }, std::move(tag));
        return std::make_pair(std::move(task), std::move(future));
    }

    void start(utils::ThreadWorkerFactory factory, std::size_t count)
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = false;
            m_restarting = false;
        }
        std::lock_guard lock(m_workersMutex);
        m_factory = factory;
        for (std::size_t index = 0; index < count; ++index)
        {
            m_workers.push_back(factory(this, static_cast<std::uint32_t>(index)));
            ++m_workerCount;
            m_workers.back()->start();
        }
    }

    // Returns once every worker has finished its task and ended; queued tasks are dropped unrun.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_taskAvailable.notify_all();
        m_roomAvailable.notify_all();
        {
            std::lock_guard lock(m_workersMutex);
            m_workers.clear();
        }
        m_workerCount = 0;
        Queue dropped;
        {
            std::lock_guard lock(m_mutex);
            std::swap(dropped, m_queue);
        }
        // Destroyed outside the lock: a dropped task's destructor may call back into the pool.
    }

    // Replaces the workers by `count` new ones; queued tasks stay and run on the new workers.
    void restart(std::size_t count)
    {
        {
            std::lock_guard lock(m_mutex);
            m_restarting = true;
        }
        m_taskAvailable.notify_all();
        m_roomAvailable.notify_all();
        utils::ThreadWorkerFactory factory;
        {
            std::lock_guard lock(m_workersMutex);
            m_workers.clear();
            factory = m_factory;
        }
        m_workerCount = 0;
        start(factory ? factory : utils::ThreadWorkerFactory(&utils::makeThreadWorker), count);
    }

    // Moves from `task` only when the result is Queued; otherwise the caller still owns it.
    PushResult push(Priority priority, std::unique_ptr<Task>& task,
                    std::optional<utils::Ticks> timeLimit = std::nullopt)
    {
        std::unique_lock lock(m_mutex);
        return pushLocked(lock, priority, task, timeLimit);
    }

    template <typename Function>
    decltype(auto) withLockedAccess(Function&& function)
    {
        std::unique_lock lock(m_mutex);
        LockedAccess access(*this, lock);
        return function(access);
    }

    // Runs `job` on the pool until it returns true or the server stops, pausing `interval` between
    // attempts on the stop event. Each attempt is a new task at the back of the queue.
    template <typename Job>
    void retryUntilSuccess(Job&& job, utils::Ticks interval, utils::StopEvent& stopEvent = utils::getStopEvent())
    {
        auto [task, future] = makeTask(
            m_defaultTag, [this, job = std::decay_t<Job>(std::forward<Job>(job)), interval, &stopEvent]() mutable {
                if (job())
                    return;
                if (stopEvent.waitFor(interval.count()) || stopEvent.isSet())
                    return;
                retryUntilSuccess(job, interval, stopEvent);
            });
        push(Priority::Normal, task);
    }

    std::size_t pendingTaskCount() const
    {
        std::size_t busy = 0;
        {
            std::lock_guard lock(m_workersMutex);
            for (const auto& worker : m_workers)
                if (!worker->isIdle())
                    ++busy;
        }
        std::lock_guard lock(m_mutex);
        return busy + m_queue.size();
    }

    WaitSample queueWaitSample() const
    {
        std::lock_guard lock(m_mutex);
        return m_waitSample;
    }

    bool isQueueFull() const
    {
        std::lock_guard lock(m_mutex);
        return m_queue.size() >= m_queueSizeLimit();
    }

    std::unordered_map<Tag, utils::TaskStatistics> snapshotPerTag() const
    {
        std::lock_guard lock(m_mutex);
        return snapshotLocked();
    }

    std::int64_t workerCount() const noexcept { return m_workerCount.load(); }

    // ITaskQueue
    void waitForTask(std::unique_ptr<utils::IThreadPoolTask>& result) override
    {
        result.reset();
        std::unique_lock lock(m_mutex);
        std::unique_ptr<Task> task;
        for (;;)
        {
            if (m_stopping || m_restarting)
                return;
            task = m_queue.takeFirst([this](const Task& t) { return eligible(t); });
            if (task)
                break;
            m_taskAvailable.wait(lock);
        }
        auto now = m_time.get().steadyNow();
        m_running[task->tag()][task.get()] = now;
        m_roomAvailable.notify_one();
        std::chrono::duration<double> waited = now - task->creationTime();
        m_waitSample.merge(WaitSample::ofValue(waited));
        result = std::move(task);
    }

    void taskFinished(utils::IThreadPoolTask* finished) override
    {
        auto* task = static_cast<Task*>(finished);
        std::lock_guard lock(m_mutex);
        m_running[task->tag()].erase(finished);
    }

    const char* name() const override { return m_name; }

    utils::ITimeSource& timeSource() const override { return m_time.get(); }

private:
    bool eligible(const Task& task) const
    {
        if (task.tag() == m_defaultTag)
            return true;
        auto it = m_running.find(task.tag());
        if (it == m_running.end())
            return true;
        return it->second.size() < m_perTagLimit(task.tag());
    }

    PushResult pushLocked(std::unique_lock<std::mutex>& lock, Priority priority, std::unique_ptr<Task>& task,
                          std::optional<utils::Ticks> timeLimit)
    {
        using Clock = std::chrono::steady_clock;
        std::optional<Clock::time_point> deadline;
        if (timeLimit)
        {
            Clock::time_point now = m_time.get().steadyNow();
            if (timeLimit->count() <= 0)
            {
                deadline = now;
            }
            else
            {
                auto limit = std::chrono::duration_cast<Clock::duration>(
                    std::min(*timeLimit, std::chrono::duration_cast<utils::Ticks>(Clock::time_point::max() - now)));
                deadline = now + limit;
            }
        }
        const bool high = Queue::HasPriorities && priority == Priority::High;
        if (!high)
        {
            while (m_queue.size() >= m_queueSizeLimit())
            {
                if (m_stopping)
                    return PushResult::Stopped;
                if (!deadline)
                {
                    m_time.get().wait(lock, m_roomAvailable, std::nullopt);
                    continue;
                }
                const Clock::time_point now = m_time.get().steadyNow();
                if (now >= *deadline)
                    return PushResult::TimedOut;
                // Rounded up: a wait that ends a little early would find the time not yet run out and wait again.
                m_time.get().wait(lock, m_roomAvailable, std::chrono::ceil<std::chrono::milliseconds>(*deadline - now));
            }
        }
        if (m_stopping)
            return PushResult::Stopped;
        threadpool_detail::traceQueueInsertion(static_cast<std::uint32_t>(m_queue.size()), m_name);
        if (high)
            m_queue.pushFront(std::move(task));
        else
            m_queue.pushBack(std::move(task));
        m_taskAvailable.notify_all();
        return PushResult::Queued;
    }

    std::unordered_map<Tag, utils::TaskStatistics> snapshotLocked() const
    {
        using namespace std::chrono;
        std::unordered_map<Tag, utils::TaskStatistics> result;
        std::unordered_map<Tag, int64_t> waitSums, runSums;
        auto now = m_time.get().steadyNow();
        m_queue.forEach([&](const Task& task) {
            utils::TaskStatistics& line = result[task.tag()];
            int64_t age = duration_cast<nanoseconds>(now - task.creationTime()).count();
            ++line.queuedTaskCount;
            waitSums[task.tag()] += age;
            line.oldestQueuedTaskAge = std::max(line.oldestQueuedTaskAge, age);
        });
        for (const auto& [tag, tasks] : m_running)
        {
            if (tasks.empty())
                continue;
            utils::TaskStatistics& line = result[tag];
            for (const auto& [task, started] : tasks)
            {
                int64_t duration = duration_cast<nanoseconds>(now - started).count();
                ++line.busyWorkerCount;
                runSums[tag] += duration;
                line.maxRunningTaskDuration = std::max(line.maxRunningTaskDuration, duration);
            }
        }
        for (auto& [tag, line] : result)
        {
            if (line.queuedTaskCount)
                line.avgQueueWaitTime = waitSums[tag] / line.queuedTaskCount;
            if (line.busyWorkerCount)
                line.avgRunningTaskDuration = runSums[tag] / line.busyWorkerCount;
        }
        return result;
    }

    std::reference_wrapper<utils::ITimeSource> m_time;
    bool m_stopping = false;
    bool m_restarting = false;
    QueueSizeLimit m_queueSizeLimit;
    PerTagLimit m_perTagLimit;
    std::vector<std::unique_ptr<utils::ThreadWorker>> m_workers;
    utils::ThreadWorkerFactory m_factory;
    std::atomic<std::int64_t> m_workerCount{0};
    Queue m_queue;
    mutable std::mutex m_mutex;
    mutable std::mutex m_workersMutex;
    std::condition_variable m_taskAvailable;
    std::condition_variable m_roomAvailable;
    const char* m_name;
    Tag m_defaultTag;
    std::unordered_map<Tag, std::unordered_map<const utils::IThreadPoolTask*, std::chrono::steady_clock::time_point>>
        m_running;
    WaitSample m_waitSample;
};

}  // namespace utils
