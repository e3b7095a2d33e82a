#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/system/ThreadName.h"
#include "common/threads/ITaskQueue.h"
#include "common/threads/ThreadWorker.h"
#include "tests/support/FakeTimeSource.h"
#include "tests/support/RealTime.h"
#include "tests/support/RecordingReporter.h"

namespace
{

// A queue that hands out the tasks it was given and then tells the worker to end.
class ScriptedQueue : public utils::ITaskQueue
{
public:
    explicit ScriptedQueue(const char* name, utils::ITimeSource& time = vqtest::realTime()) : m_name(name), m_time(time)
    {
    }

    void push(std::unique_ptr<utils::IThreadPoolTask> task) { m_tasks.push_back(std::move(task)); }

    void waitForTask(std::unique_ptr<utils::IThreadPoolTask>& task) override
    {
        std::lock_guard lock(m_mutex);
        if (m_tasks.empty())
            return;
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
    }

    void taskFinished(utils::IThreadPoolTask* task) override
    {
        std::lock_guard lock(m_mutex);
        finished.push_back(task);
    }

    const char* name() const override { return m_name; }

    utils::ITimeSource& timeSource() const override { return m_time; }

    std::vector<utils::IThreadPoolTask*> finished;

private:
    const char* m_name;
    utils::ITimeSource& m_time;
    std::mutex m_mutex;
    std::deque<std::unique_ptr<utils::IThreadPoolTask>> m_tasks;
};

// Records the thread's name and whether the worker counted as busy while it ran.
class ProbeTask : public utils::IThreadPoolTask
{
public:
    ProbeTask(utils::ThreadWorker*& worker, std::vector<std::string>& names, std::vector<bool>& idleSeen)
        : m_worker(worker), m_names(names), m_idleSeen(idleSeen)
    {
    }

