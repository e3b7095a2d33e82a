#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class IReporting;

namespace utils
{

class ITaskQueue;
class IThreadPoolTask;

// One worker thread of the thread pool: names itself after the pool, runs the pool's tasks one at a
// time and keeps its idle state and busy time.
class ThreadWorker
{
public:
    ThreadWorker(ITaskQueue* queue, std::uint32_t index);
    virtual ~ThreadWorker();

    ThreadWorker(const ThreadWorker&) = delete;
    ThreadWorker& operator=(const ThreadWorker&) = delete;

    // Resets the busy time and starts the thread; std::system_error when no thread can be created.
    virtual void start();
    // Waits for the thread to end; does nothing when there is none.
    virtual void join();
    virtual bool isIdle() const;

    // Time spent inside tasks since the last start, in ticks of 100 ns. Written by the worker thread
    // only, so another thread may see a value that lags by the task in progress.
    std::int64_t busyTime() const { return m_busyTime.load(std::memory_order_relaxed); }

    // Where a task that lets an exception out is reported (nowhere until set); such a task never ends the worker.
    void setReporting(IReporting& reporting) { m_reporting = reporting; }
    // Run on the worker's thread before its first task (e.g. to mark it as one that answers waiting clients).
    void setThreadStart(std::function<void()> threadStart) { m_threadStart = std::move(threadStart); }

protected:
    // The thread body.
    virtual void run();

private:
    void runGuarded(IThreadPoolTask& task) noexcept;

    std::thread m_thread;
    ITaskQueue* m_queue;
    std::uint32_t m_index;
    std::atomic<bool> m_idle{false};
    std::atomic<std::int64_t> m_busyTime{0};
    std::reference_wrapper<IReporting> m_reporting;
    std::function<void()> m_threadStart;
};

using ThreadWorkerFactory = std::function<std::unique_ptr<ThreadWorker>(ITaskQueue*, std::uint32_t)>;

// A new worker, not yet started; the pool calls it once per worker with the indices 0, 1, 2...
std::unique_ptr<ThreadWorker> makeThreadWorker(ITaskQueue* queue, std::uint32_t index);

// Makes workers as makeThreadWorker does, each reporting a task that fails to `reporting`, which must
// outlive the pool's workers, and running `threadStart` (when given) on its thread before its first task.
// The pool keeps the factory, so the workers of a restart report there too.
ThreadWorkerFactory threadWorkersReportingTo(IReporting& reporting, std::function<void()> threadStart = {});

}  // namespace utils
