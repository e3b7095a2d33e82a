/*
 * Runs the loop of a pool thread: wait for a task, run it with exceptions contained, tell the
 * queue, add up the time, wait again. The queue ends the loop by returning from the wait with no
 * task, so joining a worker blocks until the queue does that. The queue must outlive the thread,
 * which reads its name, clock and tasks.
 */
#include "common/threads/ThreadWorker.h"

#include <chrono>

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "common/system/ThreadName.h"
#include "common/threads/ITaskQueue.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"

namespace utils
{

void ThreadWorker::runGuarded(IThreadPoolTask& task) noexcept
{
    // Tasks handle their own failures; one that does not must still not take the process down.
    try
    {
        task.run();
    }
    catch (const std::exception& e)
    {
        m_reporting.get().errorWithException(e, "Thread pool task failed");
    }
    catch (...)
    {
        m_reporting.get().error("Thread pool task failed. Unknown exception");
    }
}

ThreadWorker::ThreadWorker(ITaskQueue* queue, std::uint32_t index)
    : m_queue(queue), m_index(index), m_reporting(DummyIReporting::instance())
{
}

ThreadWorker::~ThreadWorker()
{
    if (m_thread.joinable())
        m_thread.join();
}

void ThreadWorker::start()
{
    m_busyTime.store(0, std::memory_order_relaxed);
    // Counts as idle from here on, even before the thread reaches its first wait.
    m_idle = true;
    m_thread = std::thread(&ThreadWorker::run, this);
}

void ThreadWorker::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool ThreadWorker::isIdle() const
{
    return m_idle;
}

void ThreadWorker::run()
{
    if (const char* poolName = m_queue->name())
    {
        // A pool named "Net" with index 0 gives "Net Thread #0".
        const std::string threadName = fmt::format("{} Thread #{}", poolName, m_index);
        utils::setThreadName(utils::currentThreadId(), threadName.c_str());
    }
    if (m_threadStart)
    {
        try
        {
            // A std::exception thrown here is reported and the worker still goes on to take tasks.
            m_threadStart();
        }
        catch (const std::exception& e)
        {
            m_reporting.get().errorWithException(e, "Thread pool worker start failed");
        }
    }

    std::unique_ptr<IThreadPoolTask> task;
    m_queue->waitForTask(task);
    while (task)
    {
        m_idle = false;
        // The wall clock, as the busy time is kept in its ticks.
        const std::int64_t started = m_queue->timeSource().now().time_since_epoch().count();
        runGuarded(*task);
        const std::int64_t ended = m_queue->timeSource().now().time_since_epoch().count();
        // Called while the task still exists, so the pointer is valid during the call.
        m_queue->taskFinished(task.get());
        // A plain load and store suffice because only this thread writes while it runs: 1000 to
        // 1250 adds 250 ticks.
        m_busyTime.store(m_busyTime.load(std::memory_order_relaxed) + (ended - started), std::memory_order_relaxed);
        m_idle = true;
        // Destroys the task now; the next wait may block for long and would otherwise keep its
        // resources alive.
        task.reset();
        m_queue->waitForTask(task);
    }
}

std::unique_ptr<ThreadWorker> makeThreadWorker(ITaskQueue* queue, std::uint32_t index)
{
    return std::make_unique<ThreadWorker>(queue, index);
}

ThreadWorkerFactory threadWorkersReportingTo(IReporting& reporting, std::function<void()> threadStart)
{
    return [&reporting, threadStart = std::move(threadStart)](ITaskQueue* queue, std::uint32_t index) {
        auto worker = makeThreadWorker(queue, index);
        // Set before the worker starts, as its thread reads these members without a lock.
        worker->setReporting(reporting);
        if (threadStart)
            worker->setThreadStart(threadStart);
        return worker;
    };
}

}  // namespace utils