    void run() override
    {
        char buffer[16];
        m_names.emplace_back(utils::currentThreadName(buffer));
        m_idleSeen.push_back(m_worker->isIdle());
    }

private:
    utils::ThreadWorker*& m_worker;
    std::vector<std::string>& m_names;
    std::vector<bool>& m_idleSeen;
};

TEST(ThreadWorkerTest, RunsEveryTaskOnANamedThreadAndReportsEachFinished)
{
    struct Case
    {
        const char* poolName;
        std::uint32_t index;
        std::string expectedName;  // cut to the kernel's 15 bytes
    };
    const Case cases[] = {
        {"Pool", 3, "Pool Thread #3"},
        {"Server Pool", 3, "Server Pool Thr"},
    };
    for (const auto& c : cases)
    {
        ScriptedQueue queue(c.poolName);
        std::vector<std::string> names;
        std::vector<bool> idleSeen;
        utils::ThreadWorker* workerPtr = nullptr;
        std::vector<utils::IThreadPoolTask*> pushed;
        for (int i = 0; i < 3; ++i)
        {
            auto task = std::make_unique<ProbeTask>(workerPtr, names, idleSeen);
            pushed.push_back(task.get());
            queue.push(std::move(task));
        }
        auto worker = utils::makeThreadWorker(&queue, c.index);
        workerPtr = worker.get();
        EXPECT_FALSE(worker->isIdle());
        worker->start();
        worker->join();

        EXPECT_EQ(queue.finished, pushed);
        EXPECT_EQ(names, std::vector<std::string>(3, c.expectedName));
        EXPECT_EQ(idleSeen, std::vector<bool>(3, false));
        EXPECT_TRUE(worker->isIdle());
        EXPECT_GE(worker->busyTime(), 0);
        worker->join();  // a second join does nothing
    }
}

TEST(ThreadWorkerTest, BusyTimeAddsUpEachTasksRunOnThePoolsWallClock)
{
    vqtest::FakeTimeSource clock;
    const utils::TimePoint start{utils::Ticks(1'000'000)};
    // Readings before and after each of the two tasks: 5 ms, then 7 ms, with 30 ms idle between them.
    clock.stepThrough({start, start + std::chrono::milliseconds(5), start + std::chrono::milliseconds(35),
                       start + std::chrono::milliseconds(42)});
    ScriptedQueue queue("Server Pool", clock);
    std::vector<std::string> names;
    std::vector<bool> idleSeen;
    utils::ThreadWorker* workerPtr = nullptr;
    for (int i = 0; i < 2; ++i)
        queue.push(std::make_unique<ProbeTask>(workerPtr, names, idleSeen));
    auto worker = utils::makeThreadWorker(&queue, 0);
    workerPtr = worker.get();
    worker->start();
    worker->join();
    EXPECT_EQ(worker->busyTime(), utils::Ticks(std::chrono::milliseconds(12)).count());
}

TEST(ThreadWorkerTest, UnnamedPoolLeavesTheThreadNameAlone)
{
    // A new thread inherits its creator's name, so name the creator to something recognisable.
    std::string inherited;
    std::thread([&] {
        utils::setThreadName(0, "creator");
        ScriptedQueue queue(nullptr);
        std::vector<std::string> names;
        std::vector<bool> idleSeen;
        utils::ThreadWorker* workerPtr = nullptr;
        queue.push(std::make_unique<ProbeTask>(workerPtr, names, idleSeen));
        utils::ThreadWorker worker(&queue, 0);
        workerPtr = &worker;
        worker.start();
        worker.join();
        ASSERT_EQ(names.size(), 1u);
        inherited = names[0];
    }).join();
    EXPECT_EQ(inherited, "creator");
}

class ThrowingTask : public utils::IThreadPoolTask
{
public:
    void run() override { throw std::runtime_error("task broke"); }
};

TEST(ThreadWorkerTest, ATaskThatThrowsIsReportedAndTheWorkerGoesOn)
{
    ScriptedQueue queue("Pool");
    std::vector<std::string> names;
    std::vector<bool> idleSeen;
    utils::ThreadWorker* workerPtr = nullptr;
    queue.push(std::make_unique<ThrowingTask>());
    queue.push(std::make_unique<ProbeTask>(workerPtr, names, idleSeen));
    vqtest::RecordingReporter log;
    utils::ThreadWorker worker(&queue, 0);
    workerPtr = &worker;
    worker.setReporting(log);
    worker.start();
    worker.join();
    EXPECT_EQ(queue.finished.size(), 2u);
    EXPECT_EQ(names.size(), 1u);
    EXPECT_TRUE(log.contains("Thread pool task failed. task broke"));
}

TEST(ThreadWorkerTest, WorkersOfAReportingFactoryTellTheirSinkOfAFailedTask)
{
    ScriptedQueue queue("Pool");
    queue.push(std::make_unique<ThrowingTask>());
    vqtest::RecordingReporter log;
    const utils::ThreadWorkerFactory factory = utils::threadWorkersReportingTo(log);
    auto worker = factory(&queue, 0);
    worker->start();
    worker->join();
    EXPECT_EQ(queue.finished.size(), 1u);
    EXPECT_TRUE(log.contains("Thread pool task failed. task broke"));
}

thread_local bool t_markedByThreadStart = false;

// Tells whether the thread it runs on was marked before it.
class MarkReadingTask : public utils::IThreadPoolTask
{
public:
    explicit MarkReadingTask(std::vector<bool>& seen) : m_seen(seen) {}
    void run() override { m_seen.push_back(t_markedByThreadStart); }

private:
    std::vector<bool>& m_seen;
};

// The pool of the console's long requests marks its threads as the listeners' are: the mark is thread-local, so
// it must be made on the worker's own thread, before its first task, and a start that fails must not cost the
// worker its tasks.
TEST(ThreadWorkerTest, AReportingFactorysThreadStartRunsOnEachWorkersThreadBeforeItsTasks)
{
    for (const bool startThrows : {false, true})
    {
        SCOPED_TRACE(startThrows ? "a start that throws" : "a start that marks");
        ScriptedQueue queue("Pool");
        std::vector<bool> seen;
        queue.push(std::make_unique<MarkReadingTask>(seen));
        queue.push(std::make_unique<MarkReadingTask>(seen));
        vqtest::RecordingReporter log;
        const utils::ThreadWorkerFactory factory = utils::threadWorkersReportingTo(log, [startThrows] {
            if (startThrows)
                throw std::runtime_error("no mark");
            t_markedByThreadStart = true;
        });
        auto worker = factory(&queue, 0);
        worker->start();
        worker->join();
        EXPECT_EQ(seen, std::vector<bool>(2, !startThrows));
        EXPECT_EQ(queue.finished.size(), 2u);
        EXPECT_EQ(log.contains("Thread pool worker start failed. no mark"), startThrows);
        // The test's own thread was never marked.
        EXPECT_FALSE(t_markedByThreadStart);
    }
}

TEST(ThreadWorkerTest, EmptyQueueEndsTheWorkerAtOnceIdleWithNoBusyTime)
{
    ScriptedQueue queue("Empty");
    {
        utils::ThreadWorker worker(&queue, 0);
        worker.start();
        worker.join();
        EXPECT_TRUE(worker.isIdle());
        EXPECT_EQ(worker.busyTime(), 0);
        // A restarted worker begins a new count and ends again.
        worker.start();
    }  // the destructor joins the second run
    EXPECT_TRUE(queue.finished.empty());
}

}  // namespace
